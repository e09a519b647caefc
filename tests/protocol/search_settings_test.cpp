// `cores` and `memory` with values a front end should not send: a value that is no number
// is refused with an error line and the setting kept; one out of range is clamped with a
// warning. The next search shows in its log what it took.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "frontend/search_settings.h"
#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;

const protocol::TextMatch kAnyMove = protocol::MatchesRegex(R"(move \S+)");

std::string MemoryRecord(int megabytes, int threads) {
    return "Memory " + std::to_string(megabytes) + " MB with " + std::to_string(threads) +
           " search threads: table of " + std::to_string(EntriesForMemory(megabytes, threads)) +
           " entries";
}

struct SettingCase {
    const char* line;        // sent after `cores 2` and `memory 32`
    const char* reply;       // the error line, or empty when nothing is printed
    const char* warning;     // a WARNING record expected, or empty
    int         megabytes;   // the budget the next search fits its table to; 0: no search
    int         threads;
};

const SettingCase kSettingCases[] = {
    {"cores abc", "Error (not a number): cores abc", "", 32, 2},
    {"cores", "Error (not a number): cores", "", 32, 2},
    {"cores 3 4", "Error (not a number): cores 3 4", "", 32, 2},
    {"memory x", "Error (not a number): memory x", "", 32, 2},
    {"memory 64MB", "Error (not a number): memory 64MB", "", 32, 2},
    {"memory 1.5", "Error (not a number): memory 1.5", "", 32, 2},
    {"cores 3", "", "", 32, 3},
    {"cores 0", "", "cores 0 out of range (1 to 256): 1 search threads", 32, 1},
    // The smallest table, not one of a single entry beside the engine's other needs.
    {"memory 0", "", "memory 0 out of range (1 to 1048576 MB): 1 MB", 1, 2},
    {"memory -5", "", "memory -5 out of range (1 to 1048576 MB): 1 MB", 1, 2},
    // Too large to make in a test: sent during an analysis, which keeps its table and its
    // helpers, and the engine quits before the next search. Only the warning, which quotes
    // the text received.
    {"memory 1000000000000", "",
     "memory 1000000000000 out of range (1 to 1048576 MB): 1048576 MB", 0, 0},
    {"cores 99999999999999999999", "",
     "cores 99999999999999999999 out of range (1 to 256): 256 search threads", 0, 0},
};

TEST(ProtocolSearchSettings, JunkIsRefusedAndOutOfRangeClamped) {
    for (const SettingCase& c : kSettingCases) {
        SCOPED_TRACE(c.line);
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        std::vector<protocol::TextMatch> reply;
        if (*c.reply != '\0') reply.push_back(c.reply);
        EXPECT_TRUE(protocol::RunScenario(engine, {{"cores 2", {}}, {"memory 32", {}}, {"nopost", {}}}));
        if (c.megabytes == 0) {
            EXPECT_TRUE(protocol::RunScenario(engine, {{"analyze", {}}}));
        }
        EXPECT_TRUE(protocol::RunScenario(engine, {{c.line, reply}, {"sd 2", {}}}));
        if (c.megabytes > 0) {
            ASSERT_TRUE(engine.Send("go"));
            EXPECT_TRUE(engine.ExpectLine(kAnyMove));
        }
        ASSERT_TRUE(engine.Quit());
        const std::vector<protocol::LogRecord> records = engine.LogRecords();
        if (*c.warning != '\0')
            EXPECT_NE(protocol::FindLogRecord(records, "WARNING", c.warning), nullptr) << c.warning;
        else  // but on a machine of fewer hardware threads than asked for
            EXPECT_EQ(protocol::FindLogRecord(records, "WARNING",
                                              protocol::MatchesRegex("(?!cores \\d+: more search threads than).*")),
                      nullptr);
        if (c.megabytes > 0) {
            const std::string memory = MemoryRecord(c.megabytes, c.threads);
            EXPECT_NE(protocol::FindLogRecord(records, "INFO", memory), nullptr) << memory;
        }
    }
}

// Front ends send `memory` and `cores` before the game, while no clock runs: the table and
// the helpers are made then, not in the time of the engine's first move, and a command
// sent meanwhile waits for them instead of being dropped.
TEST(ProtocolSearchSettings, MemoryAndCoresAreTakenWhenTheyArrive) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(protocol::RunScenario(engine, {{"xboard", {""}}, {"new", {}}, {"nopost", {}}, {"cores 2", {}},
                                               {"memory 512", {}}, {"force", {}}, {"ping 1", {"pong 1"}}}));
    ASSERT_TRUE(protocol::RunScenario(engine, {{"level 0 0:03 0", {}}, {"time 300", {}}, {"otim 300", {}}}));
    ASSERT_TRUE(engine.Send("go"));
    EXPECT_TRUE(engine.ExpectLine(kAnyMove, 3000));
    EXPECT_TRUE(engine.Quit());
    const std::vector<protocol::LogRecord> records = engine.LogRecords();
    const std::string created = "HashTable created " + std::to_string(EntriesForMemory(512, 2)) + " elements";
    const protocol::LogRecord* table = protocol::FindLogRecord(records, "INFO", protocol::StartsWith(created));
    const protocol::LogRecord* pong  = protocol::FindLogRecord(records, "OUTPUT", "pong 1");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(pong, nullptr);
    EXPECT_LT(table, pong) << "the table is made before the commands that follow `memory`";
    for (const protocol::LogRecord& record : protocol::RecordsAfterInput(records, "go "))
        EXPECT_NE(record.text.rfind("HashTable created", 0), 0u) << "a table made in the move's time";
}

// Many helpers on few cores: ending an analysis for `setboard` and `undo` waits for every
// helper to stop, and neither command is dropped.
TEST(ProtocolSearchSettings, ManyHelpersStopWithoutLosingACommand) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(protocol::RunScenario(engine, {{"xboard", {""}}, {"new", {}}, {"post", {}}, {"cores 64", {}},
                                               {"ping 1", {"pong 1"}}, {"force", {}}, {"e2e4", {}}}));
    ASSERT_TRUE(engine.Send("analyze"));
    EXPECT_TRUE(engine.ExpectLine(protocol::MatchesRegex(R"(\d+ .*)"), 10000));
    for (const char* line : {"undo", "setboard 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "exit", "ping 2"})
        ASSERT_TRUE(engine.Send(line));
    // Thinking lines until the pong, and nothing else: no give-up for a busy engine thread.
    bool answered = false;
    while (!answered) {
        const auto line = engine.ReadLine(30000);
        ASSERT_TRUE(line) << "no pong within 30 s";
        answered = *line == "pong 2";
        if (!answered) {
            EXPECT_TRUE(protocol::MatchesRegex(R"(\d+ -?\d+ \d+ \d+ .*)").Matches(*line)) << *line;
        }
    }
    // The set-up position stands: the mate in two is found there.
    ASSERT_TRUE(protocol::RunScenario(engine, {{"nopost", {}}, {"sd 4", {}}}));
    ASSERT_TRUE(engine.Send("go"));
    EXPECT_TRUE(engine.ExpectLine(protocol::MatchesRegex(R"(move (a2a7|b1b7|A2A7|B1B7))"), 10000));
    EXPECT_TRUE(engine.Quit());
    EXPECT_EQ(protocol::FindLogRecord(engine.LogRecords(), "ERROR", protocol::StartsWith("Failed waiting")),
              nullptr);
}

// The resident size's peak, in kB, of a running engine.
long PeakResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string   line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The process stays inside the budget `memory` gives, with its helpers searching, from its
// start on (the table made before `memory` arrives is not yet resident). Not under the
// sanitizers, whose own memory counts too.
TEST(ProtocolSearchSettingsSlow, TheProcessStaysInsideItsMemoryBudget) {
    struct Case {
        int megabytes;
        int threads;
    };
    for (const Case& c : {Case{16, 1}, Case{16, 8}, Case{64, 4}}) {
        SCOPED_TRACE(testing::Message() << "memory " << c.megabytes << ", cores " << c.threads);
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        ASSERT_TRUE(protocol::RunScenario(
            engine, {{"xboard", {""}}, {"new", {}}, {"nopost", {}}, {"memory " + std::to_string(c.megabytes), {}},
                     {"cores " + std::to_string(c.threads), {}}, {"ping 1", {"pong 1"}}}));
        ASSERT_TRUE(engine.Send("analyze"));
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_TRUE(protocol::RunScenario(engine, {{"exit", {}}, {"ping 2", {"pong 2"}}}));
        const long peak = PeakResidentKilobytes(engine.Pid());
        EXPECT_GT(peak, 0);
        EXPECT_LE(peak, c.megabytes * 1024L);
        EXPECT_TRUE(engine.Quit());
    }
}

}   // namespace
