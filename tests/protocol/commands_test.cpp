// Command words without game effects: ping, the ignored and silent words, explain, help
// and words the engine does not know.
#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::Exchange;
using protocol::RunScenario;

// Six lines go out in one write, so only their order ties the replies to them: the blank line
// answers xboard, level prints nothing, and the pong has to come last.
TEST(ProtocolPing, PongFollowsTheOutputOfEverythingSentBefore) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    // All lines are written before any reply is read.
    ASSERT_TRUE(engine.SendRaw("xboard\nexplain\nusermove e2e4\nlevel 40 5 0\nprotover 2\nping 7\n"));
    EXPECT_TRUE(engine.ExpectLines({"", "Explain not available in this build",
                                    "Error (unknown command): usermove"}));
    // protover 2 is answered by 18 feature lines. The closing done=1 is matched exactly in its own
    // step, so a feature added to the engine means changing the 17 here.
    for (int i = 0; i < 17; ++i) EXPECT_TRUE(engine.ExpectLine(protocol::StartsWith("feature ")));
    EXPECT_TRUE(engine.ExpectLine("feature done=1"));
    EXPECT_TRUE(engine.ExpectLine("pong 7"));
    EXPECT_TRUE(engine.ExpectNoOutputFor());
    ASSERT_TRUE(engine.Quit());
    // The time-control setting was logged before the pong was printed.
    auto records = engine.LogRecords();
    // Both pointers lead into the local records vector, which must therefore stay alive and
    // unchanged while they are used. Because they share one array, comparing them with < gives the
    // order in which the two records were logged.
    const protocol::LogRecord* setting =
        protocol::FindLogRecord(records, "INFO", protocol::StartsWith("Set TimeControl to 40 moves"));
    const protocol::LogRecord* pong = protocol::FindLogRecord(records, "OUTPUT", "pong 7");
    ASSERT_NE(setting, nullptr);
    ASSERT_NE(pong, nullptr);
    EXPECT_LT(setting, pong);
}

// The numbers 1 to 50 all differ, so a lost, repeated or swapped pong shows up as a mismatch
// against the expected list, and a surplus one as output after it.
TEST(ProtocolPing, EveryPingInFlightIsAnsweredInOrder) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    std::string pings;
    std::vector<protocol::TextMatch> pongs;
    for (int i = 1; i <= 50; ++i) {
        pings += "ping " + std::to_string(i) + "\n";
        pongs.push_back("pong " + std::to_string(i));
    }
    ASSERT_TRUE(engine.SendRaw(pings));
    EXPECT_TRUE(engine.ExpectLines(pongs));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.Quit());
}

// Reading takes an optional sign and stops at the first character that is not a decimal digit:
// 12abc gives 12, 0x10 gives 0, and no digits at all give 0. 4294967297 is 2^32 + 1, which would
// come back as 1 if the value wrapped.
TEST(ProtocolPing, NumberIsReadAsA32BitDecimal) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {
        {"ping 42", {"pong 42"}},
        {"ping 0", {"pong 0"}},
        {"ping -5", {"pong -5"}},
        {"ping -1", {"pong -1"}},
        {"ping +8", {"pong 8"}},
        {"ping 12abc", {"pong 12"}},
        {"ping 0x10", {"pong 0"}},
        {"ping abc", {"pong 0"}},
        {"ping", {"pong 0"}},
        {"ping ", {"pong 0"}},
        {"ping 3 4", {"pong 3"}},
        {"ping 2147483647", {"pong 2147483647"}},
        {"ping -2147483648", {"pong -2147483648"}},
        // Out of range: held at the nearest 32-bit value, never wrapped.
        {"ping 4294967297", {"pong 2147483647"}},
        {"ping 99999999999999999999999999999", {"pong 2147483647"}},
        {"ping -99999999999999999999999999999", {"pong -2147483648"}},
        {"ping " + std::string(1500, '9'), {"pong 2147483647"}},
    }));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolCommands, IgnoredAndSilentWordsPrintNothing) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    std::vector<Exchange> scenario;
    // No go is sent here, so ? and . arrive without a search having been asked for. undo and
    // remove come straight after new, when there is no move to take back, and must still be
    // silent.
    for (const char* line : {"random", "otim 12000", "accepted setboard", "rejected usermove", "draw", "hint", "bk",
                             "name Some Opponent", "rating 2100 1850", "computer", "post", "nopost",
                             "easy", "hard", "force", "playother", "white", "black", "result 1-0 {White mates}",
                             "?", ".", "exit", "new", "undo", "remove"}) {
        scenario.push_back({line, {}});
    }
    EXPECT_TRUE(RunScenario(engine, scenario));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolCommands, ExplainAndHelp) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {{"explain", {"Explain not available in this build"}},
                                     {"explain everything", {"Explain not available in this build"}}}));
    std::vector<std::string> help = engine.Collect("help");
    // At least 8 lines are needed before help[4] and help.size() - 2 can be read as separate
    // lines; the assert ends the test before a shorter reply is indexed out of range.
    ASSERT_GE(help.size(), 8u);
    EXPECT_EQ(help[0], "Tolvar is a Chess engine which implements the Winboard (2) Protocol.");
    EXPECT_EQ(help[1], "In order to use it, it is recommended that you use a user interface");
    EXPECT_EQ(help[2], "such as Arena or Winboard that supports this.");
    EXPECT_EQ(help[3], "");
    EXPECT_FALSE(help[4].empty()) << "the paragraph with the conditions of use";
    // The closing lines are counted from the end because the length of the paragraph between them
    // and the introduction is left open.
    EXPECT_EQ(help[help.size() - 2], "Please see the README for additional information.");
    EXPECT_EQ(help.back(), "");
    EXPECT_TRUE(engine.Quit());
}

// Each error names only the first word, so foo bar baz is reported as foo. quitting must not act
// as quit, or the exchanges after it would get no answer; 0-0 is written with zeros, while
// castling uses the letter O.
TEST(ProtocolCommands, UnknownWordsAreReportedByTheWordAlone) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {
        {"usermove e2e4", {"Error (unknown command): usermove"}},
        {"foo", {"Error (unknown command): foo"}},
        {"foo bar baz", {"Error (unknown command): foo"}},
        // Command words are compared exactly and over the whole word.
        {"XBOARD", {"Error (unknown command): XBOARD"}},
        {"Ping 3", {"Error (unknown command): Ping"}},
        {"pingpong 3", {"Error (unknown command): pingpong"}},
        {"quitting", {"Error (unknown command): quitting"}},
        {"0-0", {"Error (unknown command): 0-0"}},
        {"%&!", {"Error (unknown command): %&!"}},
    }));
    EXPECT_TRUE(engine.Quit());
}

}  // namespace
