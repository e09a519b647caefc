// Protocol output to standard output and the per-process diagnostic log.
#pragma once
#include <cstdarg>

// The detail flags of the log (the `LogFlags` setting): which search events get lines.
enum LogFlag : int {
    LOG_PC          = 1,
    LOG_SCORE       = 2,
    LOG_NEW_SCORE   = 4,
    LOG_CUTOFF      = 8,
    LOG_ROOT_MOVES  = 16,
};

enum LogKind : int {
    LOG_DEBUG        = 0,
    LOG_INFO         = 1,
    LOG_WARNING      = 2,
    LOG_ERROR        = 3,
    LOG_CONTINUATION = 4,   // no prefix, no time stamp
    LOG_INPUT        = 5,
    LOG_OUTPUT       = 6,
};

#if defined(__GNUC__)
#define TOLVAR_PRINTF(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define TOLVAR_PRINTF(format_index, first_arg)
#endif

// Writes to standard output, flushes it, and copies the text into the log as OUTPUT.
void PrintOutput(const char* format, ...) TOLVAR_PRINTF(1, 2);
// One log record; with a null format it only makes sure the log is open.
void LogMessage(int kind, const char* format, ...) TOLVAR_PRINTF(2, 3);
void WriteLog(int kind, const char* format, va_list arguments);
// For the command-line tools, whose standard output is their result: from now on no log
// file is opened and nothing is logged.
void DisableLogFile();
// Stops (and restarts) writing records to the log file, which stays open; a record says so.
void PauseLog(bool paused);
bool LogPaused();
// True once a write to standard output has failed (the front end is gone): the command
// loop then ends as at the end of input, and a search stops.
bool OutputFailed();
// Text for the console only (banner, help, board display, perf): written and flushed,
// never logged.
void PrintConsole(const char* format, ...) TOLVAR_PRINTF(1, 2);
