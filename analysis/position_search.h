// Searching positions from the command line (`tolvar annotate`, `tolvar epd`): the
// engine's own search, table and evaluation on the calling thread, without the engine
// thread, the book or the log, and with nothing played or announced.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_state.h"

struct EngineContext;

struct SearchLimits {
    std::int32_t depth       = 0;   // plies; 0 for none
    std::int32_t movetime_ms = 0;   // 0 for none
    std::int32_t threads     = 1;
};

struct SearchReport {
    Move          best  = NoMove;   // none when the position was not searched
    std::int32_t  score = 0;   // centipawns from the side to move's view, mates as in the search
    std::int32_t  depth = 0;   // of the last finished iteration
    Move          line[MaxPly + 1] = {};
    std::int32_t  line_length      = 0;
    std::uint64_t nodes            = 0;
    double        seconds          = 0;
    // The game is over in this position (GameResult: mate, stalemate or a draw by rule)
    // and `score` says so; RESULT_CONTINUE when it was searched.
    std::int32_t ended = 1;
    // A search for two lines: the runner-up's first move and score, of the same depth as
    // `score`; NoMove when only one line was asked for or the position has one move.
    Move         second       = NoMove;
    std::int32_t second_score = 0;
};

// What one search of a position looks for beside its limits.
struct SearchScope {
    std::int32_t lines = 1;        // 1 or 2: the best move, or the best two
    Move         only  = NoMove;   // a legal move searched alone; NoMove: every move
};

// Makes the engine object ready for searches on this thread; returns it.
EngineContext& StartCommandLineEngine(const SearchLimits& limits);
void           StopCommandLineEngine(EngineContext& engine);

// A new game from `start` (its hash is recomputed): the table and repetitions cleared.
// 0 when the position cannot be set up.
int StartAnalysisGame(EngineContext& engine, const Position& start);
// Plays a legal move of the game's position into the game.
void PlayAnalysisMove(EngineContext& engine, Move move);
// Searches the game's position within the limits.
SearchReport SearchGamePosition(EngineContext& engine, const SearchLimits& limits,
                                const SearchScope& scope = {});
