// Input a front end should not send: over-long lines, NUL bytes and binary junk, lines
// that start with a blank, empty lines and a last line without its line feed. None may
// crash the engine; after each it still answers ping.
#include <random>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;

const std::string kUnknown = "Error (unknown command): ";

// A line is read whole up to the bound, whatever its length; a longer one is refused
// whole, and nothing in it (not even a command word after the bound) is obeyed.
TEST(ProtocolBadInput, LongLinesAreReadWholeAndOverLongOnesRefusedWhole) {
    const std::string kTooLong = "Error (line too long): more than 65536 characters";
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {
        {std::string(2047, 'x') + "ping 77", {kUnknown + std::string(2047, 'x') + "ping"}},
        {std::string(5000, 'y'), {kUnknown + std::string(5000, 'y')}},
        {std::string(65536, 'z'), {kUnknown + std::string(65536, 'z')}},
        {std::string(65537, 'w'), {kTooLong}},
        {std::string(70000, 'v') + " quit", {kTooLong}},
        {"ping 5 " + std::string(70000, '5'), {kTooLong}},
    }));
    ASSERT_TRUE(engine.Quit());
    auto records = engine.LogRecords();
    EXPECT_NE(protocol::FindLogRecord(records, "WARNING", "Input line of more than 65536 characters refused"),
              nullptr);
}

TEST(ProtocolBadInput, BurstOfLinesIsHandledInOrder) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    std::string burst;
    std::vector<protocol::TextMatch> expected;
    for (int i = 0; i < 300; ++i) {
        burst += "junk" + std::to_string(i) + "\n";
        expected.push_back(kUnknown + "junk" + std::to_string(i));
    }
    ASSERT_TRUE(engine.SendRaw(burst + "ping 300\n"));
    expected.push_back("pong 300");
    EXPECT_TRUE(engine.ExpectLines(expected));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolBadInput, NulBytesAndBinaryJunkDoNotStopTheEngine) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());

    // Whether the text after a NUL is seen or not, the number is read as 4.
    ASSERT_TRUE(engine.SendRaw(std::string("ping 4\0junk\n", 12)));
    EXPECT_TRUE(engine.ExpectLine("pong 4"));

    // Bytes that cannot form a command word or a move: controls, NUL and bytes above
    // 0x7e, with line feeds and blanks scattered in, and one run longer than a line.
    std::mt19937 random(20240305);
    std::string junk(std::string("ab\0cd\n\0ping 6\n", 14));
    for (int i = 0; i < 20000; ++i) {
        int pick = static_cast<int>(random() % 200);
        if (i > 12000 && i < 15000) junk += '\x81';
        else if (pick < 8) junk += '\n';
        else if (pick < 14) junk += ' ';
        else if (pick < 40) junk += static_cast<char>(random() % 32);
        else junk += static_cast<char>(0x7f + random() % 0x81);
    }
    junk += '\n';
    ASSERT_TRUE(engine.SendRaw(junk));
    std::vector<std::string> printed;
    ASSERT_TRUE(engine.Sync(&printed));
    for (const std::string& line : printed) EXPECT_EQ(line.rfind(kUnknown, 0), 0u) << line;

    EXPECT_TRUE(RunScenario(engine, {{"xboard", {""}}, {"ping 5", {"pong 5"}}}));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolBadInput, LineStartingWithABlankIsIgnoredAndNotLogged) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {
        {" ping 5", {}},
        {" xboard", {}},
        {"   ", {}},
        {" ", {}},
        {"ping 6", {"pong 6"}},
    }));
    ASSERT_TRUE(engine.Quit());
    auto records = engine.LogRecords();
    EXPECT_EQ(protocol::FindLogRecord(records, "INPUT", protocol::MatchesRegex(".*ping 5.*")), nullptr);
    EXPECT_EQ(protocol::FindLogRecord(records, "INPUT", protocol::MatchesRegex(".*xboard.*")), nullptr);
    EXPECT_EQ(protocol::FindLogRecord(records, "OUTPUT", "pong 5"), nullptr);
}

TEST(ProtocolBadInput, EmptyLinePrintsNothing) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {{"", {}}, {"", {}}, {"ping 2", {"pong 2"}}}));
    ASSERT_TRUE(engine.Quit());
    // Logged like any line read: an empty word and an empty argument.
    EXPECT_NE(protocol::FindLogRecord(engine.LogRecords(), "INPUT", " "), nullptr);
}

TEST(ProtocolBadInput, CarriageReturnStaysInTheArgument) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {{"ping 8\r", {"pong 8"}}}));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolBadInput, LastLineWithoutLineFeedIsStillHandled) {
    for (const char* partial : {"ping 9", "xboard"}) {
        SCOPED_TRACE(partial);
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        ASSERT_TRUE(engine.SendRaw(partial));
        engine.CloseInput();
        EXPECT_TRUE(engine.ExpectLine(std::string(partial) == "xboard" ? "" : "pong 9"));
        EXPECT_EQ(engine.WaitForExit(), 0);
        EXPECT_TRUE(engine.ExpectEndOfOutput());
    }
}

}  // namespace
