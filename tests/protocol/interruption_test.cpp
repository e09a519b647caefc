// Commands that must reach the engine while it is thinking on a long time allowance:
// each has to take effect well before the search would end on its own.
#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;

const protocol::TextMatch kAnyMove = protocol::MatchesRegex(R"(move \S+)");

// An engine about to think for up to 60 seconds on the start position.
testing::AssertionResult StartLongSearch(EngineProcess& engine) {
    if (auto started = engine.StartReady(); !started) return started;
    if (auto ready = RunScenario(engine, {{"new", {}}, {"nopost", {}}, {"force", {}}, {"st 60", {}}}); !ready) return ready;
    return engine.Send("go");
}

TEST(ProtocolInterruption, MoveNowMakesTheEnginePlayAtOnce) {
    EngineProcess engine;
    ASSERT_TRUE(StartLongSearch(engine));
    // Give the search time to get deep, then cut it short: the move must follow at once,
    // not after the minute the engine was given.
    ASSERT_TRUE(engine.ExpectNoOutputFor(500));
    ASSERT_TRUE(engine.Send("?"));
    EXPECT_TRUE(engine.ExpectLine(kAnyMove, 1500));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolInterruption, NewStopsTheSearchAndResetsTheGame) {
    EngineProcess engine;
    ASSERT_TRUE(StartLongSearch(engine));
    ASSERT_TRUE(engine.ExpectNoOutputFor(500));
    // The minute-long search is stopped without a move.
    EXPECT_TRUE(engine.Collect("new").empty());
    std::vector<std::string> board = engine.Collect("board");
    ASSERT_EQ(board.size(), 18u);
    EXPECT_EQ(board[14], protocol::kStartFen);
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolInterruption, QuitAndEndOfInputEndTheProcessDuringASearch) {
    for (bool close_input : {false, true}) {
        SCOPED_TRACE(close_input ? "end of input" : "quit");
        EngineProcess engine;
        ASSERT_TRUE(StartLongSearch(engine));
        if (close_input) {
            engine.CloseInput();
        } else {
            ASSERT_TRUE(engine.Send("quit"));
        }
        EXPECT_EQ(engine.WaitForExit(), 0);
    }
}

}  // namespace
