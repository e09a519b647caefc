// Start-up, the opening exchange with a front end, and the ways the process ends.
#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;

// Shared by both protover tests, so a changed, added or dropped feature is edited once. In the
// xboard protocol done=1 ends the feature list, so it stays last.
const std::vector<protocol::TextMatch> kFeatureLines = {
    "feature myname=\"Tolvar 1.0.4 QR by Vannory\"",
    "feature variants=\"normal,fischerandom\"",
    "feature setboard=1",
    "feature san=1",
    "feature colors=0",
    "feature playother=1",
    "feature ping=1",
    "feature time=1",
    "feature name=1",
    "feature analyze=1",
    "feature smp=1",
    "feature memory=1",
    "feature exclude=1",
    "feature option=\"MultiPV -spin 1 1 32\"",
    "feature option=\"Book -check 1\"",
    "feature option=\"Log file -check 1\"",
    "feature option=\"Clear Hash -button\"",
    "feature done=1",
};

TEST(ProtocolStartup, BannerComesFirstThenTheLogFileName) {
    EngineProcess engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.ExpectLine(protocol::kBannerFirstLine));
    // Reads the other two banner lines without fixing their wording. With a banner of only two
    // lines, the second pass would get the log file line and fail on the prefix test (rfind from
    // position 0 matches only at the start).
    for (int i = 0; i < 2; ++i) {
        auto line = engine.ReadLine();
        ASSERT_TRUE(line.has_value());
        EXPECT_FALSE(line->empty());
        EXPECT_EQ(line->rfind("Logging initialized", 0), std::string::npos) << "the banner has three lines";
    }
    // The name carries the process id, so the expected text is built at run time: pid 1234 gives
    // tolvar-1234.log.
    EXPECT_TRUE(engine.ExpectLine("Logging initialized to tolvar-" + std::to_string(engine.Pid()) + ".log"));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
}

TEST(ProtocolStartup, HandshakeAnswersXboardProtoverAndPing) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    // The {""} after xboard expects one empty line, not silence.
    EXPECT_TRUE(RunScenario(engine, {
        {"xboard", {""}},
        {"protover 2", kFeatureLines},
        {"ping 1", {"pong 1"}},
    }));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolStartup, ProtoverIgnoresItsVersionArgument) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    EXPECT_TRUE(RunScenario(engine, {
        {"protover", kFeatureLines},
        {"protover 99 extra words", kFeatureLines},
    }));
}

TEST(ProtocolStartup, QuitEndsTheProcessAtOnceWithStatusZero) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(engine.Send("xboard"));
    ASSERT_TRUE(engine.Send("quit"));
    // This empty line answers xboard. Nothing was read between the two sends, so it also shows
    // that output due before quit still comes out.
    EXPECT_TRUE(engine.ExpectLine(""));
    EXPECT_EQ(engine.WaitForExit(), 0);
    EXPECT_TRUE(engine.ExpectEndOfOutput());
}

TEST(ProtocolStartup, LinesAfterQuitAreNotRead) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    // One write puts the later commands right behind quit; a pong or an empty line from them would
    // fail the end-of-output check.
    ASSERT_TRUE(engine.SendRaw("quit\nping 5\nxboard\n"));
    EXPECT_EQ(engine.WaitForExit(), 0);
    EXPECT_TRUE(engine.ExpectEndOfOutput());
}

TEST(ProtocolStartup, EndOfInputEndsTheProcessLikeQuit) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    // The answered ping shows that the engine is already handling commands when its input closes;
    // the next test closes it without that wait.
    ASSERT_TRUE(RunScenario(engine, {{"ping 3", {"pong 3"}}}));
    engine.CloseInput();
    EXPECT_EQ(engine.WaitForExit(), 0);
    EXPECT_TRUE(engine.ExpectEndOfOutput());
}

TEST(ProtocolStartup, InputClosedBeforeAnyLineStillStartsAndExitsCleanly) {
    EngineProcess engine;
    // Start, unlike StartReady, leaves the start-up lines unread, so ExpectStartup can still check
    // them after the exit.
    ASSERT_TRUE(engine.Start());
    engine.CloseInput();
    EXPECT_EQ(engine.WaitForExit(), 0);
    EXPECT_TRUE(engine.ExpectStartup());
    EXPECT_TRUE(engine.ExpectEndOfOutput());
}

TEST(ProtocolStartup, StartsWithoutHashCodeFile) {
    protocol::LaunchOptions options;
    options.copy_hash_codes = false;
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(options));
    // The count adds up both plies from the start position: 20 + 400 = 420. The text after "in "
    // is left open because the time varies.
    EXPECT_TRUE(RunScenario(engine, {{"perft 2", {protocol::StartsWith("perft : 420 nodes found for depth 2 in ")}}}));
    EXPECT_TRUE(engine.Quit());
    auto records = engine.LogRecords();
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", "Cannot open hashcodes.bin. Creating keys"), nullptr);
}

// A data file that is a FIFO without a writer would block the start-up for ever: it counts
// as missing, with a log line, and the engine answers at once.
TEST(ProtocolStartup, DataFilesThatAreFifosCountAsMissing) {
    // kind and log are the level and text of the expected log record; an empty log means that none
    // is looked for.
    struct Case {
        const char* file;
        const char* kind;
        const char* log;
    };
    const Case cases[] = {
        {"hashcodes.bin", "WARNING", "hashcodes.bin is not a regular file. Creating keys"},
        {"tolvar.ini", "ERROR", "Ini file \"tolvar.ini\" refused: not a regular file"},
        {"super.bin", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        protocol::LaunchOptions options;
        // The regular copy is left out in the hashcodes.bin case, so that the FIFO can take that
        // name. std::string makes this a comparison of text, not of pointers.
        options.copy_hash_codes = std::string(c.file) != "hashcodes.bin";
        options.files           = {{c.file, "", true}};
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady(options));
        EXPECT_TRUE(RunScenario(engine, {{"ping 1", {"pong 1"}}, {"perft 2", {protocol::StartsWith("perft : 420 nodes")}}}));
        EXPECT_TRUE(engine.Quit());
        // False only for super.bin, whose case rests on the answers to ping and perft alone.
        if (*c.log) {
            EXPECT_NE(protocol::FindLogRecord(engine.LogRecords(), c.kind, c.log), nullptr);
        }
    }
}

}  // namespace
