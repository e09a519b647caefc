// The settings read at start-up: transposition-table size, search threads and log flags.
#pragma once
#include "frontend/startup.h"

enum LogFlag : int {
    LOG_PC          = 1,
    LOG_SCORE       = 2,
    LOG_NEW_SCORE   = 4,
    LOG_CUTOFF      = 8,
    LOG_ROOT_MOVES  = 16,
};

enum CommandKind : int { OPTION_SIZE = 1, OPTION_FLAG_SET = 2, OPTION_THREADS = 3 };

EngineOptions ReadConfiguration(int argc, char** argv);
void          ApplyIniLine(const char* line, EngineOptions& options);
void          SetOption(EngineOptions& options, int kind, const char* value);
