/*
 * Checks how moves are scored and sorted before they are searched, and how the two killer slots of
 * a node are kept. A score comes from a matching killer slot if there is one, else from the
 * capture or promotion on the board. OrderMoves brings the moves with a positive score to the
 * front and sorts them, leaving the others unsorted behind. UpdateKillers supplies the counts on
 * which killer scores rest. Moves are written as text and looked up in real positions, so the
 * tests do not depend on how a move is encoded.
 */
#include "search/move_ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rules/fen.h"
#include "support/test_positions.h"

namespace {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

// White to move with a capture of every kind of score, both castlings and a quiet move.
constexpr char Captures[] = "r3k3/p7/8/1b1q2n1/Q3P2r/2NP4/3B1PP1/R3K2R w KQq - 0 1";
// White to move with promotions, an en passant capture and a king capture.
constexpr char Promotions[] = "7r/6P1/k7/3pP3/8/8/4p3/4K3 w - d6 0 1";

// A text that matches no move is reported but does not end the test, which goes on with NoMove.
Move MoveIn(const Position& position, const char* text) {
    const Move move = FindMove(position, text);
    EXPECT_NE(move, NoMove) << text;
    return move;
}

TEST(MoveOrdering, ScoresByVictimAttackerAndPromotion) {
    struct Case {
        const char*  fen;
        const char*  move;
        std::int32_t score;
    };
    // The numbers fit ranks from pawn 1 to king 6. A capture of a higher piece scores 10000 plus
    // the difference in rank, of a lower piece 800 minus it, and of an equal piece 900: queen
    // takes pawn is 800 + 1 - 5 = 796. A promotion scores 10000 plus the rank of the new piece,
    // and a promoting capture adds both: 10005 + 10003 = 20008.
    const Case cases[] = {
        {Captures, "e4d5", 10004},     // pawn takes queen
        {Captures, "c3b5", 10001},     // knight takes bishop
        {Captures, "d2g5", 799},       // bishop takes knight
        {Captures, "a4a7", 796},       // queen takes pawn
        {Captures, "h1h4", 900},       // rook takes rook
        {Captures, "e1g1", 0},         // castling, a rook standing on a1 notwithstanding
        {Captures, "e1c1", 0},
        {Captures, "d3d4", 0},
        {Promotions, "e1e2", 795},     // king takes pawn
        {Promotions, "g7g8q", 10005},
        {Promotions, "g7g8r", 10004},
        {Promotions, "g7g8b", 10003},
        {Promotions, "g7g8n", 10002},
        {Promotions, "g7h8q", 20008},  // pawn takes rook and promotes
        {Promotions, "e5d6", 0},       // en passant lands on an empty square
    };
    // Zeroed slots match none of the moves below, so these scores come from the board alone.
    const KillerSlot none[2] = {};
    for (const Case& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        EXPECT_EQ(MoveOrderingScore(MoveIn(position, c.move), none, position), c.score) << c.move;
    }
}

TEST(MoveOrdering, KillersMatchWithoutTheCheckBitAndScoreTheirCount) {
    const Position position = LoadTestPosition(Captures);
    const Move     quiet    = MoveIn(position, "d3d4");
    const Move     losing   = MoveIn(position, "d2g5");
    const Move     winning  = MoveIn(position, "e4d5");
    const Move     check    = MOVE_GIVES_CHECK;
    struct Case {
        const char*  what;
        KillerSlot   slots[2];
        Move         move;
        std::int32_t score;
    };
    // A match scores 1000 plus the count, capped at MaxCount where the sum would overflow. Slot 0
    // is looked at first, so its count of 2 wins over the 5 in slot 1. A killer match also comes
    // before the capture score: the pawn taking the queen drops from 10004 to 1001.
    const Case cases[] = {
        {"count 3", {{quiet, 3}, {losing, 9}}, quiet, 1003},
        {"slot 1", {{quiet, 3}, {losing, 9}}, losing, 1009},
        {"a free slot still matches", {{0, 0}, {quiet, 0}}, quiet, 1000},
        {"check bit on the slot", {{quiet | check, 7}, {0, 0}}, quiet, 1007},
        {"check bit on the move", {{quiet, 7}, {0, 0}}, quiet | check, 1007},
        {"slot 0 first", {{quiet | check, 2}, {quiet, 5}}, quiet, 1002},
        {"a capture killer scores as a killer", {{winning, 1}, {0, 0}}, winning, 1001},
        {"saturated count", {{quiet, MaxCount}, {0, 0}}, quiet, MaxCount},
        {"nearly saturated", {{quiet, MaxCount - 1000}, {0, 0}}, quiet, MaxCount},
        {"no match", {{quiet, 4}, {losing, 4}}, winning, 10004},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoveOrderingScore(c.move, c.slots, position), c.score) << c.what;
    }
}

// Scored moves swap with the first unscored one as they are met, then sort best first.
TEST(MoveOrdering, ScoredMovesGoFrontAndDisplaceUnscoredOnes) {
    const Position position = LoadTestPosition(Captures);
    KillerSlot     killers[2] = {{MoveIn(position, "a1b1"), 3}, {0, 0}};
    const char*    texts[]    = {"d3d4", "d2g5", "f2f3", "a1b1", "g2g3", "e4d5", "h1h2"};
    std::vector<Move> moves;
    for (const char* text : texts) moves.push_back(MoveIn(position, text));

    MoveList list{};
    std::copy(moves.begin(), moves.end(), list.moves);
    // The front pass swaps d2g5 with d3d4, a1b1 with f2f3 and e4d5 with f2f3 again, giving d2g5
    // a1b1 e4d5 d3d4 g2g3 f2f3 h1h2. Only the first three are then sorted.
    OrderMoves(list.moves, int(moves.size()), killers, position);
    // 10004, 1003, 799; then the unscored moves, f2f3 displaced behind g2g3 by e4d5.
    EXPECT_EQ(MoveListText(position, list, int(moves.size())),
              "e4d5 a1b1 d2g5 d3d4 g2g3 f2f3 h1h2");
}

TEST(MoveOrdering, EqualScoresKeepTheirOrder) {
    const Position position = LoadTestPosition(Captures);
    const Move     first    = MoveIn(position, "d3d4");
    const Move     second   = MoveIn(position, "f2f3");
    // Both quiet moves score 1002. Running the list both ways round shows that a tie is settled by
    // list order and not by the slot that matched.
    KillerSlot     killers[2] = {{first, 2}, {second, 2}};
    for (const bool swapped : {false, true}) {
        MoveList list{};
        list.moves[0] = MoveIn(position, "g2g3");
        list.moves[1] = swapped ? second : first;
        list.moves[2] = MoveIn(position, "e4d5");   // 10004 passes both in the sort
        list.moves[3] = swapped ? first : second;
        OrderMoves(list.moves, 4, killers, position);
        EXPECT_EQ(MoveListText(position, list, 4),
                  swapped ? "e4d5 f2f3 d3d4 g2g3" : "e4d5 d3d4 f2f3 g2g3");
    }
}

// The order must be the one left by the front pass and a bubble sort, on real lists with
// many equal scores.
TEST(MoveOrdering, MatchesFrontPassAndBubbleSortOnGeneratedLists) {
    const char* fens[] = {
        Captures, Promotions, InitialFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    // The fixed seed makes each run draw the same killers, so a failure can be repeated.
    std::mt19937 random(7);
    for (const char* fen : fens) {
        const Position position = LoadTestPosition(fen);
        MoveList       generated;
        const int      count = GeneratePseudoLegalMoves(position, generated);
        for (int round = 0; round < 20; ++round) {
            KillerSlot killers[2];
            // Killers are taken from the generated list so that they match moves in it, and counts
            // of 0 to 2 keep their scores between 1000 and 1002, where ties are common.
            for (KillerSlot& slot : killers) {
                slot = {generated.moves[random() % count] | Move(random() % 2 * 8),
                        int(random() % 3)};
            }
            std::vector<Move>         expected(generated.moves, generated.moves + count);
            std::vector<std::int32_t> scores(count);
            int                       front = 0;
            for (int i = 0; i < count; ++i) {
                const std::int32_t s = MoveOrderingScore(expected[i], killers, position);
                if (s <= 0) continue;
                std::swap(expected[i], expected[front]);
                // Because front never runs ahead of i, each score is written at the index its move
                // has just been swapped to, and the two arrays stay in step.
                scores[front++] = s;
            }
            for (int p = front - 1; p >= 1; --p) {
                for (int j = 0; j < p; ++j) {
                    // The strict comparison leaves equal scores in place; with <= they would
                    // change order and the expected list would no longer be stable.
                    if (scores[j] < scores[j + 1]) {
                        std::swap(scores[j], scores[j + 1]);
                        std::swap(expected[j], expected[j + 1]);
                    }
                }
            }
            MoveList list = generated;
            OrderMoves(list.moves, count, killers, position);
            ASSERT_EQ(std::vector<Move>(list.moves, list.moves + count), expected) << fen;
        }
    }
}

TEST(Killers, SlotChoiceFollowsCountsAndFreeSlots) {
    const Position position = LoadTestPosition(Captures);
    const Move     m = MoveIn(position, "d3d4"), n = MoveIn(position, "f2f3"),
               x = MoveIn(position, "g2g3"), y = MoveIn(position, "a1b1"),
               z = MoveIn(position, "h1h2");
    struct Case {
        const char*       what;
        KillerSlot        start[2];
        std::vector<Move> cutoffs;
        KillerSlot        end[2];
    };
    // A new move enters with count 1. In the first case m takes slot 1 and is counted twice there,
    // then n takes slot 0, still free. Unlike scoring, the update compares whole move words, so a
    // move with the check bit does not add to the count of the same move without it.
    const Case cases[] = {
        {"two free slots: slot 1 first, then slot 0", {{x, 0}, {y, 0}}, {m, m, n}, {{n, 1}, {m, 2}}},
        {"equal counts: slot 0 goes", {{x, 3}, {y, 3}}, {z}, {{z, 1}, {y, 3}}},
        {"smaller count goes", {{x, 3}, {y, 2}}, {z}, {{x, 3}, {z, 1}}},
        {"a free slot beats any count", {{x, 5}, {y, 0}}, {z}, {{x, 5}, {z, 1}}},
        {"a known move counts even with slot 0 free", {{x, 0}, {m, 4}}, {m}, {{x, 0}, {m, 5}}},
        {"a free slot's old word counts for nothing", {{m, 0}, {y, 2}}, {m}, {{m, 1}, {y, 2}}},
        {"the check bit makes another word", {{x, 0}, {m, 4}}, {m | MOVE_GIVES_CHECK},
         {{m | MOVE_GIVES_CHECK, 1}, {m, 4}}},
        {"counts saturate", {{m, MaxCount}, {y, 1}}, {m}, {{m, MaxCount}, {y, 1}}},
    };
    for (const Case& c : cases) {
        // The update changes the slots in place, so each case works on a copy.
        KillerSlot slots[2] = {c.start[0], c.start[1]};
        for (const Move cutoff : c.cutoffs) UpdateKillers(cutoff, slots, position);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(slots[s].move, c.end[s].move) << c.what << ", slot " << s;
            EXPECT_EQ(slots[s].count, c.end[s].count) << c.what << ", slot " << s;
        }
    }
}

TEST(Killers, PromotionsAndWinningCapturesNeverEnter) {
    struct Case {
        const char* fen;
        const char* move;
        bool        enters;
    };
    // The moves kept out are those that score above 10000 on the board; as killers they would be
    // matched first and fall to 1000 plus their count. Equal and losing captures score 900 or less
    // and may enter.
    const Case cases[] = {
        {Captures, "e4d5", false},     // pawn takes queen
        {Captures, "c3b5", false},     // knight takes bishop
        {Captures, "h1h4", true},      // rook takes rook
        {Captures, "d2g5", true},      // bishop takes knight
        {Captures, "e1g1", true},      // castling
        {Promotions, "g7g8q", false},
        {Promotions, "g7g8n", false},
        {Promotions, "e5d6", true},    // en passant counts as quiet
    };
    for (const Case& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        KillerSlot     slots[2] = {{0, 0}, {0, 0}};
        UpdateKillers(MoveIn(position, c.move), slots, position);
        // With both slots free a move enters slot 1, so slot 0 must stay empty whether or not the
        // move is accepted.
        EXPECT_EQ(slots[1].count, c.enters ? 1 : 0) << c.move;
        EXPECT_EQ(slots[0].count, 0) << c.move;
    }
}

}   // namespace
