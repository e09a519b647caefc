// Making and unmaking moves with every derived field kept up to date incrementally.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"

struct UndoRecord {   // what unmaking cannot recompute; owned by the caller
    std::uint64_t hash;
    std::int32_t  halfmove_clock;
    std::int32_t  castling[2];
    std::int8_t   ep_square;
    std::int32_t  ep_victim_index;
    std::int8_t   captured;
    std::int32_t  captured_index;
    std::int32_t  in_check;
    std::int32_t  last_move_real;
    std::int32_t  piece_square_sum[2];
    std::uint64_t pawn_bits[2];
    std::uint64_t bishop_bits[2];
};

// 1 made, 0 refused by validation (position unchanged). With validate set the word at
// `move` is replaced by the validated word, which carries the gives-check bit.
int  MakeMove(Position& position, UndoRecord& undo, Move* move, int validate);
void UnmakeMove(Position& position, const UndoRecord& undo, Move move);
