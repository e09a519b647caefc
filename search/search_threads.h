// The helper threads of the parallel search. They are made when the thread count is set
// and wait between searches; during a search each one runs the same iterative deepening
// on the main search's root in a worker of its own, sharing only the transposition table
// with the others. Only the main search thread hears the front end, reports and ends
// the search.
#pragma once
#include <cstddef>
#include <cstdint>

struct SearchJob;
struct SearchWorker;

constexpr int MaxSearchThreads = 256;

int SearchThreadCount();   // the main search thread and its helpers, 1 without helpers
// Ends the helpers and makes count - 1 new ones (count clamped to 1..MaxSearchThreads).
// Only while no search runs. Returns the count in force: fewer when a helper's record
// or thread cannot be made.
int SetSearchThreadCount(int count);
// The memory the helpers' records of `count` search threads take.
std::size_t SearchThreadBytes(int count);

// Chooses how the table is used in the search `main` is about to run, and wakes the
// helpers on its root, each with a copy of its repetition table. Nothing is woken
// without helpers or in the fixed-depth benchmark, whose count must not vary.
void StartHelperSearch(SearchWorker& main, const SearchJob& job);
// Stops the helpers and waits until every one of them is idle; adds their table counts
// to the table's.
void StopHelperSearch();
// Depths a helper leaves out, so that the helpers spread over neighbouring depths.
bool HelperSkipsDepth(int helper, int depth);
// Nodes the helpers have searched in this search, as far as they have told.
std::uint64_t HelperNodeCount();
// The helpers' nodes of the last search, also after it ended.
std::uint64_t LastHelperNodeCount();
