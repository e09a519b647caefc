// The per-process log: its first record, the record layout, and the transcript of
// input and output it keeps.
#include <ctime>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::FindLogRecord;
using protocol::LogRecord;

// Gives the local date as year, month and day of two digits each, such as 24-03-09: eight
// characters, the same length as the piece EveryRecordHasKindWordAndLocalTimeStamp cuts from a
// record's stamp. A change to this format must be matched there.
std::string LocalDate() {
    std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%y-%m-%d", std::localtime(&now));
    return text;
}

// One short session whose log the tests below read after the engine has exited.
class ProtocolLog : public testing::Test {
protected:
    void SetUp() override {
        date_before_ = LocalDate();
        ASSERT_TRUE(engine_.StartReady());
        ASSERT_TRUE(protocol::RunScenario(engine_, {
            {"xboard", {""}},
            {"protover 2", {protocol::StartsWith("feature myname="), "feature variants=\"normal,fischerandom\"",
                            "feature setboard=1", "feature san=1", "feature colors=0",
                            "feature playother=1", "feature ping=1", "feature time=1",
                            "feature name=1", "feature analyze=1", "feature smp=1", "feature memory=1",
                            "feature exclude=1", "feature option=\"MultiPV -spin 1 1 32\"",
                            "feature option=\"Book -check 1\"", "feature option=\"Log file -check 1\"",
                            "feature option=\"Clear Hash -button\"", "feature done=1"}},
            {"ping 5", {"pong 5"}},
            {"level 40 5 0", {}},
            {"explain", {"Explain not available in this build"}},
        }));
        help_ = engine_.Collect("help");
        ASSERT_TRUE(engine_.Quit());
        date_after_ = LocalDate();
        log_     = engine_.ReadLog();
        records_ = protocol::ParseLog(log_);
        ASSERT_FALSE(records_.empty());
    }

    EngineProcess            engine_;
    std::string              date_before_, date_after_;
    std::vector<std::string> help_;
    std::string              log_;
    std::vector<LogRecord>   records_;
};

TEST_F(ProtocolLog, FirstRecordNamesThePid) {
    const LogRecord& first = records_.front();
    EXPECT_EQ(first.kind, "INFO");
    // The whole text is compared, so nothing may follow the pid. The pid is asked for after the
    // process has ended.
    EXPECT_EQ(first.text, "Tolvar Logging initialized for pid " + std::to_string(engine_.Pid()));
    // The INFO word keeps its own trailing blank before the separator.
    EXPECT_EQ(first.line.rfind("INFO  ", 0), 0u) << first.line;
}

TEST_F(ProtocolLog, EveryRecordHasKindWordAndLocalTimeStamp) {
    ASSERT_EQ(log_.back(), '\n') << "every record ends with its line feed";
    for (const LogRecord& record : records_) {
        EXPECT_FALSE(record.kind.empty()) << "line without a record prefix: " << record.line;
        // A stamp shorter than eight characters gives a shorter string here, not an exception, and
        // then fails the comparison below.
        std::string date = record.stamp.substr(0, 8);
        EXPECT_TRUE(date == date_before_ || date == date_after_) << record.line;
    }
}

TEST_F(ProtocolLog, InputRecordsHoldWordBlankAndArgument) {
    EXPECT_NE(FindLogRecord(records_, "INPUT", "ping 5"), nullptr);
    EXPECT_NE(FindLogRecord(records_, "INPUT", "level 40 5 0"), nullptr);
    EXPECT_NE(FindLogRecord(records_, "INPUT", "protover 2"), nullptr);
    // Without an argument the blank is still written.
    EXPECT_NE(FindLogRecord(records_, "INPUT", "xboard "), nullptr);
    // This record comes from the Quit() in SetUp; the scenario itself has no such line.
    EXPECT_NE(FindLogRecord(records_, "INPUT", "quit "), nullptr);
}

TEST_F(ProtocolLog, OutputRecordsCopyWhatWasPrinted) {
    EXPECT_NE(FindLogRecord(records_, "OUTPUT", "pong 5"), nullptr);
    EXPECT_NE(FindLogRecord(records_, "OUTPUT", "feature done=1"), nullptr);
    EXPECT_NE(FindLogRecord(records_, "OUTPUT", "Explain not available in this build"), nullptr);
    // The empty line answering xboard is an OUTPUT record with an empty text.
    auto after_xboard = protocol::RecordsAfterInput(records_, "xboard ");
    ASSERT_FALSE(after_xboard.empty());
    // Only the very next record will do: a record of another kind between the input and its empty
    // answer fails the test.
    EXPECT_EQ(after_xboard.front().kind, "OUTPUT");
    EXPECT_EQ(after_xboard.front().text, "");
    // The pong follows the INPUT record of its ping.
    auto after_ping = protocol::RecordsAfterInput(records_, "ping 5");
    // Searching only the records after the ping checks the order, which the search of the whole
    // log above does not.
    EXPECT_NE(FindLogRecord(after_ping, "OUTPUT", "pong 5"), nullptr);
}

TEST_F(ProtocolLog, ConsoleOnlyTextsAreNotLogged) {
    EXPECT_EQ(FindLogRecord(records_, "", protocol::StartsWith("Welcome to Tolvar")), nullptr);
    EXPECT_EQ(FindLogRecord(records_, "", protocol::StartsWith("Logging initialized to")), nullptr);
    ASSERT_FALSE(help_.empty());
    // Shows that the help text really was printed, so that its absence from the log below means it
    // was not logged.
    EXPECT_EQ(help_.front(), "Tolvar is a Chess engine which implements the Winboard (2) Protocol.");
    EXPECT_EQ(FindLogRecord(records_, "", protocol::StartsWith("Tolvar is a Chess engine")), nullptr);
    EXPECT_EQ(FindLogRecord(records_, "", "Please see the README for additional information."), nullptr);
}

TEST_F(ProtocolLog, StartUpIsLogged) {
    EXPECT_NE(FindLogRecord(records_, "INFO", "Reading hashcodes.bin"), nullptr);
    // Only the start is matched, which leaves the entry count and size free to change with the
    // default table.
    EXPECT_NE(FindLogRecord(records_, "INFO", protocol::StartsWith("HashTable created ")), nullptr);
    // No book files were placed in the directory.
    EXPECT_NE(FindLogRecord(records_, "ERROR", protocol::StartsWith("Book unavailable: Internal code ")), nullptr);
}

// The engine thread logs each iteration of an analysis while the command thread logs the
// lines it reads: every record stays whole, none lands inside another.
TEST(ProtocolLogThreads, RecordsOfBothThreadsStayWhole) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(protocol::RunScenario(engine, {{"xboard", {""}}, {"nopost", {}}, {"analyze", {}}}));
    // `exclude` and `include` restart the analysis, whose first iterations then end (and
    // are logged) within microseconds of each other while the pings are read.
    constexpr int kRounds = 30, kPings = 20;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(engine.Send(round % 2 ? "include d2d4" : "exclude d2d4"));
        for (int i = 0; i < kPings; ++i) ASSERT_TRUE(engine.Send("ping " + std::to_string(9001 + i)));
        std::vector<std::string> pongs;
        ASSERT_TRUE(engine.Sync(&pongs));
    }
    ASSERT_TRUE(engine.Send("exit"));
    ASSERT_TRUE(engine.Quit());
    const std::string            log     = engine.ReadLog();
    const std::vector<LogRecord> records = protocol::ParseLog(log);
    int                          inputs  = 0;
    for (const LogRecord& record : records) {
        inputs += record.kind == "INPUT" && record.text.rfind("ping 90", 0) == 0;
        for (const char* kind : {"INFO ", "WARNING ", "ERROR ", "INPUT ", "OUTPUT "}) {
            const std::size_t at = record.line.find(kind);
            EXPECT_TRUE(at == 0 || at == std::string::npos || record.line.find(" : ", at) == std::string::npos)
                << "a record inside another: " << record.line;
        }
    }
    EXPECT_EQ(inputs, kRounds * kPings) << "an INPUT record lost";
    EXPECT_NE(FindLogRecord(records, "INFO", protocol::StartsWith("PRINCIPAL CONTINUATION ")), nullptr);
}

}  // namespace
