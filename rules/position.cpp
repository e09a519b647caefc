// Square geometry tables, piece-list building and attack tests.
#include "rules/position.h"

#include "rules/piece_square.h"

// Two on-board squares differ by at most 119 either way, so the shifted index runs from 8 to 246.
// Both tables are zero until BuildAttackTables has run, and the king test in IsSquareAttackedBy
// would then find nothing.
std::int32_t AttackTable[255];
std::int32_t DirectionTable[255];

namespace {

bool attack_tables_built = false;

// Bits are OR-ed in because pieces share differences: 17 ends up with the White pawn, both kings,
// and the bishops and queens of both colours.
void SetAttackBits(int difference, std::int32_t bits) { AttackTable[difference + 127] |= bits; }
// Plain assignment is enough: no knight offset equals a line difference and no two lines share
// one, so a difference has at most one step.
void SetDirection(int difference, int step) { DirectionTable[difference + 127] = step; }

constexpr std::int32_t Bit(int code) { return std::int32_t(1) << code; }

}   // namespace

void BuildAttackTables() {
    if (attack_tables_built) return;
    for (int i = 0; i < 255; ++i) {
        AttackTable[i]    = 0;
        DirectionTable[i] = 0;
    }

    SetAttackBits(15, Bit(WHITE_PAWN));
    SetAttackBits(17, Bit(WHITE_PAWN));
    SetAttackBits(-15, Bit(BLACK_PAWN));
    SetAttackBits(-17, Bit(BLACK_PAWN));

    for (int offset : KnightOffsets) {
        SetAttackBits(offset, Bit(WHITE_KNIGHT) | Bit(BLACK_KNIGHT));
        SetDirection(offset, offset);
    }
    // No direction is set here, because the k = 1 round of the slider loop below fills the same
    // eight differences.
    for (int step : AllDirections)
        SetAttackBits(step, Bit(WHITE_KING) | Bit(BLACK_KING));

    constexpr std::int32_t orthogonal =
        Bit(WHITE_ROOK) | Bit(WHITE_QUEEN) | Bit(BLACK_ROOK) | Bit(BLACK_QUEEN);
    constexpr std::int32_t diagonal =
        Bit(WHITE_BISHOP) | Bit(WHITE_QUEEN) | Bit(BLACK_BISHOP) | Bit(BLACK_QUEEN);
    // The bits ignore blockers. From a1 (0) to d4 (51) the difference is 3 * 17, which gets the
    // diagonal sliders and step 17; whether b2 and c3 are empty has to be tested separately.
    for (int k = 1; k <= 7; ++k) {
        for (int step : OrthogonalDirections) {
            SetAttackBits(k * step, orthogonal);
            SetDirection(k * step, step);
        }
        for (int step : DiagonalDirections) {
            SetAttackBits(k * step, diagonal);
            SetDirection(k * step, step);
        }
    }
    attack_tables_built = true;
}

// Rebuilds the lists and sums from the board alone. Slots past the new count and list_index of
// empty squares keep old values, so readers must stay within piece_count and occupied squares.
void BuildPieceLists(Position& position) {
    int count[2] = {0, 0};
    for (int colour = 0; colour < 2; ++colour) {
        position.material[colour]         = 0;
        position.non_pawn_count[colour]   = 0;
        position.piece_square_sum[colour] = 0;
        position.pawn_bits[colour]        = 0;
        position.bishop_bits[colour]      = 0;
    }

    // Pieces first (king included), then pawns, each in square order.
    for (int pass = 0; pass < 2; ++pass) {
        for (int square = 0; square < 128; ++square) {
            if (!IsOnBoard(square)) continue;
            const int code = position.board[square];
            if (code == 0) continue;
            const bool pawn = KindOf(code) == PAWN;
            if (pawn != (pass == 1)) continue;
            const int colour = ColourOf(code);
            // Set-up rejects more than 16 pieces of a colour; never write past the list.
            if (count[colour] >= MaxPieces) continue;
            position.piece_squares[colour][count[colour]] = square;
            position.list_index[square]                   = count[colour];
            ++count[colour];
            position.material[colour] += PieceValues[code];
            if (!pawn && KindOf(code) != KING) ++position.non_pawn_count[colour];
            position.piece_square_sum[colour] += SummedPieceSquare[code][square];
            if (pawn) position.pawn_bits[colour] |= SquareBit(square);
            if (KindOf(code) == BISHOP) position.bishop_bits[colour] |= SquareBit(square);
            // With no king of a colour on the board, king_square keeps its former value.
            if (KindOf(code) == KING) position.king_square[colour] = square;
        }
    }
    position.piece_count[WHITE] = count[WHITE];
    position.piece_count[BLACK] = count[BLACK];
}

namespace {

// The first occupied square from `square` along `step`, or an off-board number.
inline int FirstOccupied(const std::int8_t* board, int square, int step) {
    // Starting one step out leaves the occupant of `square` itself unread. In the loop the board
    // test must come first, as it keeps s from indexing outside the array.
    int s = square + step;
    while (IsOnBoard(s) && board[s] == 0)
        s += step;
    return s;
}

template <int Attacker> bool IsSquareAttackedBy(const Position& position, int square) {
    constexpr int base   = Attacker * BLACK_BIT;
    constexpr int knight = base + KNIGHT, bishop = base + BISHOP, rook = base + ROOK,
                  queen      = base + QUEEN;
    const std::int8_t* board = position.board;

    // Pawns are looked for backwards from the target: e4 (52) is attacked by White pawns on d3
    // (35) and f3 (37), which are 17 and 15 lower.
    if constexpr (Attacker == WHITE) {
        if (IsOnBoard(square - 17) && board[square - 17] == WHITE_PAWN) return true;
        if (IsOnBoard(square - 15) && board[square - 15] == WHITE_PAWN) return true;
    } else {
        if (IsOnBoard(square + 15) && board[square + 15] == BLACK_PAWN) return true;
        if (IsOnBoard(square + 17) && board[square + 17] == BLACK_PAWN) return true;
    }
    for (int offset : KnightOffsets) {
        const int from = square + offset;
        if (IsOnBoard(from) && board[from] == knight) return true;
    }
    // The king stands one step away exactly when the table holds the king's bit there.
    if (AttackBits(square - position.king_square[Attacker]) & (std::int32_t(1) << (base + KING)))
        return true;
    for (int step : DiagonalDirections) {
        // Just the nearest piece on a line can attack; one of another kind or colour shields the
        // square from what stands behind it.
        const int from = FirstOccupied(board, square, step);
        if (IsOnBoard(from) && (board[from] == bishop || board[from] == queen)) return true;
    }
    for (int step : OrthogonalDirections) {
        const int from = FirstOccupied(board, square, step);
        if (IsOnBoard(from) && (board[from] == rook || board[from] == queen)) return true;
    }
    return false;
}

}   // namespace

bool IsSquareAttacked(const Position& position, int square, int attacker) {
    return attacker == WHITE ? IsSquareAttackedBy<WHITE>(position, square)
                             : IsSquareAttackedBy<BLACK>(position, square);
}

// The side to move plays no part, so this can also test the king of the side that has just moved.
bool IsKingAttacked(const Position& position, int colour) {
    return IsSquareAttacked(position, position.king_square[colour], colour ^ 1);
}
