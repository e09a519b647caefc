// `cores` and `memory` with values a front end should not send: a value that is no number
// is refused with an error line and the setting kept; one out of range is clamped with a
// warning. The next search shows in its log what it took.
#include <string>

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
    // Too large to make in a test: only the warning, which quotes the text received.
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
        EXPECT_TRUE(protocol::RunScenario(
            engine, {{"cores 2", {}}, {"memory 32", {}}, {c.line, reply}, {"nopost", {}}, {"sd 2", {}}}));
        if (c.megabytes > 0) {
            ASSERT_TRUE(engine.Send("go"));
            EXPECT_TRUE(engine.ExpectLine(kAnyMove));
        }
        ASSERT_TRUE(engine.Quit());
        const std::vector<protocol::LogRecord> records = engine.LogRecords();
        if (*c.warning != '\0')
            EXPECT_NE(protocol::FindLogRecord(records, "WARNING", c.warning), nullptr) << c.warning;
        else
            EXPECT_EQ(protocol::FindLogRecord(records, "WARNING", protocol::MatchesRegex(".*")), nullptr);
        if (c.megabytes > 0) {
            const std::string memory = MemoryRecord(c.megabytes, c.threads);
            EXPECT_NE(protocol::FindLogRecord(records, "INFO", memory), nullptr) << memory;
        }
    }
}

}   // namespace
