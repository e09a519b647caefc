#include "rules/game_record.h"

#include <string>

#include "frontend/output.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "rules/repetition_table.h"

namespace {

constexpr int RepetitionDrawCount = 3;     // occurrences recorded before this one

// The record entry that holds the position before half move `ply`, or -1 when the
// ply lies beyond the record.
int RecordIndex(int ply) { return ply >= 1 && ply <= GameRecordLength ? ply - 1 : -1; }

}   // namespace

int PlayMoveInGame(GameRecord& game, Move move) {
    Position& position = game.position;
    const int ply      = position.ply;

    // Past the end of the record the move is still played; it just cannot be taken back.
    const int index = RecordIndex(ply);
    if (index >= 0) game.positions[index] = position;

    char san[SanBufferLength];
    LogMessage(LOG_INFO, "Played move: %d.%s %s\n", (ply + 1) / 2, ply % 2 ? "" : "..",
               MoveToSan(san, position, move));

    UndoRecord undo;
    MakeMove(position, undo, &move, 0);
    BuildPieceLists(position);
    LogMessage(LOG_INFO, "New Position: %s\n", WriteFen(position).c_str());

    // A checkmate ends the game on the move it is given, even the one that completes the
    // fifty moves; repetition and the fifty-move rule come before stalemate.
    const int occurrences = AddRepetition(position);
    MoveList  list;
    const int replies = GenerateLegalMoves(position, list);
    if (replies == 0 && position.in_check)
        return position.side_to_move == BLACK ? RESULT_WHITE_MATES : RESULT_BLACK_MATES;
    if (occurrences >= RepetitionDrawCount) return RESULT_REPETITION;
    if (position.halfmove_clock >= FiftyMoveHalfMoves) return RESULT_FIFTY_MOVES;
    if (replies == 0) return RESULT_STALEMATE;
    return RESULT_CONTINUE;
}

int PlayCandidateMove(GameRecord& game, Move* candidate) {
    if (!FindLegalMove(game.position, candidate)) return RESULT_ILLEGAL;
    return PlayMoveInGame(game, *candidate);
}

int TakeBackMove(GameRecord& game) {
    const int ply = game.position.ply;
    if (ply <= 1) return 0;
    // The entry must lie inside the record and hold the position one half move back:
    // before a set-up position the record holds nothing (its entries are zeroed).
    const int index = RecordIndex(ply - 1);
    if (index < 0 || game.positions[index].ply != ply - 1) return 0;
    RemoveRepetition(game.position);
    game.position = game.positions[index];
    return 1;
}

bool IsDeadDrawByMaterial(const Position& position) {
    int minors = 0, knights = 0, bishops[2] = {0, 0};
    int square_colours = 0;   // of the bishops: bit 0 light squares, bit 1 dark ones
    for (int square = 0; square < 128; ++square) {
        if (!IsOnBoard(square)) continue;
        const int code = position.board[square];
        const int kind = KindOf(code);
        if (kind == EMPTY || kind == KING) continue;
        if (kind != KNIGHT && kind != BISHOP) return false;
        ++minors;
        if (kind == KNIGHT) {
            ++knights;
        } else {
            ++bishops[ColourOf(code)];
            square_colours |= (FileOf(square) + RankOf(square)) % 2 == 0 ? 2 : 1;
        }
    }
    if (minors <= 1) return true;
    return minors == 2 && knights == 0 && bishops[WHITE] == 1 && square_colours != 3;
}
