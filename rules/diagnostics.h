// perft and perf: counting and timing the move machinery on the game position.
#pragma once
#include <cstdint>

#include "rules/position.h"

struct GameState;

std::uint64_t CountPerftNodes(Position& position, int depth, int requested_depth, int evaluate,
                              int phase);
void          RunPerft(GameState& game, const char* argument);
void          RunPerf(GameState& game);
