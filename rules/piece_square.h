// The evaluation's piece-square tables. They live with the position because the
// position keeps a running sum of them (all pieces but the king, whose table depends on
// the game phase), updated by every make and unmake like the material.
#pragma once
#include <array>
#include <cstdint>

#include "rules/position.h"

// Piece-square values by colour and 0x88 square; off-board entries are 0.
using SquareTable = std::array<std::array<std::int32_t, 128>, 2>;

namespace piece_square_detail {

// White's values as a board is drawn, rank 8 first and files a to h. Black's value on a
// square is White's on the same file of the mirrored rank.
constexpr SquareTable FromWhiteRows(const std::array<std::int32_t, 64>& rows) {
    SquareTable table{};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const std::int32_t value                 = rows[(7 - rank) * 8 + file];
            table[WHITE][MakeSquare(file, rank)]     = value;
            table[BLACK][MakeSquare(file, 7 - rank)] = value;
        }
    return table;
}

}   // namespace piece_square_detail

// clang-format off
inline constexpr SquareTable PawnTable = piece_square_detail::FromWhiteRows({
      0,   0,   0,   0,   0,   0,   0,   0,
      5,  10,  15,  20,  20,   5,  10,   5,
      4,   8,  12,  16,  16,   2,   8,   4,
      3,   6,   9,  12,  12,   9,   6,   3,
      2,   4,   6,   8,   8,   6,   4,   2,
      1,   2,   3, -10, -10,   3,   2,   1,
      0,   0,   0, -40, -40,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
});
inline constexpr SquareTable KnightTable = piece_square_detail::FromWhiteRows({
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10, -30, -10, -10, -10, -10, -30, -10,
});
inline constexpr SquareTable BishopTable = piece_square_detail::FromWhiteRows({
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10, -10, -20, -10, -10, -20, -10, -10,
});
inline constexpr SquareTable RookTable = piece_square_detail::FromWhiteRows({
      5,   5,   5,   5,   5,   5,   5,   5,
     20,  20,  20,  20,  20,  20,  20,  20,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,  10,   0,  10,   0,   0,
});
// Opening and middle game.
inline constexpr SquareTable KingTable = piece_square_detail::FromWhiteRows({
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -20, -20, -20, -20, -20, -20, -20, -20,
      0,  20,  40, -20,   0, -20,  40,  20,
});
inline constexpr SquareTable KingEndgameTable = piece_square_detail::FromWhiteRows({
      0,  10,  20,  30,  30,  20,  10,   0,
     10,  20,  30,  40,  40,  30,  20,  10,
     20,  30,  40,  50,  50,  40,  30,  20,
     30,  40,  50,  60,  60,  50,  40,  30,
     30,  40,  50,  60,  60,  50,  40,  30,
     20,  30,  40,  50,  50,  40,  30,  20,
     10,  20,  30,  40,  40,  30,  20,  10,
      0,  10,  20,  30,  30,  20,  10,   0,
});
// clang-format on


namespace piece_square_detail {

// The kind-independent sum's table by piece code: every piece but the king (and the
// queen, which has no table).
constexpr std::array<std::array<std::int32_t, 128>, 16> BuildSummedTables() {
    std::array<std::array<std::int32_t, 128>, 16> tables{};
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int square = 0; square < 128; ++square) {
            tables[CodeOf(PAWN, colour)][square]   = PawnTable[colour][square];
            tables[CodeOf(KNIGHT, colour)][square] = KnightTable[colour][square];
            tables[CodeOf(BISHOP, colour)][square] = BishopTable[colour][square];
            tables[CodeOf(ROOK, colour)][square]   = RookTable[colour][square];
        }
    return tables;
}

}   // namespace piece_square_detail

inline constexpr std::array<std::array<std::int32_t, 128>, 16> SummedPieceSquare =
    piece_square_detail::BuildSummedTables();

// The 64-square bit of a 0x88 square, for the pawn and bishop sets.
constexpr std::uint64_t SquareBit(int square) {
    return std::uint64_t(1) << ((square + (square & 7)) >> 1);
}
static_assert(SquareBit(0) == 1 && SquareBit(0x77) == std::uint64_t(1) << 63 &&
              SquareBit(0x10) == std::uint64_t(1) << 8);
