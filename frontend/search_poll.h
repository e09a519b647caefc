// How a running search hears the command queue and the clock: every PollInterval
// nodes it takes one command, acts on it and checks the deadline.
#pragma once
#include <cstdint>

struct GameState;
struct Command;

constexpr std::int32_t PollInterval = 10000;   // the poll acts on every 10,001st node

// 1 when the search must stop now. Out of line: runs once per interval.
int PollSearchNow(GameState& game);

// Called at every node of the main search and of the quiescence search, so that the
// interval stays short in time whatever the mix of nodes.
// The counter is GameState::poll_counter, passed in so that this header needs only the
// declaration of GameState.
inline int PollSearch(GameState& game, std::int32_t& poll_counter) {
    if (poll_counter++ < PollInterval) return 0;
    return PollSearchNow(game);
}

// Acts on a command taken off the queue during a search and frees it: 1 when it stops
// the search.
int HandleSearchCommand(GameState& game, Command* command);

// The deadline test of a normal search; sets the stop status when the time is up.
int SearchTimedOut(GameState& game);
