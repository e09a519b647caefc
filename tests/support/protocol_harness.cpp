/*
 * Runs the engine as a child process joined by two pipes, and turns what it prints and logs into
 * gtest results. Start forks the child; from then on the bytes read from it go into buffer_, from
 * which ReadLine cuts lines for the Expect methods and Sync, noting them in transcript_ for
 * failure messages. Sending goes through WriteAll, which adds to the same buffer_, so output that
 * it reads during a send is still there for the next ReadLine. Start has to come first, and
 * ExpectStartup must take the start-up lines before replies are compared. The log takes another
 * path: it is read from the file in the child's directory and split by ParseLog.
 */
#include "support/protocol_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

namespace protocol {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as "wait for ever". The cast truncates,
// so less than one whole millisecond counts as 0, which callers treat as expired.
int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Escapes quotes, backslashes and everything outside printable ASCII, so a stray carriage return
// shows up as \x0d. The loop variable is unsigned because a negative char would be widened by the
// %02x conversion to something like ffffff80. The count in a shortened text is that of the raw
// bytes, not of the escaped ones.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            // An escape takes four characters and the terminating NUL.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    // Long lines make unreadable failure messages; the length says enough.
    if (quoted.size() > 200) quoted = quoted.substr(0, 160) + "...(" + std::to_string(text.size()) + " chars)";
    return quoted + "\"";
}

// Checks the shape only, not the ranges: "99-99-99 99.99.99" passes too.
bool IsStamp(std::string_view s) {
    // yy-mm-dd HH.MM.SS
    static constexpr std::string_view layout = "dd-dd-dd dd.dd.dd";
    // The loop indexes s by positions of the layout, so the lengths must agree first.
    if (s.size() != layout.size()) return false;
    for (size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] == 'd' ? (s[i] < '0' || s[i] > '9') : s[i] != layout[i]) return false;
    }
    return true;
}

// Returns true once all bytes are written. The time-out applies to each poll, not to the whole
// write, so a long write may take longer as long as something keeps happening. Output read on the
// way is appended to read_buffer, and end of output is noted in read_ended.
bool WriteAll(int fd, std::string_view bytes, int read_fd, std::string& read_buffer, bool& read_ended) {
    // While writing, keep draining the child's output, so that a child blocked on a full
    // output pipe cannot stall a large write.
    size_t written = 0;
    while (written < bytes.size()) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {read_fd, POLLIN, 0}};
        // A pipe at its end reports POLLHUP on every poll, which would make this loop spin, so the
        // reading side is left out once it has ended.
        int count = read_ended ? 1 : 2;
        int ready = poll(fds, count, kLineTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // POLLHUP can come without POLLIN when the child has closed its output; only the read that
        // returns 0 then records the end.
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char chunk[4096];
            ssize_t n = read(read_fd, chunk, sizeof chunk);
            if (n > 0) read_buffer.append(chunk, static_cast<size_t>(n));
            else if (n == 0) read_ended = true;
        }
        // On the writing side these mean that nobody can read the bytes any more, so trying again
        // is pointless.
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        if (fds[0].revents & POLLOUT) {
            ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return false;
            }
            // A write may take only part of the bytes; the next round goes on from here.
            written += static_cast<size_t>(n);
        }
    }
    return true;
}

}  // namespace

bool TextMatch::Matches(std::string_view line) const {
    switch (kind) {
    case kExact: return line == text;
    // substr stops at the end of the line, so a line shorter than the prefix just compares
    // unequal.
    case kPrefix: return line.substr(0, text.size()) == text;
    // The expression is compiled on every call, and a malformed pattern throws std::regex_error
    // here, not where the TextMatch was made.
    case kRegex: return std::regex_match(line.begin(), line.end(), std::regex(text));
    }
    return false;
}

std::string TextMatch::Describe() const {
    switch (kind) {
    case kExact: return Quoted(text);
    case kPrefix: return "a line starting with " + Quoted(text);
    case kRegex: return "a line matching /" + text + "/";
    }
    return {};
}

TextMatch StartsWith(std::string prefix) { return TextMatch(TextMatch::kPrefix, std::move(prefix)); }
TextMatch MatchesRegex(std::string pattern) { return TextMatch(TextMatch::kRegex, std::move(pattern)); }

// Every line gives one record, empty lines included. A last line without a line feed counts as
// well, while a line feed at the very end adds no empty record.
std::vector<LogRecord> ParseLog(const std::string& contents) {
    // "INFO " carries its padding blank, so in the file two blanks stand between INFO and the
    // stamp. The padding is cut off again before the kind is stored.
    static constexpr std::string_view kinds[] = {"DEBUG", "INFO ", "WARNING", "ERROR", "INPUT", "OUTPUT"};
    std::vector<LogRecord> records;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string_view line(contents.data() + start, end - start);
        start = end + 1;

        LogRecord record;
        record.line = std::string(line);
        // Stands for lines without a record prefix; overwritten below when a prefix is found.
        record.text = record.line;
        for (std::string_view kind : kinds) {
            // "<kind> <stamp> : <text>"
            size_t stamp_at = kind.size() + 1;
            // 17 is the length of the stamp and 3 that of " : ". For "INPUT" the stamp starts at
            // 6, the separator at 23 and the text at 26, so a line needs at least 26 characters
            // and its text may be empty. This test must come first, as the substr calls after it
            // rely on the length.
            if (line.size() < stamp_at + 17 + 3 || line.substr(0, kind.size()) != kind ||
                line[kind.size()] != ' ')
                continue;
            if (!IsStamp(line.substr(stamp_at, 17)) || line.substr(stamp_at + 17, 3) != " : ") continue;
            // Keeps everything up to the last character that is not a blank, so "INFO " becomes
            // "INFO".
            record.kind  = std::string(kind.substr(0, kind.find_last_not_of(' ') + 1));
            record.stamp = std::string(line.substr(stamp_at, 17));
            record.text  = std::string(line.substr(stamp_at + 20));
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// The result points into the vector passed in, so that vector must outlive it and stay unchanged;
// a temporary will not do.
const LogRecord* FindLogRecord(const std::vector<LogRecord>& records, std::string_view kind,
                               const TextMatch& text) {
    for (const LogRecord& record : records) {
        if ((kind.empty() || record.kind == kind) && text.Matches(record.text)) return &record;
    }
    return nullptr;
}

// Returns copies, so the result does not depend on the records passed in. Continuation records
// have an empty kind and therefore do not end the range.
std::vector<LogRecord> RecordsAfterInput(const std::vector<LogRecord>& records,
                                         std::string_view input_text, int occurrence) {
    std::vector<LogRecord> found;
    size_t i = 0;
    for (; i < records.size(); ++i) {
        // The countdown comes last in the condition so that only matching records use it up. With
        // occurrence 1 the first match sees 1 and goes on, and the second sees 0 and stops.
        if (records[i].kind == "INPUT" && records[i].text == input_text && occurrence-- == 0) break;
    }
    // Steps over the INPUT record itself. If none was found, i is already at the size and this
    // moves it past the end, so nothing is copied.
    for (++i; i < records.size() && records[i].kind != "INPUT"; ++i) found.push_back(records[i]);
    return found;
}

// The blank is there even without an argument: "quit" becomes "quit ", while "ping 1" stays as it
// is.
std::string InputRecordText(std::string_view line) {
    std::string text(line);
    if (text.find(' ') == std::string::npos) text += ' ';
    return text;
}

// The child has to be gone before its directory is removed, or it could still create files there.
// The error_code form is used so that a file system error does not throw out of a destructor.
EngineProcess::~EngineProcess() {
    Stop();
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

void EngineProcess::Stop() {
    if (input_fd_ >= 0) close(input_fd_);
    input_fd_ = -1;
    // After reaping, the system may give the process id to another process, so a reaped child must
    // not be signalled again.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        int status = 0;
        // Waits without a time limit, which SIGKILL makes acceptable; a signal arriving in the
        // test process only restarts the wait.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_ = -1;
}

// Starts one child per object: pid_ keeps its value after the child has ended, so a second call is
// refused. Success means only that the fork worked. If the program cannot be executed, that shows
// later as a missing banner and exit status 127.
testing::AssertionResult EngineProcess::Start(const LaunchOptions& options) {
    if (pid_ > 0) return testing::AssertionFailure() << "the engine was already started";
    // A write to an engine that has gone must fail with an error, not end the tests.
    signal(SIGPIPE, SIG_IGN);

    std::string pattern = (std::filesystem::temp_directory_path() / "tolvar-protocol-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        return testing::AssertionFailure() << "mkdtemp failed: " << std::strerror(errno);
    // Stored at once, so the destructor removes the directory even if a later step here fails.
    directory_ = pattern;

    if (options.copy_hash_codes) {
        std::error_code error;
        std::filesystem::copy_file(TOLVAR_HASHCODES, directory_ + "/hashcodes.bin", error);
        if (error)
            return testing::AssertionFailure() << "cannot copy " << TOLVAR_HASHCODES << ": " << error.message();
    }
    // Files are placed in list order and missing parents are not created, so "books/" must come
    // before "books/a.bin".
    for (const FileToPlace& file : options.files) {
        if (file.fifo) {
            if (mkfifo((directory_ + "/" + file.name).c_str(), 0600) != 0)
                return testing::AssertionFailure() << "cannot make the FIFO " << file.name;
            continue;
        }
        if (!file.name.empty() && file.name.back() == '/') {
            std::error_code error;
            std::filesystem::create_directory(directory_ + "/" + file.name, error);
            if (error) return testing::AssertionFailure() << "cannot make " << file.name;
            continue;
        }
        std::ofstream out(directory_ + "/" + file.name, std::ios::binary);
        out.write(file.contents.data(), static_cast<std::streamsize>(file.contents.size()));
        if (!out) return testing::AssertionFailure() << "cannot write " << file.name;
    }

    // Each pair is {read end, write end}. O_CLOEXEC closes all four in the child at exec, while
    // the copies made by dup2 do not inherit the flag. Otherwise the engine would hold the write
    // end of its own input and never see it end.
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return testing::AssertionFailure() << "pipe failed";
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return testing::AssertionFailure() << "pipe failed";
    }

    // Everything the child needs is built before fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<std::string> argument_texts;
    argument_texts.push_back(options.binary);
    argument_texts.insert(argument_texts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    // These pointers lead into argument_texts, so it must be complete before this loop and must
    // not change until exec.
    for (std::string& text : argument_texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const char* directory = directory_.c_str();

    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        return testing::AssertionFailure() << "fork failed: " << std::strerror(errno);
    }
    const bool block_log_file = options.block_log_file;
    log_blocked_              = block_log_file;
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the setting made above for the tests is
        // undone for the engine.
        signal(SIGPIPE, SIG_DFL);
        // _exit skips the exit handlers and stdio buffers copied from the test process. Status 126
        // marks a failed preparation and 127 a failed exec; WaitForExit reports either.
        if (chdir(directory) != 0) _exit(126);
        if (block_log_file) {
            // exec keeps the process id, so this is the name the engine will open.
            char  name[32] = "tolvar-";
            char* end      = name + 7;
            char  digits[16];
            int   count = 0;
            // The digits come out last first: 4217 is stored as 7, 1, 2, 4, and the next loop
            // copies them backwards. Done by hand because snprintf is not async-signal-safe.
            for (pid_t n = getpid(); n > 0; n /= 10) digits[count++] = char('0' + n % 10);
            while (count > 0) *end++ = digits[--count];
            for (const char* suffix = ".log"; *suffix;) *end++ = *suffix++;
            *end = '\0';
            if (mkdir(name, 0700) != 0) _exit(126);
        }
        if (dup2(to_child[0], STDIN_FILENO) < 0 || dup2(from_child[1], STDOUT_FILENO) < 0) _exit(126);
        // execv does not search PATH, and the directory has already changed, so a relative binary
        // path would be looked up in the new directory.
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop the child's ends. While it held the write end of the output pipe, end
    // of output would never be seen.
    close(to_child[0]);
    close(from_child[1]);
    pid_       = pid;
    input_fd_  = to_child[1];
    output_fd_ = from_child[0];
    return testing::AssertionSuccess();
}

// The second and third banner lines only have to be non-empty. The process id in the logging line
// can be checked because exec keeps the one that fork returned.
testing::AssertionResult EngineProcess::ExpectStartup() {
    if (auto result = ExpectLine(kBannerFirstLine); !result) return result << " (first banner line)";
    for (int i = 2; i <= 3; ++i) {
        auto line = ReadLine();
        if (!line) return testing::AssertionFailure() << "banner line " << i << " missing";
        if (line->empty()) return testing::AssertionFailure() << "banner line " << i << " is empty";
    }
    if (log_blocked_) return ExpectLine("Logging unavailable: no log file could be created");
    return ExpectLine("Logging initialized to tolvar-" + std::to_string(pid_) + ".log");
}

testing::AssertionResult EngineProcess::StartReady(const LaunchOptions& options) {
    if (auto result = Start(options); !result) return result;
    return ExpectStartup();
}

// The line feed is joined on first, so that line and terminator go out in one SendRaw call.
testing::AssertionResult EngineProcess::Send(std::string_view line) {
    std::string bytes(line);
    bytes += '\n';
    return SendRaw(bytes);
}

testing::AssertionResult EngineProcess::SendRaw(std::string_view bytes) {
    if (input_fd_ < 0) return testing::AssertionFailure() << "standard input is closed";
    if (!WriteAll(input_fd_, bytes, output_fd_, buffer_, output_ended_))
        return testing::AssertionFailure() << "cannot write " << Quoted(bytes) << " to the engine: "
                                           << std::strerror(errno);
    return testing::AssertionSuccess();
}

void EngineProcess::CloseInput() {
    if (input_fd_ >= 0) close(input_fd_);
    input_fd_ = -1;
}

// Setting output_ended_ keeps FillBuffer and WriteAll away from the closed descriptor. Lines
// already in buffer_ can still be read.
void EngineProcess::CloseOutput() {
    if (output_fd_ >= 0) close(output_fd_);
    output_fd_    = -1;
    output_ended_ = true;
}

// Makes one poll and at most one read. True means "look at buffer_ again", not that a whole line
// is there; after an interrupted read nothing was added. An interrupted poll gives false without
// setting output_ended_, so callers must check that flag and their deadline to tell the cases
// apart.
bool EngineProcess::FillBuffer(int timeout_ms) {
    if (output_ended_ || output_fd_ < 0) return false;
    pollfd fd = {output_fd_, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t n = read(output_fd_, chunk, sizeof chunk);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        output_ended_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

// Looks in buffer_ before waiting, so a line already received is returned even with a time-out of
// 0. The deadline covers the whole line, however many pieces it arrives in. On time-out an
// unfinished piece stays in buffer_ for the next call.
std::optional<std::string> EngineProcess::ReadLine(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            transcript_.push_back(line);
            return line;
        }
        if (!FillBuffer(MillisecondsLeft(deadline))) {
            if (output_ended_ && !buffer_.empty()) {
                std::string line;
                line.swap(buffer_);
                transcript_.push_back(line);
                return line;
            }
            // Otherwise the poll ended early with time left, and the loop waits again.
            if (output_ended_ || MillisecondsLeft(deadline) == 0) return std::nullopt;
        }
    }
}

std::string EngineProcess::RecentOutput() const {
    std::ostringstream out;
    out << "\n  last output lines:";
    // Shows at most eight lines: with 11 in the transcript it starts at index 3. A line that has
    // just failed to match is among them, since ReadLine has already added it.
    size_t first = transcript_.size() > 8 ? transcript_.size() - 8 : 0;
    if (first == transcript_.size()) out << " (none)";
    for (size_t i = first; i < transcript_.size(); ++i) out << "\n    " << Quoted(transcript_[i]);
    return out.str();
}

// The line is used up even when it does not match, so the next call compares the one after it.
testing::AssertionResult EngineProcess::ExpectLine(const TextMatch& expected, int timeout_ms) {
    auto line = ReadLine(timeout_ms);
    if (!line) {
        std::string why = output_ended_ ? "output ended" : "nothing came within " + std::to_string(timeout_ms) + " ms";
        return testing::AssertionFailure() << "expected " << expected.Describe() << " but " << why << RecentOutput();
    }
    if (!expected.Matches(*line))
        return testing::AssertionFailure() << "expected " << expected.Describe() << " but got "
                                           << Quoted(*line) << RecentOutput();
    return testing::AssertionSuccess();
}

// The time-out applies to each line, so three lines may take up to three times as long. An empty
// list succeeds without reading.
testing::AssertionResult EngineProcess::ExpectLines(const std::vector<TextMatch>& expected, int timeout_ms) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (auto result = ExpectLine(expected[i], timeout_ms); !result) return result << "\n  (line " << i + 1 << " of " << expected.size() << ")";
    }
    return testing::AssertionSuccess();
}

// Output left unread from earlier counts too and fails the check at once. Whatever is found stays
// in buffer_, so a later ReadLine still returns it.
testing::AssertionResult EngineProcess::ExpectNoOutputFor(int milliseconds) {
    auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (buffer_.empty() && MillisecondsLeft(deadline) > 0 && FillBuffer(MillisecondsLeft(deadline))) {
    }
    if (!buffer_.empty())
        return testing::AssertionFailure() << "expected no output but got " << Quoted(buffer_) << RecentOutput();
    return testing::AssertionSuccess();
}

testing::AssertionResult EngineProcess::ExpectEndOfOutput(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (buffer_.empty() && !output_ended_ && MillisecondsLeft(deadline) > 0) FillBuffer(MillisecondsLeft(deadline));
    // Unread output is checked before the end flag, so text followed by a proper end still fails.
    if (!buffer_.empty())
        return testing::AssertionFailure() << "expected end of output but got " << Quoted(buffer_) << RecentOutput();
    if (!output_ended_)
        return testing::AssertionFailure() << "output still open after " << timeout_ms << " ms";
    return testing::AssertionSuccess();
}

// Lines left unread from before the call are gathered too. With printed null they are dropped here
// but remain in the transcript. A late pong from an earlier failed barrier has another number, so
// it counts as an ordinary line and does not end this one.
testing::AssertionResult EngineProcess::Sync(std::vector<std::string>* printed) {
    // Built before the increment in the next statement, so that ping and pong carry the same
    // number.
    const std::string pong = "pong " + std::to_string(next_sync_ping_);
    if (auto sent = Send("ping " + std::to_string(next_sync_ping_++)); !sent) return sent;
    // One deadline for everything up to the pong, not a new one for each line.
    auto deadline = Clock::now() + std::chrono::milliseconds(kLineTimeoutMs);
    for (;;) {
        auto line = ReadLine(MillisecondsLeft(deadline));
        if (!line)
            return testing::AssertionFailure() << "no \"" << pong << "\" for the ping barrier" << RecentOutput();
        if (*line == pong) return testing::AssertionSuccess();
        if (printed != nullptr) printed->push_back(*line);
    }
}

testing::AssertionResult EngineProcess::ExpectNothingPrinted() {
    std::vector<std::string> printed;
    if (auto result = Sync(&printed); !result) return result;
    if (!printed.empty()) {
        auto failure = testing::AssertionFailure() << "expected no output but got:";
        for (const std::string& line : printed) failure << "\n    " << Quoted(line);
        return failure;
    }
    return testing::AssertionSuccess();
}

// The result may also hold lines that were still unread before this call. After a failure it holds
// what had been gathered by then, and the test goes on.
std::vector<std::string> EngineProcess::Collect(std::string_view line) {
    std::vector<std::string> printed;
    if (auto sent = Send(line); !sent) {
        ADD_FAILURE() << sent.message();
        return printed;
    }
    if (auto result = Sync(&printed); !result) ADD_FAILURE() << "after " << Quoted(line) << ": " << result.message();
    return printed;
}

// Once the child is reaped, further calls return the stored status at once. Output drained while
// waiting goes into buffer_ and can be read afterwards. When the output has ended, FillBuffer
// returns immediately, and the short sleep keeps the loop from spinning.
std::optional<int> EngineProcess::WaitForExit(int timeout_ms) {
    if (pid_ <= 0) return std::nullopt;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!reaped_) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_      = true;
            // A child ended by SIGKILL, signal 9, gives 137.
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        // Checked after waitpid, so even a time-out of 0 looks at the child once.
        if (MillisecondsLeft(deadline) == 0) return std::nullopt;
        // Keep the output pipe drained, so that a child writing at exit cannot block.
        if (!FillBuffer(5)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return exit_status_;
}

// Does not look at the output: anything printed after quit stays for ReadLine or
// ExpectEndOfOutput. An end by signal fails here too, as its status is at least 129.
testing::AssertionResult EngineProcess::Quit() {
    if (auto sent = Send("quit"); !sent) return sent;
    auto status = WaitForExit();
    if (!status) return testing::AssertionFailure() << "the engine did not exit within " << kExitTimeoutMs << " ms after quit";
    if (*status != 0) return testing::AssertionFailure() << "exit status " << *status << " after quit";
    return testing::AssertionSuccess();
}

std::string EngineProcess::LogPath() const {
    return directory_ + "/tolvar-" + std::to_string(pid_) + ".log";
}

// If the file cannot be opened, the iterators are equal from the start and the string is empty.
std::string EngineProcess::ReadLog() const {
    std::ifstream in(LogPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads and parses the whole file again every 10 ms. It searches before checking the deadline, so
// there is at least one look, and it returns a copy because the records live only for one round.
std::optional<LogRecord> EngineProcess::WaitForLogRecord(std::string_view kind, const TextMatch& text,
                                                         int timeout_ms) const {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto records = LogRecords();
        if (const LogRecord* record = FindLogRecord(records, kind, text)) return *record;
        if (MillisecondsLeft(deadline) == 0) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A line that ends the engine, such as "quit", cannot be a step, because no pong would follow it;
// use Quit for that.
testing::AssertionResult RunScenario(EngineProcess& engine, const std::vector<Exchange>& exchanges) {
    for (size_t step = 0; step < exchanges.size(); ++step) {
        const Exchange& exchange = exchanges[step];
        auto context = [&] { return "\n  at step " + std::to_string(step + 1) + ", after sending " + Quoted(exchange.send); };
        if (auto sent = engine.Send(exchange.send); !sent) return sent << context();
        if (auto replies = engine.ExpectLines(exchange.replies); !replies) return replies << context();
        std::vector<std::string> extra;
        // Runs after the expected replies are taken, so whatever it gathers is surplus.
        if (auto synced = engine.Sync(&extra); !synced) return synced << context();
        if (!extra.empty()) {
            auto failure = testing::AssertionFailure() << "unexpected further output:";
            for (const std::string& line : extra) failure << "\n    " << Quoted(line);
            return failure << context();
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace protocol
