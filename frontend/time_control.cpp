#include "frontend/time_control.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "frontend/engine.h"
#include "frontend/output.h"

namespace {

constexpr std::int32_t ReserveMs       = 500;   // never allocated, so a move cannot lose on time
constexpr std::int64_t PerMoveMarginMs = 200;   // kept back from a fixed time per move
constexpr double       IncrementShare  = 0.75;  // of the increment spent on the move that earns it

std::int32_t ClampToInt32(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// The clock counts milliseconds in 32 bits; keep every seconds field small enough that
// its millisecond value fits too.
constexpr std::int32_t MaxSeconds = std::numeric_limits<std::int32_t>::max() / 1000;
std::int32_t ClampSeconds(std::int32_t seconds) {
    return std::clamp(seconds, -MaxSeconds, MaxSeconds);
}

// The clock gets the increment back with every move, so most of it comes on top of the
// share of the remaining time. The sum never reaches into the end of the clock: the
// reserve, or half of a clock shorter than twice the reserve, which the increment keeps
// from running dry. Without an increment the allocation stays as it is.
double AddIncrementShare(const TimeControl& time_control, double allocation) {
    const std::int32_t increment = time_control.increment_ms;
    if (increment <= 0) return allocation;
    const std::int64_t remaining = time_control.remaining_ms;
    const std::int64_t reserve   = std::min<std::int64_t>(ReserveMs, remaining / 2);
    const double       limit     = double(std::max<std::int64_t>(0, remaining - reserve));
    return std::min(allocation + IncrementShare * increment, limit);
}

}   // namespace

void ClearTimeControl(TimeControl& time_control) { time_control = TimeControl{}; }

double MoveTimeBase(const TimeControl& time_control, std::int32_t moves, int ponder_hit) {
    if (moves <= 0) moves = 1;
    std::int64_t share = (std::int64_t(time_control.remaining_ms) - ReserveMs) / moves;
    if (share < 0) share = 0;
    const double   base         = double(share);
    const uint32_t ponder_start = time_control.ponder_start;
    if (ponder_hit == 1 && ponder_start != 0) {
        // The time already spent pondering on this move is credited, down to a tenth.
        const double pondered = double(std::uint32_t(time_control.move_start - ponder_start));
        return std::max(0.1 * base, base - pondered);
    }
    return base;
}

void StartMove(TimeControl& time_control, int ponder_hit) {
    const std::uint32_t now = ElapsedMilliseconds();
    time_control.move_start = now;
    const std::int32_t kind = time_control.kind;
    if (kind == TIME_PER_MOVE) {
        // The front end counts the time until it has read the move: stop a little early.
        const std::int64_t budget = time_control.milliseconds_per_move > 0
                                        ? std::int64_t(time_control.milliseconds_per_move)
                                        : std::int64_t(time_control.seconds_per_move) * 1000;
        const std::int64_t margin = std::min<std::int64_t>(budget / 10, PerMoveMarginMs);
        time_control.deadline     = now + std::uint32_t(budget - margin);
    } else if (kind == TIME_CLOCK && time_control.moves_to_control != 0) {
        const double allocation = AddIncrementShare(
            time_control, MoveTimeBase(time_control, time_control.moves_to_control, ponder_hit));
        time_control.deadline = now + std::uint32_t(std::int64_t(allocation));
    } else if (kind == TIME_CLOCK) {
        double allocation = MoveTimeBase(time_control, time_control.estimated_moves, ponder_hit);
        if (time_control.estimated_moves > 20) {
            allocation = 0.75 * allocation;
        } else {
            allocation = 0.5 * allocation;
            if (time_control.remaining_ms < 10000 && allocation > 100) allocation = 100;
        }
        allocation            = AddIncrementShare(time_control, allocation);
        time_control.deadline = now + std::uint32_t(std::int64_t(allocation));
    }
    time_control.ponder_start = 0;
    LogMessage(LOG_INFO, "StartMove: Move time allocated %d\n",
               std::int32_t(time_control.deadline - now));
}

void StopMove(TimeControl& time_control) {
    if (time_control.kind != TIME_CLOCK) return;
    const std::uint32_t now = ElapsedMilliseconds();
    if (time_control.remaining_reported == 0) {
        const std::int64_t used = std::uint32_t(now - time_control.move_start);
        time_control.remaining_ms =
            ClampToInt32(std::int64_t(time_control.remaining_ms) +
                         std::int64_t(time_control.increment_ms) - used);
    }
    if (time_control.moves_to_control == 0) {
        if (time_control.estimated_moves < 15)
            time_control.estimated_moves = 15;
        else
            time_control.estimated_moves -= 1;
        LogMessage(LOG_INFO, "StopMove: Estimated moves remaining %d, remaining time %d\n",
                   std::int32_t(time_control.estimated_moves), std::int32_t(time_control.remaining_ms));
        return;
    }
    time_control.moves_to_control -= 1;
    if (time_control.moves_to_control == 0) {
        time_control.remaining_ms = ClampToInt32(std::int64_t(time_control.remaining_ms) +
                                                 std::int64_t(time_control.base_seconds) * 1000);
        time_control.moves_to_control = std::int32_t(time_control.moves_per_control);
    }
    LogMessage(LOG_INFO, "StopMove: Moves Remaining to control %d, remaining time %d\n",
               std::int32_t(time_control.moves_to_control), std::int32_t(time_control.remaining_ms));
}

int DeadlinePassed(const TimeControl& time_control) {
    const std::int32_t kind = time_control.kind;
    if (kind != TIME_PER_MOVE && kind != TIME_CLOCK) return 0;
    // Compared as a signed distance so that a deadline beyond the counter's wrap-around
    // is not taken as already passed.
    return std::int32_t(ElapsedMilliseconds() - time_control.deadline) >= 0 ? 1 : 0;
}

void TakeClockSettings(EngineContext& engine) {
    ClockSettings&  settings = engine.clock_settings;
    TimeControl&    clock    = engine.game.time_control;
    std::lock_guard lock(settings.mutex);
    if (settings.replaced) clock = settings.replacement;
    if (settings.reported) {
        clock.remaining_ms       = settings.reported_ms;
        clock.remaining_reported = 1;
    }
    settings.replaced = 0;
    settings.reported = 0;
}

void StartEngineMove(EngineContext& engine, int ponder_hit) {
    TakeClockSettings(engine);
    TimeControl& clock = engine.game.time_control;
    if (clock.kind == TIME_CLOCK && clock.moves_per_control > 0) {
        // Periods are counted from the first move of the game, also when the engine
        // joins it later (moves entered in force mode, an opening, a set-up position):
        // the count of its own moves alone would put the control at the wrong move.
        std::int32_t ply;
        {
            std::lock_guard lock(engine.game_mutex);
            ply = engine.game.record.position.ply;
        }
        const std::int32_t move_number = std::max<std::int32_t>(1, (ply + 1) / 2);
        clock.moves_to_control = clock.moves_per_control - (move_number - 1) % clock.moves_per_control;
    }
    StartMove(clock, ponder_hit);
}

void ClearClockSettings(EngineContext& engine) {
    std::lock_guard lock(engine.clock_settings.mutex);
    engine.clock_settings.replaced = 0;
    engine.clock_settings.reported = 0;
}

namespace {

void PostClockRecord(EngineContext& engine, const TimeControl& record) {
    std::lock_guard lock(engine.clock_settings.mutex);
    engine.clock_settings.replacement = record;
    engine.clock_settings.replaced    = 1;
    engine.clock_settings.reported    = 0;   // a `time` sent before the new record is void
}

}   // namespace

// The clock commands leave the depth limit alone and `sd` leaves the clock alone: the
// two limits hold together until a new game resets both.
void SetTimeControl(EngineContext& engine, std::int32_t moves, std::int32_t base_seconds,
                    std::int32_t increment_ms) {
    base_seconds = ClampSeconds(base_seconds);
    TimeControl record{};
    record.base_seconds      = base_seconds;
    record.remaining_ms      = base_seconds * 1000;
    record.kind              = TIME_CLOCK;
    record.moves_per_control = moves;
    record.increment_ms      = increment_ms;
    if (moves > 0) {
        record.moves_to_control = moves;
        record.estimated_moves  = moves;
    } else {
        record.moves_to_control = 0;
        record.estimated_moves  = 50;
    }
    PostClockRecord(engine, record);
    LogMessage(LOG_INFO, "Set TimeControl to %d moves in %d seconds (increment %d ms)\n", moves,
               base_seconds, increment_ms);
}

void SetMaxTimePerMove(EngineContext& engine, std::int32_t seconds) {
    seconds = ClampSeconds(seconds);
    TimeControl record{};
    record.kind             = TIME_PER_MOVE;
    record.seconds_per_move = seconds;
    PostClockRecord(engine, record);
    LogMessage(LOG_INFO, "Set MaxTimePerMove to %d\n", seconds);
}

void SetDepth(EngineContext& engine, std::int32_t depth) {
    engine.game.max_depth                = std::min<std::int32_t>(depth, MaxPly);
    engine.game.time_control.depth_limit = depth;
    LogMessage(LOG_INFO, "Set Depth to %d\n", std::int32_t(engine.game.max_depth));
}

void SetRemainingTime(EngineContext& engine, std::int32_t milliseconds) {
    {
        std::lock_guard lock(engine.clock_settings.mutex);
        engine.clock_settings.reported    = 1;
        engine.clock_settings.reported_ms = milliseconds;
    }
    LogMessage(LOG_INFO, "Set Remaining Time to %d\n", milliseconds);
}
