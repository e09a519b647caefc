/*
 * Sets up engine objects for tests and reads back the process's log. A test takes the log size
 * before an action and passes it as the offset afterwards, which yields only the text added since.
 */
#include "support/engine_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "frontend/output.h"
#include "frontend/platform.h"
#include "frontend/startup.h"
#include "rules/repetition_table.h"
#include "support/test_positions.h"

namespace {

std::string LogFileName() {
    char name[64];
    // The process id keeps test processes running side by side apart.
    std::snprintf(name, sizeof name, "tolvar-%d.log", ProcessId());
    return name;
}

}   // namespace

void PrepareGameTables() {
    // The static initializer runs on the first call only, so later calls cost nothing.
    static const bool ready = [] {
        PrepareEngineTables();
        CreateRepetitionTable();
        return true;
    }();
    (void)ready;
}

std::unique_ptr<EngineContext> MakeTestEngine() {
    PrepareGameTables();
    auto engine = std::make_unique<EngineContext>();
    ResetGame(*engine, engine->game);
    return engine;
}

std::size_t LogFileSize() {
    LogMessage(LOG_INFO, nullptr);
    std::ifstream file(LogFileName(), std::ios::binary | std::ios::ate);
    return file ? std::size_t(file.tellg()) : 0;
}

std::string LogTextFrom(std::size_t offset) {
    std::ifstream file(LogFileName(), std::ios::binary);
    if (!file) return std::string();
    file.seekg(std::streamoff(offset));
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
