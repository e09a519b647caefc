#include "frontend/startup.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>

#include "book/book.h"
#include "frontend/benchmark.h"
#include "frontend/command_loop.h"
#include "frontend/configuration.h"
#include "frontend/engine.h"
#include "frontend/engine_search.h"
#include "frontend/output.h"
#include "frontend/time_control.h"
#include "frontend/version.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "search/search_threads.h"

EngineContext Engine;

namespace {

constexpr std::uint32_t QuitTimeoutMs = 3000;
bool                    ShutdownDone  = false;

}   // namespace

EngineContext& StartEngine(const EngineOptions& options) {
    EngineContext& engine = Engine;
    // The context lives for the whole process and is set up once: everything not set
    // below starts at zero, as the static object does.
    engine.command_pending   = 0;
    engine.analyze_mode      = 0;
    engine.ponder_enabled    = 0;
    engine.ponder_allowed    = 0;
    engine.reply_stored      = 0;
    engine.stored_reply      = NoMove;
    engine.sync_requested    = 0;
    engine.sync_seen         = 0;
    engine.sync_acknowledged.store(0, std::memory_order_relaxed);
    engine.hash_entries      = options.hash_entries;
    engine.log_flags         = options.log_flags;

    LoadHashCodes();
    BuildAttackTables();
    if (!CreateHashTable(std::uint32_t(engine.hash_entries))) {
        PrintOutput("tellusererror Tolvar could not allocate its hash table\n");
        std::exit(0);
    }
    ResetGame(engine, engine.game);
    // Made now, before the first search, like the table.
    engine.threads_requested = options.threads > 1 ? options.threads : 1;
    if (options.threads > 1) SetSearchThreadCount(options.threads);

    const int book_result = INITIALIZE("tbclassc.bin", "super.bin");
    if (book_result != 0) {
        LogMessage(LOG_ERROR, "Book unavailable: Internal code %d\n", book_result);
        engine.book_available = 0;
    } else {
        engine.book_available = 1;
        LogMessage(LOG_INFO, "Using tournament book tbclassc.bin, main book super.bin\n");
    }

    engine.queue_head = nullptr;
    engine.queue_tail = nullptr;
    ResetEvent(engine.command_event);
    ResetEvent(engine.ack_event);
    StartThread(engine.engine_thread, EngineThreadMain, &engine);
    ShutdownDone = false;
    return engine;
}

void ResetGameRecord(EngineContext& engine, GameState& game) {
    std::fill(std::begin(engine.game_record_store), std::end(engine.game_record_store), Position{});
    game.record.positions = engine.game_record_store;
    SetStartPosition(game.record.position);
    game.node_limit        = 0;
    game.book_off          = 0;
    game.log_flags         = engine.log_flags;
    game.book_misses       = 0;
    game.root_key          = 0;
    game.root_ply          = 0;
    game.root_insufficient = 0;
    game.ponder_root       = Position{};
    game.ponder_root_set   = 0;
    game.ponder_move_known = 0;
    game.ponder_move       = NoMove;
    game.root_moves.count  = -1;
    InitGameSearch(game, engine);
    ClearRepetitions();
    ClearHashTable();
}

void ResetGame(EngineContext& engine, GameState& game) {
    ResetGameRecord(engine, game);
    game.analyzing     = 0;
    game.max_depth     = MaxPly;
    game.post_thinking = 1;
    ClearTimeControl(game.time_control);
    game.time_control.kind             = TIME_PER_MOVE;
    game.time_control.seconds_per_move = 5;
}

int SetGamePosition(GameState& game, const Position& position) {
    Position installed = position;
    if (!InstallPosition(installed, nullptr)) return 0;
    // A set-up position starts a new game under the limits already given: front ends
    // send the time control before the position.
    ResetGameRecord(*game.engine, game);
    game.record.position = installed;
    game.ponder_root     = game.record.position;
    game.ponder_root_set = 1;
    return 1;
}

void ShutdownEngine(EngineContext& engine) {
    if (ShutdownDone) return;
    SyncEngine(engine);
    PostCommand(engine, CMD_QUIT, 0);
    if (!WaitThreadFor(engine.engine_thread, QuitTimeoutMs)) {
        // A thread cannot be killed portably. Leave it behind with everything it might
        // still touch, and end the process around it.
        LogMessage(LOG_ERROR, "Engine thread did not end; exiting without it\n");
        std::fflush(stdout);
        AbandonThread(engine.engine_thread);
        std::_Exit(0);
    }
    CloseThread(engine.engine_thread);
    SetSearchThreadCount(1);
    FreeHashTable();
    if (engine.book_available == 1) CLOSE_BOOK();
    ShutdownDone = true;
}

int RunProgram(int argc, char** argv) {
    // `tolvar bench`: the search benchmark alone, for testers that compare builds by it.
    if (argc == 2 && std::string_view(argv[1]) == "bench") return RunBenchProgram();
    // Front ends interrupt engines with SIGINT unless told otherwise, and a front end
    // that goes away must not kill the engine through a broken pipe.
    std::signal(SIGINT, SIG_IGN);
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);

    PrintConsole("Welcome to Tolvar by Vannory. Version %s QR.\n", EngineVersion);
    PrintConsole("Opening book module supported by Ilse Harrow, http://www.harrow-chess.example\n");
    PrintConsole("Opening book by Tomas Vennick\n");
    LogMessage(LOG_INFO, nullptr);

    const EngineOptions options = ReadConfiguration(argc, argv);
    EngineContext&      engine  = StartEngine(options);
    RunCommandLoop(engine);
    ShutdownEngine(engine);
    return 0;
}
