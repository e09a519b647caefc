#include "search/move_ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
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

constexpr char Kiwipete[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// A lone white queen whose only capture loses (queen takes pawn).
constexpr char LoneQueen[] = "4k3/8/8/3p4/8/8/3Q4/4K3 w - - 0 1";

struct KillerText {
    const char*  move;   // nullptr: an empty slot
    std::int32_t count;
};

void SetKillers(const Position& position, const KillerText (&texts)[2], KillerSlot (&slots)[2]) {
    for (int s = 0; s < 2; ++s)
        slots[s] = texts[s].move ? KillerSlot{MoveIn(position, texts[s].move), texts[s].count}
                                 : KillerSlot{0, 0};
}

// The first `shown` moves of the position's generated list once ordered.
std::string OrderedText(const Position& position, KillerSlot (&killers)[2], int shown) {
    MoveList  list;
    const int count = GeneratePseudoLegalMoves(position, list);
    OrderMoves(list.moves, count, killers, position);
    return MoveListText(position, list, std::min(shown, count));
}

// On whole generated lists: every move comes out once, the scored ones first and best
// first, equal scores in the order the generator gave them, the unscored ones last.
TEST(MoveOrdering, GeneratedListsBecomeAPermutationBestFirstWithTiesInGenerationOrder) {
    const char* fens[] = {Captures, Promotions, InitialFen, Kiwipete, LoneQueen,
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"};
    for (const char* fen : fens) {
        const Position position = LoadTestPosition(fen);
        MoveList       generated;
        const int      count = GeneratePseudoLegalMoves(position, generated);
        ASSERT_GE(count, 2) << fen;
        const std::vector<Move> before(generated.moves, generated.moves + count);
        // No killers; two of the list's moves (one stored with the gives-check bit); and
        // the same moves in slots freed by a new search, which still earn the base score.
        const Move       a = before[count - 1], b = before[count / 2];
        const KillerSlot settings[][2] = {
            {{0, 0}, {0, 0}}, {{a, 2}, {b | MOVE_GIVES_CHECK, 5}}, {{a, 0}, {b, 0}}};
        for (const auto& slots : settings) {
            KillerSlot killers[2] = {slots[0], slots[1]};
            MoveList   list       = generated;
            OrderMoves(list.moves, count, killers, position);
            const std::vector<Move> after(list.moves, list.moves + count);
            SCOPED_TRACE(::testing::Message() << fen << "\n"
                                              << MoveListText(position, list, count));

            std::vector<Move> sorted_before = before, sorted_after = after;
            std::sort(sorted_before.begin(), sorted_before.end());
            std::sort(sorted_after.begin(), sorted_after.end());
            EXPECT_EQ(sorted_after, sorted_before) << "not a permutation of the generated list";

            const auto generated_at = [&](Move move) {
                return std::find(before.begin(), before.end(), move) - before.begin();
            };
            for (int i = 0; i + 1 < count; ++i) {
                const std::int32_t here = MoveOrderingScore(after[i], killers, position);
                const std::int32_t next = MoveOrderingScore(after[i + 1], killers, position);
                EXPECT_GE(here, next) << "at " << i;
                if (here == next && here > 0) {
                    EXPECT_LT(generated_at(after[i]), generated_at(after[i + 1])) << "tie at " << i;
                }
            }
        }
    }
}

// Killers go after the winning captures and the promotions and before the even and
// losing captures, highest count first; captures go by victim, then by attacker.
TEST(MoveOrdering, KillersGoBetweenWinningAndEvenCaptures) {
    const Position position = LoadTestPosition(Captures);
    struct Case {
        const char* what;
        KillerText  killers[2];
        const char* front;
    };
    const Case cases[] = {
        {"no killers", {{nullptr, 0}, {nullptr, 0}}, "e4d5 c3d5 c3b5 h1h4 d2g5 a4b5 a4a7"},
        {"castling and a pawn push", {{"d3d4", 1}, {"e1c1", 3}},
         "e4d5 c3d5 c3b5 e1c1 d3d4 h1h4 d2g5 a4b5 a4a7"},
        {"a losing capture", {{nullptr, 0}, {"a4a7", 1}}, "e4d5 c3d5 c3b5 a4a7 h1h4 d2g5 a4b5"},
    };
    for (const Case& c : cases) {
        KillerSlot killers[2];
        SetKillers(position, c.killers, killers);
        const std::string front = c.front;
        const int         shown = int(std::count(front.begin(), front.end(), ' ')) + 1;
        EXPECT_EQ(OrderedText(position, killers, shown), front) << c.what;
    }
}

// The move the search tries first, after the hash move.
TEST(MoveOrdering, FirstMoveOfTheOrder) {
    struct Case {
        const char* fen;
        KillerText  killers[2];
        const char* first;
    };
    const Case cases[] = {
        // Pawn takes queen beats knight takes queen; a winning capture beats any killer.
        {Captures, {{nullptr, 0}, {nullptr, 0}}, "e4d5"},
        {Captures, {{"h1h2", 9}, {nullptr, 0}}, "e4d5"},
        // A capturing promotion beats a quiet one; a promotion beats a killer.
        {Promotions, {{nullptr, 0}, {nullptr, 0}}, "g7h8q"},
        {Promotions, {{"e1d1", 4}, {nullptr, 0}}, "g7h8q"},
        {Kiwipete, {{nullptr, 0}, {"a2a3", 1}}, "a2a3"},     // a killer beats the even captures
        // A losing capture beats quiet moves; a killer, even a freed slot's, beats it.
        {LoneQueen, {{nullptr, 0}, {nullptr, 0}}, "d2d5"},
        {LoneQueen, {{"d2a5", 1}, {nullptr, 0}}, "d2a5"},
        {LoneQueen, {{nullptr, 0}, {"d2a5", 0}}, "d2a5"},
        // The higher count goes first, in either slot.
        {InitialFen, {{"g1f3", 1}, {"e2e4", 4}}, "e2e4"},
        {InitialFen, {{"g1f3", 4}, {"e2e4", 1}}, "g1f3"},
    };
    for (const Case& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        KillerSlot     killers[2];
        SetKillers(position, c.killers, killers);
        EXPECT_EQ(OrderedText(position, killers, 1), c.first) << c.fen;
    }
    // A killer recorded with its gives-check bit (queen to e2 checks) matches the
    // generated word.
    const Position position   = LoadTestPosition(LoneQueen);
    KillerSlot     killers[2] = {{MoveIn(position, "d2e2") | MOVE_GIVES_CHECK, 1}, {0, 0}};
    EXPECT_EQ(OrderedText(position, killers, 1), "d2e2");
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
