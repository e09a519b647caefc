/*
 * Turns FEN text into engine positions, turns moves into text and back, and audits a position's
 * derived fields for the tests. A test starts with LoadTestPosition, which prepares the engine
 * tables before it reads the FEN and computes the hash. MoveText is the one definition of the
 * coordinate form: FindMove compares its output with the wanted text, so the two cannot disagree.
 * The audit recomputes what it can from the board and reports each mismatch as text.
 */
#include "support/test_positions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hashing/hash_codes.h"
#include "rules/fen.h"

void PrepareEngineTables() {
    LoadHashCodes();
    BuildAttackTables();
}

Position LoadTestPosition(const char* fen) {
    PrepareEngineTables();
    Position position;
    std::memset(&position, 0, sizeof position);
    std::string error;
    // The expectation is not fatal, so a rejected FEN marks the test failed but the position is
    // still returned.
    EXPECT_EQ(ReadFen(fen, position, &error), 1) << fen << ": " << error;
    position.hash = ComputePositionHash(position);
    return position;
}

namespace {

std::string SquareText(int square) {
    return {char('a' + FileOf(square)), char('1' + RankOf(square))};
}

}   // namespace

std::string MoveText(const Position& position, Move move) {
    if (IsCastling(move)) {
        // Castling is spelled from fixed squares on the mover's home rank: for White, a1 + 4 is e1
        // and a1 + 6 is g1, giving "e1g1"; queen side ends on a1 + 2, "e1c1".
        const int home = position.side_to_move == WHITE ? SQ_A1 : SQ_A8;
        return SquareText(home + 4) + SquareText(home + ((move & MOVE_CASTLE_KING) ? 6 : 2));
    }
    std::string text = SquareText(MoveOrigin(move)) + SquareText(MoveDestination(move));
    if (const int promotion = MovePromotion(move)) text += PieceLetters[KindOf(promotion) + 8];
    return text;
}

// The match is exact, so a promotion needs its letter. The result may still leave the mover's king
// attacked.
Move FindMove(const Position& position, const char* text) {
    MoveList  list;
    const int count = GeneratePseudoLegalMoves(position, list);
    for (int i = 0; i < count; ++i)
        if (MoveText(position, list.moves[i]) == text) return list.moves[i];
    return NoMove;
}

std::string MoveListText(const Position& position, const MoveList& list, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text += ' ';
        text += MoveText(position, list.moves[i]);
    }
    return text;
}

std::string PositionInconsistencies(const Position& position) {
    std::string problems;
    auto        fail = [&](const std::string& what) { problems += what + "; "; };

    // Counts the slots that point at each square: 0 under a piece means it is missing from its
    // list, 2 that it is listed twice.
    int slots_seen[128] = {};
    for (int colour = 0; colour < 2; ++colour) {
        if (position.piece_count[colour] < 0 || position.piece_count[colour] > MaxPieces)
            fail("piece_count out of range");
        // The second bound keeps the loop inside the array when piece_count itself is wrong.
        for (int slot = 0; slot < position.piece_count[colour] && slot < MaxPieces; ++slot) {
            const int square = position.piece_squares[colour][slot];
            // An empty slot below piece_count is allowed.
            if (square == -1) continue;
            if (square < 0 || square > 127 || !IsOnBoard(square)) {
                fail("slot holds no square");
                continue;
            }
            const int code = position.board[square];
            if (code == 0 || ColourOf(code) != colour)
                fail("slot " + SquareText(square) + " not own piece");
            if (position.list_index[square] != slot) fail("list_index " + SquareText(square));
            ++slots_seen[square];
        }
    }
    // Material and non-pawn counts are rebuilt on a copy. Slot order is not compared, since a list
    // may hold the same pieces in another order.
    Position rebuilt = position;
    BuildPieceLists(rebuilt);
    for (int square = 0; square < 128; ++square) {
        if (!IsOnBoard(square)) {
            if (position.board[square] != 0) fail("off-board square occupied");
            continue;
        }
        const int code = position.board[square];
        if (code != 0 && slots_seen[square] != 1)
            fail("piece without one slot " + SquareText(square));
        if (code == WHITE_KING && position.king_square[WHITE] != square) fail("white king_square");
        if (code == BLACK_KING && position.king_square[BLACK] != square) fail("black king_square");
    }
    for (int colour = 0; colour < 2; ++colour) {
        if (rebuilt.material[colour] != position.material[colour]) fail("material");
        if (rebuilt.non_pawn_count[colour] != position.non_pawn_count[colour])
            fail("non_pawn_count");
    }
    if (position.hash != ComputePositionHash(position)) fail("hash");
    if (position.in_check != (IsKingAttacked(position, position.side_to_move) ? 1 : 0))
        fail("in_check");
    return problems;
}
