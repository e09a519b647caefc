// How the main search hears the command queue and the clock: every PollInterval nodes
// its control takes one command, acts on it and checks the deadline.
#pragma once
#include <cstdint>

#include "search/search_worker.h"

struct GameState;
struct Command;

// The main search's control for `game`: the poll and deadline below, and the thinking
// lines of the protocol in force.
SearchControl MainSearchControl(GameState& game);

// Acts on a command taken off the queue during a search and frees it: 1 when it stops
// the search.
int HandleSearchCommand(GameState& game, Command* command);

// The deadline test of a normal search; sets the stop status when the time is up.
int SearchTimedOut(GameState& game);
