#include "frontend/time_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "frontend/engine.h"

namespace {

struct TimeControlTest : ::testing::Test {
    std::unique_ptr<EngineContext> engine = std::make_unique<EngineContext>();
    TimeControl&                   clock  = engine->game.time_control;

    std::int32_t Allocated(int ponder_hit = 0) {
        StartMove(clock, ponder_hit);
        return std::int32_t(clock.deadline - clock.move_start);
    }
};

TEST_F(TimeControlTest, LevelAllocations) {
    struct Case {
        std::int32_t moves, base, increment, expected_ms;
    };
    const Case cases[] = {
        {40, 300, 0, 7487},   // (300,000 - 500) / 40
        {0, 300, 0, 4492},    // 0.75 * (299,500 / 50)
        {0, 0, 0, 0},         // below the reserve nothing is allocated
    };
    for (const Case& c : cases) {
        SetTimeControl(*engine, c.moves, c.base, c.increment);
        TakeClockSettings(*engine);
        EXPECT_EQ(c.expected_ms, Allocated()) << c.moves << " moves in " << c.base << " s";
    }
}

TEST_F(TimeControlTest, FixedTimeDepthAndTheirCombination) {
    // A fixed time per move keeps a small margin for the front end's reading of the move.
    SetMaxTimePerMove(*engine, 10);
    TakeClockSettings(*engine);
    EXPECT_EQ(9800, Allocated());
    SetMaxTimePerMove(*engine, 1);
    TakeClockSettings(*engine);
    EXPECT_EQ(900, Allocated());
    // `sd` limits the depth and leaves the clock as it is; `level` and `st` leave the depth.
    SetDepth(*engine, 6);
    EXPECT_EQ(6, engine->game.max_depth);
    EXPECT_EQ(900, Allocated());
    SetTimeControl(*engine, 40, 300, 0);
    TakeClockSettings(*engine);
    EXPECT_EQ(7487, Allocated());
    EXPECT_EQ(6, engine->game.max_depth);
    SetDepth(*engine, 100);
    EXPECT_EQ(64, engine->game.max_depth);
    EXPECT_EQ(100, clock.depth_limit);
}

TEST_F(TimeControlTest, SettingsReachTheClockOnlyWhenTheEngineTakesThem) {
    SetTimeControl(*engine, 40, 300, 0);
    TakeClockSettings(*engine);
    SetRemainingTime(*engine, 60000);
    EXPECT_EQ(300000, clock.remaining_ms);   // a search running now still sees the old record
    TakeClockSettings(*engine);
    EXPECT_EQ(60000, clock.remaining_ms);
    EXPECT_EQ(1, clock.remaining_reported);
    // A `time` sent before a new record is overwritten by it, one sent after is kept.
    SetRemainingTime(*engine, 1000);
    SetTimeControl(*engine, 40, 120, 0);
    SetRemainingTime(*engine, 90000);
    TakeClockSettings(*engine);
    EXPECT_EQ(90000, clock.remaining_ms);
    EXPECT_EQ(40, clock.moves_to_control);
    SetTimeControl(*engine, 40, 120, 0);
    TakeClockSettings(*engine);
    EXPECT_EQ(120000, clock.remaining_ms);
    EXPECT_EQ(0, clock.remaining_reported);
}

TEST_F(TimeControlTest, EstimatedMovesSettleBetweenFourteenAndFifteen) {
    SetTimeControl(*engine, 0, 300, 0);
    TakeClockSettings(*engine);
    SetRemainingTime(*engine, 300000);
    TakeClockSettings(*engine);   // keep the arithmetic independent of the real clock
    for (int expected = 49; expected >= 15; --expected) {
        StopMove(clock);
        ASSERT_EQ(expected, clock.estimated_moves);
    }
    const int settled[] = {14, 15, 14, 15};
    for (int expected : settled) {
        StopMove(clock);
        EXPECT_EQ(expected, clock.estimated_moves);
    }
}

TEST_F(TimeControlTest, ShortClockCapsTheAllocation) {
    SetTimeControl(*engine, 0, 300, 0);
    TakeClockSettings(*engine);
    clock.estimated_moves = 15;
    clock.remaining_ms    = 8000;
    EXPECT_EQ(100, Allocated());   // (7,500 / 15) * 0.5 = 250, capped below 10 s
}

TEST_F(TimeControlTest, NewPeriodAfterTheLastMoveOfAControl) {
    SetTimeControl(*engine, 40, 300, 0);
    TakeClockSettings(*engine);
    SetRemainingTime(*engine, 300000);
    TakeClockSettings(*engine);
    for (int move = 1; move < 40; ++move) StopMove(clock);
    EXPECT_EQ(1, clock.moves_to_control);
    StopMove(clock);
    EXPECT_EQ(40, clock.moves_to_control);
    EXPECT_EQ(600000, clock.remaining_ms);   // a reported time is not charged again
}

// Three quarters of the increment come on top of the share of the remaining time, but
// the deadline stays short of the remaining time less the reserve (half of a clock
// shorter than twice the reserve). Without an increment nothing changes.
TEST_F(TimeControlTest, IncrementAddsThreeQuartersUpToTheRemainingTimeLessTheReserve) {
    struct Case {
        const char*  what;
        std::int32_t moves, base, increment_ms, remaining_ms, estimated_moves, expected_ms;
    };
    const Case cases[] = {
        {"40 moves, no increment", 40, 300, 0, 300000, 40, 7487},
        {"40 moves, 2 s", 40, 300, 2000, 300000, 40, 7487 + 1500},
        {"one period, no increment", 0, 300, 0, 300000, 50, 4492},
        {"one period, 1 s", 0, 300, 1000, 300000, 50, 4492 + 750},
        {"10 s + 0.1 s at the start", 0, 10, 100, 10000, 50, 142 + 75},
        {"below 10 s, capped share", 0, 10, 100, 8000, 15, 100 + 75},
        {"below 10 s, no increment", 0, 10, 0, 8000, 15, 100},
        {"below the reserve, no increment", 0, 60, 0, 300, 15, 0},
        {"below the reserve, 1 s", 0, 60, 1000, 300, 15, 150},    // half of the 300 ms
        {"just above the reserve, 1 s", 0, 60, 1000, 1000, 15, 500},
        {"an increment larger than the clock", 40, 1, 5000, 2000, 40, 1500},
        {"nothing left", 0, 60, 1000, 0, 15, 0},
        {"the clock overdrawn", 0, 60, 1000, -200, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTimeControl(*engine, c.moves, c.base, c.increment_ms);
        TakeClockSettings(*engine);
        clock.remaining_ms    = c.remaining_ms;
        clock.estimated_moves = c.estimated_moves;
        EXPECT_EQ(c.expected_ms, Allocated());
    }
    // A ponder hit credits the pondering against the share; the increment still comes.
    SetTimeControl(*engine, 40, 300, 2000);
    TakeClockSettings(*engine);
    clock.ponder_start = ElapsedMilliseconds() - 3000;
    const std::int32_t hit = Allocated(1);
    EXPECT_GE(hit, 4487 + 1500 - 20);
    EXPECT_LE(hit, 4487 + 1500);
}

TEST_F(TimeControlTest, OwnClockChargesThinkingTimeAndAddsTheIncrement) {
    SetTimeControl(*engine, 0, 60, 2000);
    TakeClockSettings(*engine);
    StartMove(clock, 0);
    StopMove(clock);
    // Thinking took (close to) nothing, the increment of 2 s was added.
    EXPECT_GE(clock.remaining_ms, 61900);
    EXPECT_LE(clock.remaining_ms, 62000);
}

TEST_F(TimeControlTest, PonderHitIsCreditedDownToATenth) {
    SetTimeControl(*engine, 40, 300, 0);
    TakeClockSettings(*engine);
    clock.move_start   = 10000;
    clock.ponder_start = 7000;
    EXPECT_DOUBLE_EQ(4487.0, MoveTimeBase(clock, 40, 1));
    clock.ponder_start = 3000;
    EXPECT_EQ(748, std::int32_t(MoveTimeBase(clock, 40, 1)));
    EXPECT_DOUBLE_EQ(7487.0, MoveTimeBase(clock, 40, 0));   // no credit without a hit
}

TEST_F(TimeControlTest, HugeValuesStayWithinThirtyTwoBits) {
    SetTimeControl(*engine, 40, 2'000'000'000, 2'000'000'000);
    TakeClockSettings(*engine);
    EXPECT_GT(clock.remaining_ms, 0);
    EXPECT_GT(Allocated(), 0);
    SetMaxTimePerMove(*engine, 2'000'000'000);
    TakeClockSettings(*engine);
    EXPECT_GT(Allocated(), 0);
    EXPECT_EQ(0, DeadlinePassed(clock));
}

// A game joined at move 6 (an opening, or moves in force mode) reaches its control at
// move 40 of the game, not at the engine's fortieth move.
TEST_F(TimeControlTest, PeriodsCountFromTheGamesFirstMove) {
    struct Case {
        std::int32_t ply, moves_left;
    };
    const Case cases[] = {{1, 40}, {2, 40}, {11, 35}, {12, 35}, {79, 1}, {80, 1}, {81, 40}, {0, 40}};
    for (const Case& c : cases) {
        SetTimeControl(*engine, 40, 300, 0);
        engine->game.record.position.ply = c.ply;
        StartEngineMove(*engine, 0);
        EXPECT_EQ(c.moves_left, clock.moves_to_control) << "ply " << c.ply;
        EXPECT_EQ(std::int32_t((300000 - 500) / c.moves_left), std::int32_t(clock.deadline - clock.move_start));
    }
}

std::atomic<std::uint32_t> FakeTicks{0};
std::uint32_t              ReadFakeTicks() { return FakeTicks.load(); }

// The tick counter wraps at 2^32 ms (49.7 days), and so does the clock read from it: a
// deadline across either wrap passes after its allocation, neither at once nor never,
// and the clock books the time a move really took.
TEST_F(TimeControlTest, DeadlinesAndBookedTimeHoldAcrossTheWrap) {
    SetTickSource(ReadFakeTicks);
    FakeTicks                  = 12345;
    const std::uint32_t origin = 12345 - ElapsedMilliseconds();   // whoever read it first
    const struct {
        const char*   what;
        std::uint32_t start;   // the counter's reading when the move starts
    } cases[] = {
        {"the counter wraps", 0xFFFFFF00u},
        {"the clock wraps", origin + 0xFFFFFF00u},
        {"no wrap", origin + 1000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTicks = c.start;
        SetMaxTimePerMove(*engine, 1);
        TakeClockSettings(*engine);
        StartMove(clock, 0);
        EXPECT_EQ(900, std::int32_t(clock.deadline - clock.move_start));
        for (const std::uint32_t later : {0u, 1u, 899u}) {
            FakeTicks = c.start + later;
            EXPECT_EQ(0, DeadlinePassed(clock)) << later << " ms later";
        }
        for (const std::uint32_t later : {900u, 901u, 60000u}) {
            FakeTicks = c.start + later;
            EXPECT_EQ(1, DeadlinePassed(clock)) << later << " ms later";
        }

        SetTimeControl(*engine, 0, 60, 0);
        TakeClockSettings(*engine);
        FakeTicks = c.start;
        StartMove(clock, 0);
        FakeTicks = c.start + 1500;
        StopMove(clock);
        EXPECT_EQ(58500, clock.remaining_ms);
    }
    SetTickSource(nullptr);
}

TEST(ElapsedMilliseconds, IsMonotonic) {
    const std::uint32_t first  = ElapsedMilliseconds();
    const std::uint32_t second = ElapsedMilliseconds();
    EXPECT_LE(first, second);
}

}   // namespace
