// Move ordering for the main search: killer moves, captures by victim and attacker
// kind, promotions; and the two killer slots of a ply that learn from cutoffs.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_state.h"

// Ordering scores; a move scoring 0 is left unsorted behind the scored ones.
constexpr std::int32_t KillerScore         = 1000;    // plus the slot's count
constexpr std::int32_t WinningCaptureScore = 10000;   // plus victim kind minus attacker kind
constexpr std::int32_t EvenCaptureScore    = 900;
constexpr std::int32_t LosingCaptureScore  = 800;     // plus victim kind minus attacker kind
constexpr std::int32_t PromotionScore      = 10000;   // plus the promoted kind

// The ordering score of one move against the position before it: a killer match (the
// gives-check bit ignored) scores KillerScore plus its slot's count, slot 0 first;
// anything else scores by capture and promotion. `killers` points at the ply's two slots.
std::int32_t MoveOrderingScore(Move move, const KillerSlot* killers, const Position& position);

// Reorders `moves[0..count)` in place, best first, scored against `position` (the node's
// position, before any of the moves). `killers` points at the two slots of the node's ply.
void OrderMoves(Move* moves, int count, KillerSlot* killers, const Position& position);

// Records a cutoff by `move` in the two slots at `killers`. `position` is the node's
// position with the move already unmade. Promotions and winning captures are not kept.
void UpdateKillers(Move move, KillerSlot* killers, const Position& position);
