/*
 * Picks the game phase, testing for the opening first and otherwise counting the non-pawn pieces
 * through the piece lists.
 */
#include "search/evaluation.h"

int ComputeGamePhase(const Position& position) {
    // A side that can still castle on one wing counts as able to castle.
    auto may_castle = [](int state) { return state != CASTLE_NONE && state != CASTLE_DONE; };
    if (position.ply < 28 && may_castle(position.castling[WHITE]) &&
        may_castle(position.castling[BLACK]))
        return PHASE_OPENING;

    int pieces = 0; // kings included
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int slot = 0; slot < position.piece_count[colour]; ++slot) {
            const int square = position.piece_squares[colour][slot];
            // A captured piece's slot holds -1, which must not index the board.
            if (square >= 0 && KindOf(position.board[square]) != PAWN) ++pieces;
        }
    return pieces < 10 ? PHASE_ENDGAME : PHASE_MIDDLE_GAME;
}
