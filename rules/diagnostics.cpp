/*
 * Perft and perf as empty entry points: nothing runs, the count is 0.
 */
#include "rules/diagnostics.h"

std::uint64_t CountPerftNodes(Position&, int, int, int, int) { return 0; }
void RunPerft(GameState&, const char*) {}
void RunPerf(GameState&) {}
