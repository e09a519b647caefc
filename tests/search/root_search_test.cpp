/*
 * Tests the search of the root node: the score it returns, the line it leaves in row 0 of the line
 * table, the order of the root moves and the bound it stores in the hash table. A test prepares a
 * root, then adjusts its clock, depth or repetitions, and only then searches. The last two tests
 * call the helpers for reordering moves and updating lines directly, on arrays filled by hand.
 */
#include "search/root_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "frontend/engine.h"
#include "rules/make_move.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "search/search_state.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

// Ra8 mates; every other move is quiet.
constexpr char MateByRook[] = "6k1/8/6K1/8/8/8/8/R7 w - - 0 80";

class RootSearchTest : public SearchTest {
  protected:
    // Comparing the root before and after catches any move that the search made and did not take
    // back.
    std::int32_t Search(std::int32_t alpha, std::int32_t beta, int generate) {
        const Position     before = Worker().search_position;
        const std::int32_t score  = RootSearch(Worker(), alpha, beta, generate);
        EXPECT_EQ(PositionDifferences(before, Worker().search_position), "");
        return score;
    }
    // Plays the line out on a copy, because each move's text is taken from the position before it.
    // An illegal move ends the text with a marker, so a comparison with the expected line fails.
    std::string Line() {
        const GameState& game = Game();
        Position         copy = game.worker.search_position;
        std::string      text;
        for (int j = 0; j < game.worker.pv_length[0]; ++j) {
            Move       move = game.worker.pv_table[0][j];
            UndoRecord undo;
            if (j) text += ' ';
            text += MoveText(copy, move);
            if (!MakeMove(copy, undo, &move, 1)) return text + " (illegal)";
        }
        return text;
    }
};

TEST_F(RootSearchTest, ARootWithoutLegalMovesScoresMateOrStalemateAndHasNoLine) {
    struct Case {
        const char*  fen;
        std::int32_t score;
    };
    const Case cases[] = {
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", -MateScore},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", 0},
    };
    for (const Case& c : cases) {
        PrepareRoot(c.fen);
        EXPECT_EQ(Search(-Infinity, Infinity, 1), c.score) << c.fen;
        EXPECT_EQ(Worker().root_move_count, 0);
        EXPECT_EQ(Worker().pv_table[0][0], NoMove);
    }
}

TEST_F(RootSearchTest, TheFirstIterationFindsMateInOneEvenWithTheMoveThatEndsFiftyMoves) {
    // The root hands its children depth -30: a full main-search node that sees the mate.
    // Where the fiftieth move cannot mate, every move is a draw.
    constexpr char CheckOnly[] = "6k1/8/8/8/8/8/8/R5K1 w - - 0 80";
    struct Case {
        const char*  fen;
        int          halfmove_clock;
        std::int32_t score;
    };
    // With the clock at 99 any quiet move brings it to 100, the fifty-move limit. Mate on that
    // move still counts, giving MateScore - 1, but in the second position Ra8 only checks and the
    // score is 0.
    for (const Case c : {Case{MateByRook, 0, MateScore - 1}, Case{MateByRook, 98, MateScore - 1},
                         Case{MateByRook, 99, MateScore - 1}, Case{CheckOnly, 99, 0}}) {
        SCOPED_TRACE(std::string(c.fen) + " clock " + std::to_string(c.halfmove_clock));
        // Three cases have the same board and differ only in the clock, so no result may carry
        // over in the table.
        ClearTable();
        PrepareRoot(c.fen).halfmove_clock = c.halfmove_clock;
        EXPECT_EQ(Search(-Infinity, Infinity, 1), c.score);
        if (c.score != 0) {
            EXPECT_EQ(Line(), "a1a8");
        } else {
            // Which move is chosen does not matter among equal draws, only that nothing follows
            // it.
            EXPECT_EQ(Worker().pv_length[0], 1) << Line();
        }
    }
}

TEST_F(RootSearchTest, ADrawnBestMoveHasALineOfItsOwnAlone) {
    // White's king is boxed in: a2-a3 loses, a2-a4 into a twice-seen position draws.
    // a2-a3 is searched first, with the full window, and leaves a line in the row below
    // the root that does not belong to a2-a4.
    constexpr char fen[] = "4k3/8/8/8/8/8/P4q2/7K w - - 0 1";
    for (int depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        ClearTable();
        // Each round adds two occurrences and expects exactly two at the end, so none may remain
        // from the previous depth.
        ClearRepetitions();
        Position&  root    = PrepareRoot(fen);
        Position   after   = root;
        Move       drawing = FindMove(root, "a2a4");
        UndoRecord undo;
        // Made on a copy, only to obtain the position whose occurrences are recorded next.
        ASSERT_EQ(MakeMove(after, undo, &drawing, 1), 1);
        AddRepetition(Worker().repetitions, after);
        AddRepetition(Worker().repetitions, after);

        Worker().root_depth = depth;
        EXPECT_EQ(Search(-Infinity, Infinity, 1), 0);
        EXPECT_EQ(Line(), "a2a4");
        // The search must leave the repetition counts as it found them.
        EXPECT_EQ(CountRepetitions(Worker().repetitions, after), 2);
    }
}

TEST_F(RootSearchTest, AMoveThatReachesBetaEndsThePassAtTheFrontWithALowerBound) {
    // Only the bishop's capture of the queen reaches beta; every other move loses.
    const Position& root     = PrepareRoot("4k3/8/2q5/8/8/8/P5B1/4K3 w - - 0 1");
    Worker().root_depth        = 2;
    const std::int32_t score = Search(100, 200, 1);
    // The score may lie above beta, so only the lower limit is fixed.
    EXPECT_GE(score, 200);
    EXPECT_EQ(Line(), "g2c6");
    EXPECT_EQ(MoveText(root, Worker().move_lists[0].moves[0]), "g2c6");
    std::int32_t stored = 0;
    int          threat = 0;
    Move         move   = NoMove;
    // With the returned score as beta, a stored lower bound of that same score is enough to answer
    // the probe.
    EXPECT_EQ(ProbeHashTable(root, 2, 0, -Infinity, score, &stored, &threat, &move, Worker().table), LowerBound);
    EXPECT_EQ(stored, score);
    EXPECT_EQ(MoveText(root, move), "g2c6");
}

TEST_F(RootSearchTest, MovingARootMoveToTheFrontShiftsTheMovesBeforeItWithTheirTexts) {
    GameState&  game    = Game();
    const char* texts[] = {"a", "b", "c", "d", "e"};
    auto        fill    = [&] {
        game.worker.root_move_count = 5;
        for (int i = 0; i < 5; ++i) {
            // Move 100 + i belongs with text i, so a move separated from its text shows up in the
            // order string.
            game.worker.move_lists[0].moves[i] = Move(100 + i);
            std::strcpy(game.worker.root_move_texts[i], texts[i]);
        }
    };
    auto order = [&] {
        std::string text;
        for (int i = 0; i < 5; ++i) {
            text += std::to_string(game.worker.move_lists[0].moves[i] - 100);
            text += game.worker.root_move_texts[i];
        }
        return text;
    };
    struct Case {
        int         index;
        const char* order;
    };
    // Index 2 brings 2c to the front, moves 0a and 1b back one place and leaves 3d and 4e alone.
    // Index 0 changes nothing.
    for (const Case c : {Case{0, "0a1b2c3d4e"}, Case{2, "2c0a1b3d4e"}, Case{4, "4e0a1b2c3d"}}) {
        fill();
        MoveRootMoveToFront(game.worker, c.index);
        EXPECT_EQ(order(), c.order) << c.index;
    }
}

TEST_F(RootSearchTest, UpdatingTheLineTakesTheChildsRowOrTheMoveAlone) {
    GameState& game     = Game();
    // Row 3 starts at column 3 and its length is an end index, so 5 covers columns 3 and 4. The
    // parent's row puts its own move in column 2 and takes over those two columns and the length.
    game.worker.pv_table[3][3] = 31;
    game.worker.pv_table[3][4] = 41;
    game.worker.pv_length[3]   = 5;
    UpdatePV(game.worker, 2, 20);
    EXPECT_EQ(game.worker.pv_length[2], 5);
    EXPECT_EQ(game.worker.pv_table[2][2], 20u);
    EXPECT_EQ(game.worker.pv_table[2][3], 31u);
    EXPECT_EQ(game.worker.pv_table[2][4], 41u);

    game.worker.pv_length[3] = 3; // an empty row: the child had no line
    UpdatePV(game.worker, 2, 21);
    // An end index of 3 in row 2 covers column 2 alone, so the later columns no longer count.
    EXPECT_EQ(game.worker.pv_length[2], 3);
    EXPECT_EQ(game.worker.pv_table[2][2], 21u);
}

} // namespace
