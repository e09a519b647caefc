// Life cycle of the single engine object: start-up, new-game reset and shutdown.
#pragma once
#include <cstdint>

struct EngineContext;
struct GameState;
struct Position;

struct EngineOptions {
    std::int32_t hash_entries;   // transposition-table entries
    std::int32_t log_flags;
    std::int32_t threads;        // search threads; 0 is taken as 1
};

extern EngineContext Engine;   // the one engine object of the process

int            RunProgram(int argc, char** argv);   // the whole life cycle; exit status 0
EngineContext& StartEngine(const EngineOptions& options);
// A new game: the start position, an empty table, the settings a game starts with.
void           ResetGame(EngineContext& engine, GameState& game);
// The same, keeping the game's settings (depth limit, thinking, analysis, clock).
void           ResetGameRecord(EngineContext& engine, GameState& game);
// A new game from a set-up position: 1 installed, 0 refused (the game unchanged).
int            SetGamePosition(GameState& game, const Position& position);
void           ShutdownEngine(EngineContext& engine);
