// The null-move step of every main-search node: the side to move passes, and the
// opponent's best reply is searched two plies shallower than usual.
#pragma once
#include <cstdint>

struct SearchWorker;

constexpr int NullMoveReduction = 180;   // the pass itself and two plies

// The score for the side that passed, or alpha unchanged when passing is not allowed.
// search_position is the same before and after.
template <int Side>
std::int32_t NullMoveSearch(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply,
                            int depth);
