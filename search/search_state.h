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

// The score, from its side to move's view, of a position reached at `ply` whose clock has
// come to the fifty-move count: a checkmate given with that move stands, anything else is
// a draw. `scratch` is a move list that nothing uses at the moment.
inline std::int32_t FiftyMoveScore(const Position& position, int ply, MoveList& scratch) {
    return position.in_check && GenerateLegalMoves(position, scratch) == 0 ? ply - MateScore : 0;
}

// search_status: set by the driver when a search starts, changed by the poll.
enum SearchStatus : std::int32_t {
    SEARCH_RUNNING      = 0,   // searching for the engine's move (or analysing)
    SEARCH_PONDERING    = 1,
    SEARCH_ABANDONED    = 2,   // pondering, and the opponent played another move
    SEARCH_OUT_OF_TIME  = 3,   // stop and play the best move so far
    SEARCH_STOPPED      = 4,   // stop without playing
};

struct KillerSlot {
    Move         move;
    std::int32_t count;   // cutoffs since the move entered the slot; 0 or less is free
};
