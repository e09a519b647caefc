// An engine object for tests that play through the game record, and access to the
// process's log file for tests that check log lines.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "frontend/engine.h"

// Attack tables, hash keys and the repetition table, made once per process.
void PrepareGameTables();

// A zeroed engine object on the heap (it is several megabytes) with the tables ready
// and a fresh game; its thread is never started.
std::unique_ptr<EngineContext> MakeTestEngine();

// Size of the log file so far; opens the log when nothing has been logged yet.
std::size_t LogFileSize();
// Everything logged from `offset` on.
std::string LogTextFrom(std::size_t offset);
