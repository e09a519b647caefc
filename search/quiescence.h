// The capture search at the leaves of the main search, standing pat on the evaluation.
#pragma once
#include <cstdint>

struct SearchWorker;

// Fail-soft over the side to move's captures in search_position; 0 when the search
// was stopped (callers test search_status).
std::int32_t Quiesce(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply);

// The same for a caller that knows the side to move.
template <int Side>
std::int32_t QuiesceFor(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply);
