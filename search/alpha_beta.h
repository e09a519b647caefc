// The main search: principal-variation alpha-beta with the transposition table, the
// null move, check and mate-threat extensions, killer ordering and draw detection.
#pragma once
#include <cstdint>

struct SearchWorker;

// The value of search_position for its side to move, with `depth` in sixtieths of a ply
// and `ply` the distance from the root; 0 when the search was stopped (callers test
// search_status). search_position is the same before and after.
std::int32_t AlphaBeta(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply, int depth);

template <int Side>
std::int32_t AlphaBetaFor(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply,
                          int depth);
