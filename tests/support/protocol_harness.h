// Drives the built engine executable as a front end would: a child process in a fresh
// working directory, lines written to its standard input, replies read from its
// standard output with time-outs, and its log file parsed into records.
//
// A typical test:
//
//     protocol::EngineProcess engine;
//     ASSERT_TRUE(engine.StartReady());             // banner and log line consumed
//     EXPECT_TRUE(protocol::RunScenario(engine, {
//         {"xboard", {""}},
//         {"ping 1", {"pong 1"}},
//         {"random", {}},                            // prints nothing
//         {"perft 1", {protocol::StartsWith("perft : 20 nodes")}},
//     }));
//     EXPECT_TRUE(engine.Quit());                    // `quit`, then exit status 0
//     auto records = engine.LogRecords();
//     EXPECT_NE(protocol::FindLogRecord(records, "INPUT", "ping 1"), nullptr);
//
// Every wait has a time-out, so a silent or hung engine fails the test instead of
// hanging it. The child is killed and reaped, and its directory removed, when the
// `EngineProcess` goes out of scope.
#pragma once
#include <gtest/gtest.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// Sanitizer builds run the engine several times slower, and a search that polls for
// commands every so many nodes answers that much later on a loaded machine: an expected
// reply is given longer there. A hang is still caught.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSlowBuildFactor = 3;
#else
constexpr int kSlowBuildFactor = 1;
#endif
constexpr int kLineTimeoutMs = 5000 * kSlowBuildFactor;   // for a reply that is expected
constexpr int kQuietMs       = 250;    // for "nothing is printed" without a ping barrier
constexpr int kExitTimeoutMs = 5000;   // for the process to end after quit or end of input

// The first banner line and the protocol's fixed texts that many tests share.
inline constexpr const char* kBannerFirstLine = "Welcome to Tolvar by Vannory. Version 1.0.4 QR.";
inline constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// How a line of output or a log text is compared: exactly (the default, from a plain
// string), by its beginning, or against a regular expression that must match the whole
// text (ECMAScript syntax).
struct TextMatch {
    enum Kind { kExact, kPrefix, kRegex };
    Kind        kind = kExact;
    std::string text;

    TextMatch() = default;
    TextMatch(const char* exact) : text(exact) {}
    TextMatch(std::string exact) : text(std::move(exact)) {}
    TextMatch(Kind match_kind, std::string pattern) : kind(match_kind), text(std::move(pattern)) {}

    bool        Matches(std::string_view line) const;
    std::string Describe() const;   // for failure messages
};
TextMatch StartsWith(std::string prefix);
TextMatch MatchesRegex(std::string pattern);

struct FileToPlace {
    std::string name;       // relative to the working directory; ending in '/': a directory
    std::string contents;   // written byte for byte
    bool        fifo = false;   // a FIFO with no writer instead, which blocks whoever opens it
};

struct LaunchOptions {
    std::vector<std::string> arguments;        // after the program name
    std::vector<FileToPlace> files;            // placed in the directory before the start
    bool                     copy_hash_codes = true;   // copy the build's hashcodes.bin there
    // A directory stands where the log file would go, so that the engine cannot create
    // it; unlike a read-only directory this holds for root too.
    bool                     block_log_file = false;
    std::string              binary = TOLVAR_BINARY;
};

// One record of the engine's log. A line without a record prefix (a continuation
// record) has an empty `kind` and `stamp`.
struct LogRecord {
    std::string kind;    // "DEBUG", "INFO", "WARNING", "ERROR", "INPUT" or "OUTPUT"
    std::string stamp;   // local time, "yy-mm-dd HH.MM.SS"
    std::string text;    // the message, without the line feed that ends it
    std::string line;    // the raw line as it stands in the file
};

std::vector<LogRecord> ParseLog(const std::string& contents);
// The first record of the kind whose text matches; null when there is none. An empty
// kind matches records of any kind.
const LogRecord* FindLogRecord(const std::vector<LogRecord>& records, std::string_view kind,
                               const TextMatch& text);
// The records written while one input line was handled: those after the INPUT record
// with exactly this text (its `occurrence`-th one, counting from 0) up to the next INPUT
// record. Empty when there is no such INPUT record. Only work done on the command thread
// is sure to fall inside; the engine thread may log later.
std::vector<LogRecord> RecordsAfterInput(const std::vector<LogRecord>& records,
                                         std::string_view input_text, int occurrence = 0);
// The INPUT text the engine logs for a line: word, a blank, argument.
std::string InputRecordText(std::string_view line);

class EngineProcess {
public:
    EngineProcess() = default;
    ~EngineProcess();   // kills and reaps a running child, removes the directory
    EngineProcess(const EngineProcess&)            = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Creates the directory, places the files and starts the child. Reads nothing.
    testing::AssertionResult Start(const LaunchOptions& options = {});
    // Reads the four start-up lines: three banner lines (the first one exact) and
    // "Logging initialized to tolvar-<pid>.log" (or, with the log file blocked, the
    // line saying there is none).
    testing::AssertionResult ExpectStartup();
    // Start, then ExpectStartup.
    testing::AssertionResult StartReady(const LaunchOptions& options = {});

    // Writes the line and a line feed.
    testing::AssertionResult Send(std::string_view line);
    // Writes the bytes exactly (no line feed added); NUL bytes are allowed.
    testing::AssertionResult SendRaw(std::string_view bytes);
    // Closes the child's standard input: end of input for the engine.
    void CloseInput();
    // Closes the reading end of the child's standard output, as a front end that goes
    // away does: the engine's later writes fail with a broken pipe. Nothing more is read.
    void CloseOutput();

    // The next line of standard output without its line feed (a carriage return is
    // kept), or nothing on time-out. At end of output a last unterminated piece is
    // returned as a line, then nothing.
    std::optional<std::string> ReadLine(int timeout_ms = kLineTimeoutMs);
    testing::AssertionResult   ExpectLine(const TextMatch& expected, int timeout_ms = kLineTimeoutMs);
    testing::AssertionResult   ExpectLines(const std::vector<TextMatch>& expected,
                                           int timeout_ms = kLineTimeoutMs);
    // Fails if any output arrives within the time (end of output counts as none).
    testing::AssertionResult ExpectNoOutputFor(int milliseconds = kQuietMs);
    // Succeeds when standard output reaches its end within the time with nothing on it.
    testing::AssertionResult ExpectEndOfOutput(int timeout_ms = kExitTimeoutMs);

    // Ping barrier: sends "ping N" with a number of its own and reads up to "pong N".
    // The lines printed before the pong go to `printed`. Since the engine answers a ping
    // only after everything sent before it, this waits for the effects of all earlier
    // lines without a fixed sleep. Barrier pings count up from 1000001 and show in the
    // log as ordinary INPUT and OUTPUT records.
    testing::AssertionResult Sync(std::vector<std::string>* printed = nullptr);
    // Sync, and fail if anything was printed before the pong.
    testing::AssertionResult ExpectNothingPrinted();
    // Sends the line and returns everything printed up to a ping barrier; a failed
    // barrier is reported as a test failure.
    std::vector<std::string> Collect(std::string_view line);

    // The exit status once the child has ended: its exit code, or 128 + the signal
    // number when a signal ended it; nothing on time-out. Reaps the child.
    std::optional<int> WaitForExit(int timeout_ms = kExitTimeoutMs);
    // Sends "quit" and expects exit status 0.
    testing::AssertionResult Quit();

    pid_t              Pid() const { return pid_; }
    const std::string& Directory() const { return directory_; }
    std::string        LogPath() const;   // <directory>/tolvar-<pid>.log
    std::string        ReadLog() const;   // empty when there is no log file
    std::vector<LogRecord> LogRecords() const { return ParseLog(ReadLog()); }
    // Polls the log until a record of the kind matches, for records written by the
    // engine thread or after the last reply; the record, or nothing on time-out.
    std::optional<LogRecord> WaitForLogRecord(std::string_view kind, const TextMatch& text,
                                              int timeout_ms = kLineTimeoutMs) const;
    // Every line of standard output read so far.
    const std::vector<std::string>& Transcript() const { return transcript_; }

private:
    bool        FillBuffer(int timeout_ms);   // false on time-out or end of output
    std::string RecentOutput() const;         // the last lines, for failure messages
    void        Stop();

    pid_t                    pid_       = -1;
    bool                     reaped_    = false;
    int                      exit_status_ = -1;
    int                      input_fd_  = -1;
    int                      output_fd_ = -1;
    bool                     output_ended_ = false;
    bool                     log_blocked_  = false;
    std::string              buffer_;
    std::string              directory_;
    std::vector<std::string> transcript_;
    int                      next_sync_ping_ = 1000001;
};

// One step of a scenario: a line to send and the complete list of lines it must print,
// in order. An empty list means it must print nothing.
struct Exchange {
    std::string            send;
    std::vector<TextMatch> replies;
};
// Sends each line in turn, expects exactly its replies and then a ping barrier, so any
// extra output is caught at the step that printed it. Stops at the first mismatch.
testing::AssertionResult RunScenario(EngineProcess& engine, const std::vector<Exchange>& exchanges);

}  // namespace protocol
