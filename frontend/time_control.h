// The engine's model of the game clock and the time allocated to each move.
#pragma once
#include <cstdint>
#include <mutex>

#include "frontend/platform.h"

struct EngineContext;

enum TimeControlKind : std::int32_t {
    TIME_DEPTH_ONLY   = 0,   // `sd`: no deadline
    TIME_PER_MOVE     = 1,   // `st` and the new-game default
    TIME_CLOCK        = 2,   // `level`: moves per period and increment
};

// The engine thread's clock record. The command thread never writes it while a search
// may run: it posts its settings in ClockSettings, which the engine thread takes when
// its next move starts (and the command thread resets both only after a sync). The
// fields stay relaxed words so that tests and diagnostics may read them at any time.
struct TimeControl {
    Relaxed<std::int32_t>  kind;
    Relaxed<std::int32_t>  depth_limit;
    Relaxed<std::int32_t>  seconds_per_move;
    Relaxed<std::int32_t>  moves_per_control;
    Relaxed<std::int32_t>  base_seconds;
    Relaxed<std::int32_t>  increment_ms;   // added to the clock after each move
    Relaxed<std::uint32_t> move_start;
    Relaxed<std::uint32_t> deadline;
    Relaxed<std::int32_t>  remaining_ms;
    Relaxed<std::uint32_t> ponder_start;
    Relaxed<std::int32_t>  moves_to_control;
    Relaxed<std::int32_t>  estimated_moves;
    Relaxed<std::int32_t>  remaining_reported;
    // Kind 1 from a UCI `go movetime`: the time per move in milliseconds, 0 when
    // seconds_per_move gives it.
    Relaxed<std::int32_t>  milliseconds_per_move;
};

// What `level`, `st` and `time` asked for since the engine thread last looked, kept in
// the order that matters: a replaced record first, then a reported remaining time.
struct ClockSettings {
    std::mutex   mutex;
    TimeControl  replacement;
    std::int32_t replaced;       // 1 when `replacement` is to become the clock record
    std::int32_t reported;       // 1 when `reported_ms` is to become the remaining time
    std::int32_t reported_ms;
};

void          ClearTimeControl(TimeControl& time_control);
double        MoveTimeBase(const TimeControl& time_control, std::int32_t moves, int ponder_hit);
void          StartMove(TimeControl& time_control, int ponder_hit);
void          StopMove(TimeControl& time_control);
int           DeadlinePassed(const TimeControl& time_control);
// A deadline ends the move's search (`level`, `st`, the UCI clock and movetime), not only
// a depth or a command.
inline bool   UnderClock(const TimeControl& time_control) {
    return time_control.kind == TIME_PER_MOVE || time_control.kind == TIME_CLOCK;
}

// Engine thread: takes the posted settings into the clock record, then StartMove.
void TakeClockSettings(EngineContext& engine);
void StartEngineMove(EngineContext& engine, int ponder_hit);
void ClearClockSettings(EngineContext& engine);   // command thread, after a sync

void SetTimeControl(EngineContext& engine, std::int32_t moves, std::int32_t base_seconds,
                    std::int32_t increment_ms);
void SetMaxTimePerMove(EngineContext& engine, std::int32_t seconds);
void SetDepth(EngineContext& engine, std::int32_t depth);
void SetRemainingTime(EngineContext& engine, std::int32_t milliseconds);
