// perft and perf: counting and timing the move machinery on a position.
#pragma once
#include <cstdint>

#include "rules/position.h"

std::uint64_t CountPerftNodes(Position& position, int depth, int requested_depth, int evaluate,
                              int phase);
// Both count on the position they are given, which they leave as they found it.
void          RunPerft(Position& position, const char* argument);
void          RunPerf(Position& position);
