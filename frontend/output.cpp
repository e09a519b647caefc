/*
 * Formats printf-style text, writes it to standard output and keeps a log file named after the
 * process id. The log is opened by the first call that needs it, which also prints a line about it
 * on standard output. WriteRecord, OpenLog and WriteConsole take no lock themselves and rely on
 * the public functions holding OutputMutex. A lasting console failure sets a flag that
 * OutputFailed reads without that lock.
 */
#include "frontend/output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "frontend/platform.h"

namespace {

struct LogState {
    // True once opening was tried or ruled out, even if file is null, so a failed open is not
    // repeated.
    bool        opened = false;
    bool        paused = false;   // the front end turned the log off
    std::FILE*  file   = nullptr;
    std::string name;
};

LogState   Log;
// Both threads write; one lock keeps a record's prefix and text together, and keeps a
// protocol line and its OUTPUT record in the same order on both streams.
std::recursive_mutex OutputMutex;

// Indexed by LogKind, so the order must follow that enum; the empty entry keeps the place of
// LOG_CONTINUATION.
constexpr const char* KindWords[] = {"DEBUG", "INFO ", "WARNING", "ERROR", "", "INPUT", "OUTPUT"};

std::string FormatText(const char* format, va_list arguments) {
    char    small[512];
    va_list copy;
    // The measuring pass uses up its va_list, so it gets a copy and the original stays valid for a
    // second pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0) return std::string();
    // The length excludes the terminator: 511 characters fit the buffer, while 512 need the second
    // pass.
    if (std::size_t(length) < sizeof small) return std::string(small, std::size_t(length));
    std::string text(std::size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(std::size_t(length));
    return text;
}

std::string FormatText(const char* format, ...) TOLVAR_PRINTF(1, 2);
std::string FormatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatText(format, arguments);
    va_end(arguments);
    return text;
}

void WriteRecord(int kind, const std::string& text) {
    if (!Log.file || Log.paused) return;
    if (kind != LOG_CONTINUATION) {
        const std::time_t now = std::time(nullptr);
        std::tm           local{};
#if defined(_WIN32)
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%y-%m-%d %H.%M.%S", &local);
        // A kind outside the enum is labelled INFO instead of indexing past the table.
        const int index = kind >= LOG_DEBUG && kind <= LOG_OUTPUT ? kind : LOG_INFO;
        std::fprintf(Log.file, "%s %s : ", KindWords[index], stamp);
    }
    std::fwrite(text.data(), 1, text.size(), Log.file);
    std::fflush(Log.file);
}

void OpenLog() {
    Log.opened = true;
    Log.name   = FormatText("tolvar-%d.log", ProcessId());
    Log.file   = std::fopen(Log.name.c_str(), "w");
    WriteRecord(LOG_INFO, FormatText("Tolvar Logging initialized for pid %d\n", ProcessId()));
    // Only a log that exists is named: the user would look for it in vain otherwise.
    if (Log.file)
        std::printf("Logging initialized to %s\n", Log.name.c_str());
    else
        std::printf("Logging unavailable: no log file could be created\n");
    std::fflush(stdout);
}

// Set once a write to standard output has failed: nobody reads the engine any more.
std::atomic<bool> OutputLost{false};

void WriteConsole(const std::string& text) {
    // Cleared so that a value left by an earlier call is not taken for this write's error.
    errno              = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return;
    const int error = errno;
    std::clearerr(stdout);
    // An interrupted or refused-for-now write loses a line, not the reader.
    if (error == EINTR || error == EAGAIN || OutputLost.exchange(true)) return;
    // Reached at most once per process, because exchange returns the old flag and later failures
    // leave above. EINTR and EAGAIN are tested before it and so never set the flag.
    if (!Log.opened) OpenLog();
    WriteRecord(LOG_ERROR, FormatText("Standard output failed (%s): shutting down\n", std::strerror(error)));
}

}   // namespace

void WriteLog(int kind, const char* format, va_list arguments) {
    std::lock_guard lock(OutputMutex);
    if (!Log.opened) OpenLog();
    if (!format || !Log.file) return;
    WriteRecord(kind, FormatText(format, arguments));
}

void DisableLogFile() {
    std::lock_guard lock(OutputMutex);
    if (Log.file) std::fclose(Log.file);
    Log.file   = nullptr;
    Log.opened = true;
}

void PauseLog(bool paused) {
    std::lock_guard lock(OutputMutex);
    if (!Log.opened) OpenLog();
    // Written before the flag is set, as the other notice is written after it is cleared;
    // WriteRecord would drop either one while paused.
    if (paused) WriteRecord(LOG_INFO, "Log turned off\n");
    Log.paused = paused;
    if (!paused) WriteRecord(LOG_INFO, "Log turned on\n");
}

bool LogPaused() {
    std::lock_guard lock(OutputMutex);
    return Log.paused;
}

void LogMessage(int kind, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLog(kind, format, arguments);
    va_end(arguments);
}

void PrintOutput(const char* format, ...) {
    std::lock_guard lock(OutputMutex);
    va_list         arguments;
    va_start(arguments, format);
    const std::string text = FormatText(format, arguments);
    va_end(arguments);
    WriteConsole(text);
    // Opening waits until the console write is done, so the first protocol line goes out ahead of
    // the line OpenLog prints.
    if (!Log.opened) OpenLog();
    WriteRecord(LOG_OUTPUT, text);
}

void PrintConsole(const char* format, ...) {
    std::lock_guard lock(OutputMutex);
    va_list         arguments;
    va_start(arguments, format);
    WriteConsole(FormatText(format, arguments));
    va_end(arguments);
}

// A relaxed load is enough because the flag publishes no other data.
bool OutputFailed() { return OutputLost.load(std::memory_order_relaxed); }
