/*
 * Tests the queue that carries commands to the engine thread, and the handshake by which a caller
 * waits until the engine has drained it. Apart from one helper thread that plays the engine, the
 * work runs on the test's own thread: commands are posted first, then taken with FetchCommand or
 * by calling EngineThreadMain directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "frontend/engine.h"

namespace {

std::unique_ptr<EngineContext> IdleContext() { return std::make_unique<EngineContext>(); }

TEST(CommandQueue, FetchesInPostingOrder) {
    auto engine = IdleContext();
    PostCommand(*engine, CMD_GO, 0);
    PostCommand(*engine, CMD_OPPONENT_MOVE, 1234);
    PostCommand(*engine, CMD_PING, 7);
    const std::int32_t expected[][2] = {{CMD_GO, 0}, {CMD_OPPONENT_MOVE, 1234}, {CMD_PING, 7}};
    for (const auto& kind_and_value : expected) {
        Command* command = nullptr;
        ASSERT_EQ(1, FetchCommand(*engine, &command));
        EXPECT_EQ(kind_and_value[0], command->kind);
        EXPECT_EQ(kind_and_value[1], command->value);
        // A fetched command belongs to the caller, who must free it.
        delete command;
    }
    Command* command = nullptr;
    EXPECT_EQ(0, FetchCommand(*engine, &command));
    EXPECT_EQ(0, engine->command_pending);
    ASSERT_EQ(engine->pending_pings.size(), 1u);   // a fetched ping waits for its answer
    EXPECT_EQ(engine->pending_pings.front(), 7);
}

// An acknowledgement from a drain that ended before the sync request was taken must
// not end the wait.
TEST(CommandQueue, SyncWaitsForTheDrainThatTookItsRequest) {
    auto              engine = IdleContext();
    std::atomic<bool> taken{false};
    std::thread       fake_engine([&] {
        for (int i = 0; i < 5; ++i) {   // stale acknowledgements
            SignalEvent(engine->ack_event);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        WaitEvent(engine->command_event);
        Command* command = nullptr;
        while (FetchCommand(*engine, &command)) delete command;
        // Set before the acknowledgement is published, so a SyncEngine that returns on the real
        // one finds it true, while a return on a stale signal would find it false.
        taken                     = true;
        engine->sync_acknowledged.store(engine->sync_seen, std::memory_order_release);
        SignalEvent(engine->ack_event);
    });
    // A failed ASSERT would return here and destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_EQ(1, SyncEngine(*engine));
    EXPECT_TRUE(taken);
    fake_engine.join();
}

TEST(CommandQueue, SyncGivesUpAfterFiveSeconds) {
    auto       engine = IdleContext();
    const auto start  = std::chrono::steady_clock::now();
    EXPECT_EQ(0, SyncEngine(*engine));
    // Leaves 100 ms of slack below the five seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4900));
    Command* command = nullptr;
    while (FetchCommand(*engine, &command)) delete command;
}

TEST(EngineThread, PingQueuedAfterQuitIsStillAnswered) {
    auto engine = IdleContext();
    PostCommand(*engine, CMD_MOVE_NOW, 0);   // dropped while idle
    PostCommand(*engine, CMD_PONDER, 0);     // nothing to stop
    PostCommand(*engine, CMD_QUIT, 0);
    // Queued behind the quit, this ping is answered only if the engine still deals with the rest
    // of the queue before returning.
    PostCommand(*engine, CMD_PING, 42);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, EngineThreadMain(engine.get()));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("pong 42\n")) << output;
    EXPECT_TRUE(engine->pending_pings.empty());
}

}   // namespace
