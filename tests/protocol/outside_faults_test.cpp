// What the world outside the engine can do to it: the front end going away in the middle
// of a search, pondering or analysis (its input ending, or its reader of our output gone),
// `quit` while the engine thinks on its own, a log file that cannot be created, and table
// sizes at the ends of what the configuration accepts. Each must end, or go on, cleanly
// and within a bound, with exit status 0.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;

const protocol::TextMatch kAnyMove = protocol::MatchesRegex(R"(move \S+)");
// Thinking on its own can take the engine a moment to leave, and the same tests run
// under the sanitizers.
constexpr int kReplyTimeoutMs = 15000;

enum class Thinking { kSearch, kPondering, kAnalysis };

const char* Describe(Thinking thinking) {
    switch (thinking) {
        case Thinking::kSearch: return "search";
        case Thinking::kPondering: return "pondering";
        case Thinking::kAnalysis: return "analysis";
    }
    return "?";
}

// Brings a started engine into the state, with thinking shown, and gives it `settle_ms`
// to get going (0: the next line comes while the thinking is still starting).
testing::AssertionResult StartThinking(EngineProcess& engine, Thinking thinking, int settle_ms = 300) {
    if (auto ready = RunScenario(engine, {{"xboard", {""}}, {"new", {}}, {"post", {}}}); !ready) return ready;
    switch (thinking) {
        case Thinking::kSearch:
            if (auto ready = RunScenario(engine, {{"force", {}}, {"st 60", {}}}); !ready) return ready;
            if (auto sent = engine.Send("go"); !sent) return sent;
            break;
        case Thinking::kPondering: {
            // The engine plays its move, then ponders on the reply it expects.
            if (auto ready = RunScenario(engine, {{"hard", {}}, {"st 1", {}}}); !ready) return ready;
            if (auto sent = engine.Send("go"); !sent) return sent;
            bool pondering = false;
            for (int lines = 0; lines < 200 && !pondering; ++lines) {
                auto line = engine.ReadLine(kReplyTimeoutMs);
                if (!line) return testing::AssertionFailure() << "no move and hint from the engine";
                pondering = line->rfind("Hint: ", 0) == 0;
            }
            if (!pondering) return testing::AssertionFailure() << "the engine did not start to ponder";
            break;
        }
        case Thinking::kAnalysis:
            if (auto sent = engine.Send("analyze"); !sent) return sent;
            break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    return testing::AssertionSuccess();
}

TEST(ProtocolOutsideFaults, InputEndOrQuitWhileThinkingEndsTheProcessWithStatusZero) {
    // Ending during a search of our own move is covered with the interruptions.
    for (Thinking thinking : {Thinking::kPondering, Thinking::kAnalysis}) {
        for (bool close_input : {false, true}) {
            for (int settle_ms : {0, 300}) {
                SCOPED_TRACE(std::string(Describe(thinking)) + (close_input ? ", end of input" : ", quit") +
                             " after " + std::to_string(settle_ms) + " ms");
                EngineProcess engine;
                ASSERT_TRUE(engine.StartReady());
                ASSERT_TRUE(StartThinking(engine, thinking, settle_ms));
                if (close_input) {
                    engine.CloseInput();
                } else {
                    ASSERT_TRUE(engine.Send("quit"));
                }
                EXPECT_EQ(engine.WaitForExit(), 0);
            }
        }
    }
}

// The front end stops reading but keeps our input open: the first write that fails,
// whichever thread makes it, ends the process as the end of input would, and a search
// does not go on at full load for nobody.
TEST(ProtocolOutsideFaults, ReaderOfTheOutputGoneEndsTheProcess) {
    struct Case {
        std::optional<Thinking> thinking;   // none: the engine is idle
        const char*             line;       // sent once the output is gone, or none
    };
    const Case cases[] = {
        {std::nullopt, "xboard"},        // the command thread writes
        {Thinking::kSearch, "?"},        // the move, after the search
        {Thinking::kPondering, "ping 7"},   // answered from within the ponder search
        {Thinking::kAnalysis, "."},      // the status line, from within the analysis
        {Thinking::kAnalysis, nullptr},  // its next thinking line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.thinking ? Describe(*c.thinking) : "idle") + ", " + (c.line ? c.line : "nothing sent"));
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        if (c.thinking) {
            ASSERT_TRUE(StartThinking(engine, *c.thinking));
        } else {
            ASSERT_TRUE(RunScenario(engine, {{"new", {}}}));
        }
        engine.CloseOutput();
        if (c.line) {
            ASSERT_TRUE(engine.Send(c.line));
        }
        EXPECT_EQ(engine.WaitForExit(kReplyTimeoutMs), 0) << "the engine went on without a reader";
        EXPECT_NE(protocol::FindLogRecord(engine.LogRecords(), "ERROR",
                                          "Standard output failed (Broken pipe): shutting down"),
                  nullptr);
    }
}

TEST(ProtocolOutsideFaults, LogThatCannotBeCreatedLeavesTheProtocolWhole) {
    protocol::LaunchOptions options;
    options.block_log_file = true;
    EngineProcess engine;
    // The banner names no log file then.
    ASSERT_TRUE(engine.StartReady(options));
    EXPECT_TRUE(RunScenario(engine, {{"xboard", {""}}, {"ping 1", {"pong 1"}}, {"new", {}}, {"nopost", {}},
                                     {"force", {}}, {"st 1", {}}}));
    ASSERT_TRUE(engine.Send("go"));
    EXPECT_TRUE(engine.ExpectLine(kAnyMove, kReplyTimeoutMs));
    EXPECT_TRUE(engine.Quit());
    EXPECT_TRUE(std::filesystem::is_directory(engine.LogPath()));
}

// The smallest size the configuration takes, one 64-byte bucket, gives a table of three
// entries, which the search must live with; just below it the size is refused and the
// default kept.
TEST(ProtocolOutsideFaults, SmallestTableSizePlaysAndJustBelowIsRefused) {
    struct SizeCase {
        const char* size;
        const char* table;   // the INFO record of the table created
        const char* error;   // an ERROR record expected, or empty
    };
    const SizeCase cases[] = {
        {"0.0000610352", "HashTable created 3 elements, size 0.00Mb (each 20)", ""},
        {"0.0000610351", "HashTable created 1000001 elements, size 20.35Mb (each 20)",
         "HashSize 0.0000610351 refused: it gives no table entry; keeping 1000001 entries"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.size);
        protocol::LaunchOptions options;
        options.arguments = {"HashSize", c.size};
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady(options));
        EXPECT_TRUE(RunScenario(engine, {{"new", {}}, {"nopost", {}}, {"sd 5", {}}}));
        ASSERT_TRUE(engine.Send("go"));
        EXPECT_TRUE(engine.ExpectLine(kAnyMove, kReplyTimeoutMs));
        EXPECT_TRUE(RunScenario(engine, {{"e7e5", {kAnyMove}}}));
        EXPECT_TRUE(engine.Quit());
        auto records = engine.LogRecords();
        EXPECT_NE(protocol::FindLogRecord(records, "INFO", c.table), nullptr);
        if (*c.error != '\0') {
            EXPECT_NE(protocol::FindLogRecord(records, "ERROR", c.error), nullptr);
        }
    }
}

// The largest size taken: a table of almost 4 GB, filled and searched with. Too big for
// the sanitizer builds' shadow memory, so it runs only in the plain build.
TEST(ProtocolOutsideFaultsSlow, LargestTableSizePlays) {
    protocol::LaunchOptions options;
    options.arguments = {"HashSize", "4095.9999"};
    // Zeroing that much memory takes longer than a reply may on a loaded machine.
    constexpr int kFillTimeoutMs = 60000;
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(options));
    EXPECT_TRUE(engine.WaitForLogRecord("INFO", "HashTable created 201326586 elements, size 4096.00Mb (each 20)",
                                        kFillTimeoutMs));
    EXPECT_TRUE(RunScenario(engine, {{"new", {}}, {"nopost", {}}, {"sd 6", {}}}));
    ASSERT_TRUE(engine.Send("go"));
    EXPECT_TRUE(engine.ExpectLine(kAnyMove, kFillTimeoutMs));
    // A new game clears the whole table.
    ASSERT_TRUE(engine.Send("new"));
    EXPECT_TRUE(engine.WaitForLogRecord("INFO", "Hash table cleared", kFillTimeoutMs));
    EXPECT_TRUE(engine.Quit());
}

}  // namespace
