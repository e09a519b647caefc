#include "search/alpha_beta.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/engine.h"
#include "frontend/search_poll.h"
#include "rules/make_move.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "search/search_state.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

constexpr char Busy[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Ra8 mates; every other move is quiet.
constexpr char MateByRook[] = "6k1/8/6K1/8/8/8/8/R7 w - - 0 80";

struct Entry {
    bool         found;
    int          bound;
    std::int32_t score;
    Move         move;
    int          threat;
};

// What the table holds for `position`, read back at `ply` with a window that any bound
// decides.
Entry StoredEntry(const Position& position, int ply, std::int32_t alpha = -Infinity,
                  std::int32_t beta = Infinity) {
    Entry    entry{false, 0, 0, NoMove, -1};
    TableUse use = BeginTableUse(TABLE_ONE_THREAD);
    entry.bound  = ProbeHashTable(position, 0, ply, alpha, beta, &entry.score, &entry.threat, &entry.move, use);
    entry.found = entry.threat != -1;
    return entry;
}

Position After(const Position& position, const char* move_text) {
    Position   after = position;
    Move       move  = FindMove(position, move_text);
    UndoRecord undo;
    EXPECT_EQ(MakeMove(after, undo, &move, 1), 1) << move_text;
    return after;
}

class AlphaBetaTest : public SearchTest {
  protected:
    // AlphaBeta on the prepared root, which it must leave as it found it.
    std::int32_t Search(std::int32_t alpha, std::int32_t beta, int ply, int depth) {
        const Position     before = Worker().search_position;
        const std::int32_t score  = AlphaBeta(Worker(), alpha, beta, ply, depth);
        EXPECT_EQ(PositionDifferences(before, Worker().search_position), "");
        return score;
    }
};

TEST_F(AlphaBetaTest, ANodeWithoutLegalMovesScoresMateOrStalemateAndStoresItExactly) {
    struct Case {
        const char*  what;
        const char*  fen;
        std::int32_t score;
    };
    const Case cases[] = {
        {"checkmate", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3 - MateScore},
        {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Position& root = PrepareRoot(c.fen);
        EXPECT_EQ(Search(-Infinity, Infinity, 3, 60), c.score);
        EXPECT_EQ(Worker().pv_length[3], 3);
        const Entry entry = StoredEntry(root, 3);
        EXPECT_EQ(entry.bound, ExactBound);
        EXPECT_EQ(entry.score, c.score);
        EXPECT_EQ(entry.move, NoMove);
        // Stored relative to the node: at ply 5 the same mate is two plies further away.
        EXPECT_EQ(StoredEntry(root, 5).score, c.score == 0 ? 0 : c.score + 2);
    }
}

TEST_F(AlphaBetaTest, ThePlyLimitReturnsBetaAndTheNodeAboveItStoresNothing) {
    const Position& root = PrepareRoot(Busy);
    EXPECT_EQ(Search(-40, 70, 63, 600), 70);
    EXPECT_EQ(Search(-40, 70, 64, 600), 70);
    EXPECT_EQ(Worker().node_count, 0u);

    // Every child of a node at ply 62 returns its beta, so no move is better than alpha:
    // that alpha is no bound on the position and must not be stored.
    EXPECT_EQ(Search(-40, 70, 62, 600), -40);
    EXPECT_GT(Worker().node_count, 0u);
    EXPECT_FALSE(StoredEntry(root, 62).found);
    EXPECT_EQ(TranspositionTable.statistics.filled, 0u);
}

TEST_F(AlphaBetaTest, AFailLowReturnsTheAlphaGivenAndStoresAnUpperBound) {
    const Position& root = PrepareRoot("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(Search(5000, 5001, 1, 120), 5000);
    const Entry entry = StoredEntry(root, 1, 5000, 5001);
    EXPECT_EQ(entry.bound, UpperBound);
    EXPECT_EQ(entry.score, 5000);
    EXPECT_EQ(entry.move, NoMove);
}

TEST_F(AlphaBetaTest, OnlyNodesBelowTheRootUseTheTable) {
    constexpr char fen[]   = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    constexpr int  planted = 12345;
    struct Case {
        int  ply;
        bool cut_off_by_the_table;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.ply);
        ClearTable();
        const Position& root = PrepareRoot(fen);
        StoreHashEntry(root, 600, c.ply, planted, NoMove, ExactBound, 0, Worker().table);
        const std::int32_t score = Search(-Infinity, Infinity, c.ply, 60);
        EXPECT_EQ(score == planted, c.cut_off_by_the_table) << score;
        EXPECT_EQ(Worker().node_count == 0, c.cut_off_by_the_table);
        // The root still stores what it found.
        EXPECT_EQ(StoredEntry(root, c.ply).score, c.cut_off_by_the_table ? planted : score);
    }
}

TEST_F(AlphaBetaTest, AHashMoveThatIsNoMoveHereIsNotMade) {
    // A key collision can hand over any word: too shallow to cut off, its move would be
    // searched first.
    constexpr char fen[] = "4k3/8/8/8/8/8/4r3/R3K2R w KQ - 0 1";
    ClearTable();
    PrepareRoot(fen);
    const std::int32_t clean = Search(-Infinity, Infinity, 1, 120);
    struct Case {
        const char* what;
        Move        word;
    };
    const Case cases[] = {
        {"from an empty square", ComposeMove(SQ_B1, SQ_B8)},
        {"with the opponent's piece", ComposeMove(MakeSquare(4, 1), MakeSquare(4, 5))},
        {"a rook moving diagonally", ComposeMove(SQ_H1, MakeSquare(6, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTable();
        const Position& root = PrepareRoot(fen);
        StoreHashEntry(root, 0, 1, 0, c.word, LowerBound, 0, Worker().table);
        EXPECT_EQ(Search(-Infinity, Infinity, 1, 120), clean);
    }
}

// A repetition draws even a mating move; the fifty-move count draws every move but mate.
TEST_F(AlphaBetaTest, RepetitionAndFiftyMoveDrawsScoreZeroButAMateOnTheFiftiethMoveStands) {
    constexpr char CheckOnly[] = "6k1/8/8/8/8/8/8/R5K1 w - - 0 80";   // Ra8+ is no mate here
    struct Case {
        const char*  what;
        const char*  fen;
        int          halfmove_clock;
        int          repetitions; // earlier occurrences of the position after Ra8
        std::int32_t score;       // 1 for a positive score that is no mate
    };
    const Case cases[] = {
        {"mate", MateByRook, 0, 0, MateScore - 2},
        {"mate into a position seen once", MateByRook, 0, 1, MateScore - 2},
        {"mate into a position seen twice", MateByRook, 0, 2, 1},
        {"mate on the 99th half move", MateByRook, 98, 0, MateScore - 2},
        {"mate on the 100th half move", MateByRook, 99, 0, MateScore - 2},
        {"every move on the 100th half move", CheckOnly, 99, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearRepetitions();
        ClearTable();
        Position& root       = PrepareRoot(c.fen);
        root.halfmove_clock  = c.halfmove_clock;
        const Position mated = After(root, "a1a8");
        for (int i = 0; i < c.repetitions; ++i)
            AddRepetition(Worker().repetitions, mated);

        const std::int32_t score = Search(-Infinity, Infinity, 1, 60);
        if (c.score == 1) {
            EXPECT_GT(score, 0);
            EXPECT_FALSE(IsMateScore(score)) << score;
            EXPECT_NE(MoveText(root, Worker().pv_table[1][1]), "a1a8");
        } else {
            EXPECT_EQ(score, c.score);
        }
        if (c.score != 1) {
            EXPECT_EQ(Worker().pv_length[1], 2) << "a drawn or mating move has no line below it";
        }
        EXPECT_EQ(CountRepetitions(Worker().repetitions, mated), c.repetitions);
        EXPECT_EQ(Worker().repetitions.active_count, c.repetitions > 0 ? 1 : 0);
    }
}

TEST_F(AlphaBetaTest, CheckExtensionsFadeFromTwiceToFourTimesTheRootDepth) {
    // With root depth 3 a check is extended by 60 up to ply 6, by 60 * (12 - ply) / 6
    // beyond, and not at all from ply 12. Ra8+ is the only check; the node's other moves
    // go to the quiescence search, so the main search reaches the next ply only when the
    // extension lifts the check's depth to zero or more.
    struct Case {
        int  ply;
        int  depth;
        bool extended_to_main_search;
    };
    const Case cases[] = {
        {6, 0, true},   {6, -1, false},  {9, 30, true},   {9, 29, false},
        {11, 50, true}, {11, 49, false}, {12, 59, false}, {13, 59, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ply " << c.ply << " depth " << c.depth);
        ClearTable();
        PrepareRoot("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
        Worker().root_depth = 3;
        Search(-Infinity, Infinity, c.ply, c.depth);
        EXPECT_EQ(Worker().max_ply_reached, c.extended_to_main_search ? c.ply + 1 : c.ply);
        EXPECT_EQ(Worker().check_extensions, 1u) << "counted even where it fades";
    }
}

TEST_F(AlphaBetaTest, AMateThreatFoundByTheNullMoveIsCountedAndStored) {
    // If White passes, Ra1 mates: the knight cannot reach the first rank.
    constexpr char fen[] = "r5k1/5ppp/8/7N/8/8/5PPP/6K1 w - - 0 1";
    for (int last_move_real : {1, 0}) {
        SCOPED_TRACE(last_move_real ? "after a real move" : "the null move not allowed");
        ClearTable();
        Position& root      = PrepareRoot(fen);
        root.last_move_real = last_move_real;
        Search(-600, -500, 1, 180);
        if (last_move_real) {
            EXPECT_GT(Worker().mate_extensions, 0u);
        }
        const Entry entry = StoredEntry(root, 1);
        ASSERT_TRUE(entry.found);
        EXPECT_EQ(entry.threat, last_move_real);
    }
}

TEST_F(AlphaBetaTest, AStopDeepInTheTreeLeavesThePositionAndTheRepetitionsAsTheyWere) {
    const Position game_position = LoadTestPosition(Busy);
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "finished");
        ClearRepetitions();
        ClearTable();
        AddRepetition(game_position);
        const Position& root = PrepareRoot(Busy);
        if (stop) {
            PostCommand(*engine_, CMD_MOVE_NOW, 0);
            Worker().poll_counter = PollInterval - 2000;
        }
        const std::int32_t score = Search(-Infinity, Infinity, 1, 240);
        EXPECT_EQ(Worker().search_status, stop ? 3 : 0);
        EXPECT_EQ(Worker().repetitions.active_count, 1) << "the game's line, copied in";
        EXPECT_EQ(CountRepetitions(Worker().repetitions, root), 1);
        // A stopped node stores nothing: its result is no score.
        EXPECT_EQ(StoredEntry(root, 1).found, !stop);
        if (stop) {
            EXPECT_EQ(score, 0);
        }
    }
}

} // namespace
