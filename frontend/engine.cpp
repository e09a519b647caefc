#include "frontend/engine.h"

#include <new>

#include "frontend/command_loop.h"
#include "frontend/engine_search.h"
#include "frontend/output.h"
#include "frontend/search_settings.h"
#include "frontend/time_control.h"
#include "frontend/uci_loop.h"
#include "rules/game_record.h"
#include "search/hash_table.h"

namespace {

constexpr std::uint32_t SyncTimeoutMs = 5000;

// Whether the front end begins to change the game (a sync: `result`, `force`, `new`, ...)
// within a few milliseconds. A draw the opponent claims with its move comes right behind
// the move, and a reply that is ready at once would cross the result, as a search's move
// cannot: it takes what came meanwhile before its move goes out.
bool GameChangeFollows(EngineContext& engine) {
    constexpr std::uint32_t GraceMs = 10;
    const std::uint32_t     start   = ElapsedMilliseconds();
    for (;;) {
        {
            std::lock_guard lock(engine.queue_mutex);
            for (const Command* queued = engine.queue_head; queued; queued = queued->next)
                if (queued->kind == CMD_SYNC || queued->kind == CMD_QUIT) return true;
        }
        const std::uint32_t waited = ElapsedMilliseconds() - start;
        if (waited >= GraceMs) return false;
        // A command that comes meanwhile is still fetched: the drain goes on after this.
        WaitEventFor(engine.command_event, GraceMs - waited);
    }
}

// One ponder step: search on the opponent's time for the expected reply.
void RunPonderStep(EngineContext& engine) {
    Move      reply  = NoMove;
    const int result = Ponder(engine.game, &reply);
    AnnounceResult(result);
    engine.ponder_allowed = result == RESULT_CONTINUE ? 1 : 0;
    if (result == RESULT_PONDER_REPLY) {
        engine.stored_reply_key = engine.game.root_key;
        engine.stored_reply     = reply;
        engine.reply_stored     = 1;
    }
    AnswerPing(engine);
}

void HandleIdleCommand(EngineContext& engine, const Command& command, int& running) {
    GameState& game = engine.game;
    switch (command.kind) {
    case CMD_GO: {
        if (!GoRequestIsCurrent(engine, command.value)) break;
        StartEngineMove(engine, 0);
        Move      move   = NoMove;
        const int result = Think(game, &move);
        AnnounceResult(result);
        engine.ponder_allowed = result == RESULT_CONTINUE ? 1 : 0;
        AnswerPing(engine);
        break;
    }
    case CMD_ANALYZE: {
        StartEngineMove(engine, 0);
        Move move = NoMove;
        Think(game, &move);
        AnswerPing(engine);
        break;
    }
    case CMD_PONDER:
        if (command.value != 0 && engine.analyze_mode == 0 && engine.force_mode == 0) RunPonderStep(engine);
        break;
    case CMD_OPPONENT_MOVE:
        // A reply found while pondering answers the expected move at once. Any other
        // move is answered by the go request that follows it.
        if (engine.reply_stored == 1) {
            engine.reply_stored = 0;
            if ((Move(command.value) & ~Move(MOVE_GIVES_CHECK)) ==
                    (game.ponder_move & ~Move(MOVE_GIVES_CHECK)) &&
                !GameChangeFollows(engine)) {
                const int result = PlayStoredReply(game, engine.stored_reply);
                if (result != RESULT_STOPPED) {
                    AnnounceResult(result);
                    engine.ponder_allowed = result == RESULT_CONTINUE ? 1 : 0;
                }
            }
        }
        break;
    case CMD_QUIT:
        running = 0;
        break;
    case CMD_PING:
        AnswerPing(engine);
        break;
    case CMD_UCI_GO:
        RunUciGo(engine, running);
        // A table size that came during the search is taken now that it has ended.
        if (running) ApplyTableRequest(engine);
        break;
    case CMD_TABLE_SIZE:
        engine.table_entries_pending = command.value;
        ApplyTableRequest(engine);
        break;
    case CMD_CLEAR_TABLE:
        ClearHashTable();
        break;
    case CMD_SETTINGS:
        // The front end sends them before the game, while no clock runs: the table and
        // the helpers are made now, not in the time of the next move.
        ApplySearchSettings(engine);
        break;
    case CMD_READY:
        PrintOutput("readyok\n");
        break;
    default:   // CMD_MOVE_NOW, CMD_STATUS, CMD_SYNC, CMD_UCI_STOP and CMD_PONDER_HIT have nothing to stop while idle
        break;
    }
}

}   // namespace

bool GoRequestIsCurrent(EngineContext& engine, std::int32_t ply) {
    if (ply == 0) return true;
    std::lock_guard lock(engine.game_mutex);
    return engine.game.record.position.ply == ply;
}

void PostCommand(EngineContext& engine, std::int32_t kind, std::int32_t value) {
    Command* command = new (std::nothrow) Command{kind, value, nullptr};
    if (!command) {
        LogMessage(LOG_ERROR, "Out of memory: command %d dropped\n", kind);
        return;
    }
    {
        std::lock_guard lock(engine.queue_mutex);
        if (engine.queue_head == nullptr)
            engine.queue_head = command;
        else
            engine.queue_tail->next = command;
        engine.queue_tail      = command;
        engine.command_pending = 1;
        SignalEvent(engine.command_event);
    }
}

int FetchCommand(EngineContext& engine, Command** command) {
    if (engine.command_pending == 0) return 0;
    std::lock_guard lock(engine.queue_mutex);
    Command*        head = engine.queue_head;
    if (!head) return 0;
    engine.queue_head = head->next;
    if (!engine.queue_head) {
        engine.queue_tail      = nullptr;
        engine.command_pending = 0;
    }
    // Whoever takes these off the queue (the idle loop or a search's poll) has seen them.
    if (head->kind == CMD_SYNC) engine.sync_seen = std::uint32_t(head->value);
    if (head->kind == CMD_PING) engine.pending_pings.push_back(head->value);
    *command = head;
    return 1;
}

int SyncEngine(EngineContext& engine) {
    const std::uint32_t number = engine.sync_requested + 1;
    engine.sync_requested      = number;
    ResetEvent(engine.ack_event);
    PostCommand(engine, CMD_SYNC, std::int32_t(number));
    // An acknowledgement counts only once the drain that took this request has ended.
    std::uint32_t start = ElapsedMilliseconds();
    while (std::int32_t(engine.sync_acknowledged.load(std::memory_order_acquire) - number) < 0) {
        const std::uint32_t waited = ElapsedMilliseconds() - start;
        if (waited >= SyncTimeoutMs) {
            // Making a large table or many helpers takes its time: the thread still runs.
            if (engine.settings_busy) {
                start = ElapsedMilliseconds();
                continue;
            }
            LogMessage(LOG_ERROR, "Failed waiting for engine thread after 5 seconds\n");
            return 0;
        }
        WaitEventFor(engine.ack_event, SyncTimeoutMs - waited);
    }
    return 1;
}

int EngineThreadMain(void* argument) {
    EngineContext& engine  = *static_cast<EngineContext*>(argument);
    int            running = 1;
    // After acknowledging a sync the thread stays idle until the next command: the
    // command thread is then rewriting the game, and a ponder step would read it.
    bool synced = false;
    while (running) {
        const std::uint32_t seen_before = engine.sync_seen;
        if (engine.command_pending == 0 && !synced) {
            while (engine.ponder_allowed == 1 && engine.ponder_enabled == 1 && engine.analyze_mode == 0 &&
                   engine.force_mode == 0 && !OutputFailed()) {
                RunPonderStep(engine);
                if (engine.command_pending == 1) break;
            }
        }
        WaitEvent(engine.command_event);
        Command* command = nullptr;
        while (FetchCommand(engine, &command)) {
            HandleIdleCommand(engine, *command, running);
            delete command;
        }
        synced = engine.sync_seen != seen_before;
        engine.sync_acknowledged.store(engine.sync_seen, std::memory_order_release);
        SignalEvent(engine.ack_event);
    }
    return 0;
}

int PlayStoredReply(GameState& game, Move reply) {
    EngineContext& engine = *game.engine;
    // The move's time runs from the opponent's move, not from the last search.
    StartEngineMove(engine, 0);
    // Only into the position the reply was found for, and only when it is legal there.
    return PlayEngineMove(game, reply, engine.stored_reply_key, 1);
}
