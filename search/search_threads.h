// The helper threads of the parallel search. They are made when the thread count is set
// and wait between searches; during a search each one searches the main search's root
// in a record of its own (position, search state, killers, line, counters and a copy of
// the repetition record), sharing only the transposition table with the others. Only
// the main search thread polls the queue and the clock, prints and chooses the move.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/engine.h"
#include "search/hash_table.h"
#include "search/repetition_table.h"

constexpr int MaxSearchThreads = 256;

int SearchThreadCount();   // the main search thread and its helpers, 1 without helpers
// Ends the helpers and makes count - 1 new ones (count clamped to 1..MaxSearchThreads).
// Only while no search runs. Returns the count in force: fewer when a helper's record
// or thread cannot be made.
int SetSearchThreadCount(int count);
// The memory the helpers' records of `count` search threads take.
std::size_t SearchThreadBytes(int count);

// Wakes the helpers on the root the main search has just prepared in `main`. Nothing
// happens without helpers or in the fixed-depth benchmark, whose count must not vary.
void StartHelperSearch(GameState& main);
// Stops the helpers and waits until every one of them is idle; adds their table counts
// to the table's.
void StopHelperSearch();
// Nodes the helpers have searched in this search, as far as they have told.
std::uint64_t HelperNodeCount();
// The helpers' nodes of the last search, also after it ended.
std::uint64_t LastHelperNodeCount();

// A helper's poll: publishes its node count, and sets its stop status and returns 1 once
// the main search has ended.
int PollHelperSearch(GameState& helper);

inline RepetitionTable& SearchRepetitions(GameState& game) {
    return game.repetitions ? *game.repetitions : Repetitions;
}
inline HashStatistics& SearchHashStatistics(GameState& game) {
    return game.thread_index != 0 ? game.hash_statistics : TranspositionTable.statistics;
}
