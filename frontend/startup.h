// Life cycle of the single engine object: start-up, new-game reset and shutdown.
#pragma once
#include <cstdint>

struct EngineContext;
struct GameState;

struct EngineOptions {
    std::int32_t hash_entries;   // transposition-table entries
    std::int32_t log_flags;
};

extern EngineContext Engine;   // the one engine object of the process

int            RunProgram(int argc, char** argv);   // the whole life cycle; exit status 0
EngineContext& StartEngine(const EngineOptions& options);
void           ResetGame(EngineContext& engine, GameState& game);
void           ShutdownEngine(EngineContext& engine);
