// Clock commands: `level`, `time`, `st` and `sd` print nothing and log the setting they
// made; out-of-range and malformed numbers are held to sensible values.
#include <map>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::LogRecord;
using protocol::TextMatch;

// One row of the table: a command as it is sent, and what its log must show.
struct ClockCase {
    const char* line;
    TextMatch   record;   // the INFO record the line must log; empty text: none at all
};

// Only the emptiness of the text is tested; it is never matched against a record. Keep this above
// `kClockCases`, which copies it while the two are initialised in order of definition.
const TextMatch kNoSetting = "";

// `level` takes minutes or minutes:seconds, then an increment in seconds: `2:30 12` gives 2 * 60 +
// 30 = 150 seconds and 12000 ms, and 0.0125 is cut to 12 ms. `time` counts hundredths of a second,
// so 50 becomes 500 ms. Depth is capped at 64. 35791395 minutes is the first whole number whose
// seconds, 2147483700, pass the 32-bit maximum of 2147483647. In the overflow rows `[1-9]\d*`
// rejects zero and negative results, so a product that wrapped below zero fails without fixing the
// exact limit.
const ClockCase kClockCases[] = {
    {"level 40 5 0", "Set TimeControl to 40 moves in 300 seconds (increment 0 ms)"},
    {"level 0 2:30 12", "Set TimeControl to 0 moves in 150 seconds (increment 12000 ms)"},
    {"level 40 5", "Set TimeControl to 40 moves in 300 seconds (increment 0 ms)"},
    {"level 40 :30 0", "Set TimeControl to 40 moves in 30 seconds (increment 0 ms)"},
    {"level 60 1:5 2", "Set TimeControl to 60 moves in 65 seconds (increment 2000 ms)"},
    {"level", "Set TimeControl to 0 moves in 0 seconds (increment 0 ms)"},
    // The increment is read with its fraction, to the millisecond.
    {"level 0 0:02 0.1", "Set TimeControl to 0 moves in 2 seconds (increment 100 ms)"},
    {"level 0 1 1.5", "Set TimeControl to 0 moves in 60 seconds (increment 1500 ms)"},
    {"level 0 1 .25", "Set TimeControl to 0 moves in 60 seconds (increment 250 ms)"},
    {"level 0 1 0.0125", "Set TimeControl to 0 moves in 60 seconds (increment 12 ms)"},
    {"level 0 1 2.", "Set TimeControl to 0 moves in 60 seconds (increment 2000 ms)"},
    {"time 50", "Set Remaining Time to 500"},
    {"time 0", "Set Remaining Time to 0"},
    {"time -120", "Set Remaining Time to -1200"},
    {"st 10", "Set MaxTimePerMove to 10"},
    {"sd 6", "Set Depth to 6"},
    {"sd 64", "Set Depth to 64"},
    {"sd 100", "Set Depth to 64"},
    {"sd 0", kNoSetting},
    {"sd -3", kNoSetting},
    {"sd abc", kNoSetting},
    {"sd", kNoSetting},
    {"st 0", kNoSetting},
    {"st -7", kNoSetting},
    {"st x", kNoSetting},
    // Numbers beyond 32 bits and products that would overflow stay in range.
    {"sd 99999999999999999999", "Set Depth to 64"},
    {"st 99999999999999999999", protocol::MatchesRegex(R"(Set MaxTimePerMove to [1-9]\d*)")},
    {"time 99999999999999999999", protocol::MatchesRegex(R"(Set Remaining Time to [1-9]\d*)")},
    {"time 2147483647", protocol::MatchesRegex(R"(Set Remaining Time to [1-9]\d*)")},
    {"time -99999999999999999999", protocol::MatchesRegex(R"(Set Remaining Time to -[1-9]\d*)")},
    {"level 40 99999999999 0",
     protocol::MatchesRegex(R"(Set TimeControl to 40 moves in [1-9]\d* seconds \(increment 0 ms\))")},
    {"level 40 35791395 0",
     protocol::MatchesRegex(R"(Set TimeControl to 40 moves in [1-9]\d* seconds \(increment 0 ms\))")},
    {"level 40 5:99999999999999 0",
     protocol::MatchesRegex(R"(Set TimeControl to 40 moves in [1-9]\d* seconds \(increment 0 ms\))")},
    {"level 99999999999 5 99999999999",
     protocol::MatchesRegex(R"(Set TimeControl to [1-9]\d* moves in 300 seconds \(increment [1-9]\d* ms\))")},
    // A time field longer than the engine reads, or malformed ones: some setting, no crash.
    {"level 40 123456789012345678901234567890 5",
     protocol::MatchesRegex(R"(Set TimeControl to 40 moves in \d+ seconds \(increment -?\d+ ms\))")},
    {"level 40 ::::: 0", protocol::MatchesRegex(R"(Set TimeControl to 40 moves in \d+ seconds \(increment 0 ms\))")},
    {"level 40 5:x 0", protocol::MatchesRegex(R"(Set TimeControl to 40 moves in \d+ seconds \(increment 0 ms\))")},
    {"level abc def ghi", protocol::MatchesRegex(R"(Set TimeControl to -?\d+ moves in -?\d+ seconds \(increment -?\d+ ms\))")},
    {"level -5 -3 -2", protocol::MatchesRegex(R"(Set TimeControl to -?\d+ moves in -?\d+ seconds \(increment -?\d+ ms\))")},
};

// Works in two passes over the table: first every command goes to one engine, then, after it has
// quit, the log is split up by command and each row is checked against its own part.
TEST(ProtocolTimeControl, EachCommandLogsItsSettingAndPrintsNothing) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    std::vector<protocol::Exchange> scenario;
    // The empty reply list expects that the command prints nothing.
    for (const ClockCase& c : kClockCases) scenario.push_back({c.line, {}});
    ASSERT_TRUE(protocol::RunScenario(engine, scenario));
    ASSERT_TRUE(engine.Quit());

    std::vector<LogRecord> records = engine.LogRecords();
    std::map<std::string, int> seen;   // the same line may appear twice in the table
    for (const ClockCase& c : kClockCases) {
        // All rows fail at the same source lines, so the trace names the command concerned.
        SCOPED_TRACE(c.line);
        std::string input = protocol::InputRecordText(c.line);
        // The map starts each count at 0, so the first row with a given input asks for occurrence
        // 0 and a repeat asks for occurrence 1. The key is the text as logged, so rows that log
        // alike share a count.
        std::vector<LogRecord> logged = protocol::RecordsAfterInput(records, input, seen[input]++);
        // Points into `logged`, which must stay unchanged until the row is checked.
        std::vector<const LogRecord*> settings;
        for (const LogRecord& record : logged) {
            // `rfind` with position 0 tests for a prefix. Other INFO records may follow a command
            // without counting as settings.
            if (record.kind == "INFO" && record.text.rfind("Set ", 0) == 0) settings.push_back(&record);
        }
        if (c.record.text.empty()) {
            // The message is evaluated only when the expectation fails, that is when `settings`
            // has an element, so `front` is not called on an empty vector.
            EXPECT_TRUE(settings.empty()) << "logged " << settings.front()->text;
        } else {
            // Exactly one, so a command that logs its setting twice fails too. This has to be an
            // ASSERT because `front` below needs an element; it ends the test, leaving later rows
            // unchecked.
            ASSERT_EQ(settings.size(), 1u);
            EXPECT_TRUE(c.record.Matches(settings.front()->text))
                << "logged " << settings.front()->text << ", expected " << c.record.Describe();
        }
    }
}

}  // namespace
