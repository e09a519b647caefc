// Score conventions and the per-search limits shared by every search unit.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"

// Scores are centipawns from the side to move's view. Being mated at ply p scores
// p - MateScore; anything beyond MateBand is a mate score.
constexpr std::int32_t MateScore = 900'000'000;
constexpr std::int32_t MateBand  = 899'999'000;
constexpr std::int32_t Infinity  = 1'000'000'000;
constexpr bool         IsMateScore(std::int32_t score) { return score > MateBand || score < -MateBand; }
static_assert(!IsMateScore(899'999'000) && IsMateScore(899'999'001));

constexpr int MaxPly         = 64;    // plies a search can reach
constexpr int RootListLength = 323;   // moves kept per ply
constexpr int OnePly         = 60;    // search depth is counted in sixtieths of a ply

struct KillerSlot {
    Move         move;
    std::int32_t count;   // cutoffs since the move entered the slot; 0 or less is free
};
