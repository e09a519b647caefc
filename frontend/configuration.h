// The settings read at start-up: transposition-table size, search threads and log flags.
#pragma once
#include "frontend/output.h"
#include "frontend/startup.h"

enum CommandKind : int { OPTION_SIZE = 1, OPTION_FLAG_SET = 2, OPTION_THREADS = 3 };

EngineOptions ReadConfiguration(int argc, char** argv);
void          ApplyIniLine(const char* line, EngineOptions& options);
void          SetOption(EngineOptions& options, int kind, const char* value);
