#include <gtest/gtest.h>

#include "rules/fen.h"
#include "rules/position.h"
#include "support/test_positions.h"

namespace {

constexpr std::int32_t Bit(int code) { return std::int32_t(1) << code; }

TEST(AttackTables, BitsAndDirectionsAtSampleDifferences) {
    PrepareEngineTables();
    EXPECT_EQ(AttackBits(15), Bit(1) | Bit(3) | Bit(5) | Bit(6) | Bit(11) | Bit(13) | Bit(14));
    EXPECT_EQ(AttackBits(-15), Bit(9) | Bit(3) | Bit(5) | Bit(6) | Bit(11) | Bit(13) | Bit(14));
    EXPECT_EQ(AttackBits(33), Bit(2) | Bit(10));
    EXPECT_EQ(AttackBits(8), 0);
    EXPECT_EQ(AttackBits(0), 0);
    EXPECT_EQ(AttackBits(7), Bit(4) | Bit(5) | Bit(12) | Bit(13));
    EXPECT_EQ(AttackBits(1), Bit(4) | Bit(5) | Bit(6) | Bit(12) | Bit(13) | Bit(14));
    EXPECT_EQ(AttackBits(119), Bit(3) | Bit(5) | Bit(11) | Bit(13));   // a1 to h8

    const struct {
        int difference, direction;
    } directions[] = {
        {-34, -17}, {34, 17}, {32, 16}, {33, 33}, {8, 0}, {35, 0}, {-119, -17}, {-7, -1}, {0, 0},
    };
    for (const auto& d : directions)
        EXPECT_EQ(DirectionOf(d.difference), d.direction) << d.difference;
}

TEST(BuildPieceLists, InitialPositionListsPiecesThenPawns) {
    Position  position  = LoadTestPosition(InitialFen);
    const int white[16] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};
    const int black[16] = {112, 113, 114, 115, 116, 117, 118, 119,
                           96,  97,  98,  99,  100, 101, 102, 103};
    ASSERT_EQ(position.piece_count[WHITE], 16);
    ASSERT_EQ(position.piece_count[BLACK], 16);
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(position.piece_squares[WHITE][slot], white[slot]);
        EXPECT_EQ(position.piece_squares[BLACK][slot], black[slot]);
        EXPECT_EQ(position.list_index[white[slot]], slot);
        EXPECT_EQ(position.list_index[black[slot]], slot);
    }
    for (int colour = 0; colour < 2; ++colour) {
        EXPECT_EQ(position.material[colour], 4075);
        EXPECT_EQ(position.non_pawn_count[colour], 7);
        EXPECT_EQ(position.castling[colour], CASTLE_BOTH);
    }
    EXPECT_EQ(position.king_square[WHITE], SQ_E1);
    EXPECT_EQ(position.king_square[BLACK], SQ_E8);
    EXPECT_EQ(position.ply, 1);
    EXPECT_EQ(position.halfmove_clock, 0);
    EXPECT_EQ(position.ep_square, 0);
    EXPECT_EQ(position.in_check, 0);
    EXPECT_EQ(position.last_move_real, 0);
    EXPECT_EQ(PositionInconsistencies(position), "");
}

int SquareAt(const char* name) { return (name[1] - '1') * 16 + (name[0] - 'a'); }

TEST(IsSquareAttacked, EachAttackerKindAndRaysStopAtTheFirstPiece) {
    // White: Ke1, Ra1, Bc1 behind its pawn d2, Nf3, pawn e4. Black: Ke8, Qh4, pawn d5.
    const Position position = LoadTestPosition("4k3/8/8/3p4/4P2q/5N2/3P4/R1B1K3 w - - 0 1");
    const struct {
        const char* square;
        int         attacker;
        bool        attacked;
    } cases[] = {
        {"d5", WHITE, true},    // pawn e4
        {"e5", WHITE, true},    // knight f3
        {"a8", WHITE, true},    // rook a1 up the open file
        {"e3", WHITE, true},    // pawn d2
        {"f4", WHITE, false},   // bishop c1 only through its own pawn d2
        {"c4", BLACK, true},    // pawn d5
        {"f2", BLACK, true},    // queen h4 on the diagonal
        {"e1", BLACK, true},    // queen h4 on to the king
        {"h1", BLACK, true},    // queen h4 down the file
        {"d1", BLACK, false},   // the diagonal ends at the king on e1
        {"d4", BLACK, false},   // the queen's rank ends at the pawn e4
        {"d7", BLACK, true},    // king e8
        {"a1", BLACK, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSquareAttacked(position, SquareAt(c.square), c.attacker), c.attacked)
            << c.square << " by " << (c.attacker == WHITE ? "White" : "Black");
    EXPECT_TRUE(IsKingAttacked(position, WHITE));
    EXPECT_FALSE(IsKingAttacked(position, BLACK));
    EXPECT_EQ(position.in_check, 1);
}

TEST(IsSquareAttacked, AdjacentKingAttacksASquareHoldingItsOwnPiece) {
    const Position position = LoadTestPosition("4k3/3n4/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_TRUE(IsSquareAttacked(position, SquareAt("d7"), BLACK));
    EXPECT_TRUE(IsSquareAttacked(position, SquareAt("d1"), WHITE));
    EXPECT_FALSE(IsSquareAttacked(position, SquareAt("d6"), BLACK));   // two steps from the king
}

}   // namespace
