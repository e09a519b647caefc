// The engine's model of the game clock and the time allocated to each move.
#pragma once
#include <cstdint>

#include "frontend/platform.h"

struct EngineContext;

enum TimeControlKind : std::int32_t {
    TIME_DEPTH_ONLY   = 0,   // `sd`: no deadline
    TIME_PER_MOVE     = 1,   // `st` and the new-game default
    TIME_CLOCK        = 2,   // `level`: moves per period and increment
};

// Written by the command thread between moves and read by the engine thread when a
// move starts, so every field is a single relaxed word.
struct TimeControl {
    Relaxed<std::int32_t>  kind;
    Relaxed<std::int32_t>  depth_limit;
    Relaxed<std::int32_t>  seconds_per_move;
    Relaxed<std::int32_t>  moves_per_control;
    Relaxed<std::int32_t>  base_seconds;
    Relaxed<std::int32_t>  increment_seconds;
    Relaxed<std::uint32_t> move_start;
    Relaxed<std::uint32_t> deadline;
    Relaxed<std::int32_t>  remaining_ms;
    Relaxed<std::uint32_t> ponder_start;
    Relaxed<std::int32_t>  moves_to_control;
    Relaxed<std::int32_t>  estimated_moves;
    Relaxed<std::int32_t>  remaining_reported;
};

std::uint32_t ElapsedMilliseconds();
void          ClearTimeControl(TimeControl& time_control);
double        MoveTimeBase(const TimeControl& time_control, std::int32_t moves, int ponder_hit);
void          StartMove(TimeControl& time_control, int ponder_hit);
void          StopMove(TimeControl& time_control);
int           DeadlinePassed(const TimeControl& time_control);

void SetTimeControl(EngineContext& engine, std::int32_t moves, std::int32_t base_seconds,
                    std::int32_t increment_seconds);
void SetMaxTimePerMove(EngineContext& engine, std::int32_t seconds);
void SetDepth(EngineContext& engine, std::int32_t depth);
void SetRemainingTime(EngineContext& engine, std::int32_t milliseconds);
