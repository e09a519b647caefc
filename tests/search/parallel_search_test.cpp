// The main search with helper threads beside it: the same iterative deepening in every
// thread, the table shared, and the main thread's result what one thread would find.
#include <gtest/gtest.h>

#include <string>

#include "frontend/engine.h"
#include "frontend/engine_search.h"
#include "rules/game_record.h"
#include "rules/notation.h"
#include "search/search_threads.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

class ParallelSearchTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_EQ(SetSearchThreadCount(4), 4);
    }
    void TearDown() override {
        SetSearchThreadCount(1);
        SearchTest::TearDown();
    }
};

TEST_F(ParallelSearchTest, FourThreadsFindTheMatesOfASmallTable) {
    struct Case {
        const char* fen;
        int         moves;   // to mate
        const char* first;   // the one mating move, or null when several lead to the mate
    };
    const Case cases[] = {
        {"6k1/8/6K1/8/8/8/8/R7 w - - 0 80", 1, "a1a8"},
        {"8/8/8/8/8/2k5/3q4/K7 b - - 0 1", 1, "d2b2"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, "d1d8"},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2, nullptr},
        {"7k/1r6/r7/8/8/8/8/6K1 b - - 0 1", 2, nullptr},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        StartGame(c.fen, 2 * c.moves + 4);
        Move      move   = NoMove;
        const int result = Think(Game(), &move, PURPOSE_COMMAND_LINE);
        ASSERT_EQ(result, RESULT_CONTINUE);
        const Position root = LoadTestPosition(c.fen);
        EXPECT_NE(LegalMoveOrNone(root, move), NoMove);
        EXPECT_EQ(Worker().finished_score, MateScore - (2 * c.moves - 1));
        if (c.first) {
            char text[8];
            MoveToLongAlgebraic(root, move, text);
            EXPECT_EQ(std::string(text), c.first);
        }
        EXPECT_EQ(Worker().repetitions.active_count, 0) << "every thread removed what it added";
    }
}

}   // namespace
