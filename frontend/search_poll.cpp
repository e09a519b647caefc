#include "frontend/search_poll.h"

#include <cinttypes>
#include <cstdio>

#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/thinking_output.h"
#include "frontend/time_control.h"
#include "rules/repetition_table.h"
#include "search/search_threads.h"

namespace {


void PrintStatus(const SearchWorker& worker) {
    const std::uint32_t centiseconds = (ElapsedMilliseconds() - worker.search_start_time) / 10;
    const int           index        = worker.root_move_index;
    const char* text = index >= 0 && index < worker.root_move_count ? worker.root_move_texts[index] : "";
    PrintOutput("stat01: %u %" PRIu64 " %d %d %d %s\n", centiseconds, WorkerNodes(worker) + HelperNodeCount(),
                worker.root_depth, worker.root_move_count - index, worker.root_move_count, text);
}

// The game position still is the one the ponder search guessed: the opponent's move
// was played into it before its command was queued.
bool GameStandsAtSearchRoot(GameState& game) {
    std::lock_guard lock(game.engine->game_mutex);
    return game.record.position.hash == game.root_key && game.record.position.ply == game.root_ply;
}

// The guessed move was played (xboard) or confirmed (UCI ponderhit): the ponder search
// becomes the move's search, its clock started with the pondering credited.
void SwitchPonderToSearch(GameState& game) {
    LogMessage(LOG_INFO, "Ponder move played, switching to search\n");
    game.worker.search_status = SEARCH_RUNNING;
    StartEngineMove(*game.engine, 1);
}

int PollMainSearch(void* context, SearchWorker& worker) {
    GameState& game = *static_cast<GameState*>(context);
    // Nobody reads the result: stop as for quit, which the command loop is about to send.
    if (OutputFailed()) {
        worker.search_status = SEARCH_STOPPED;
        return 1;
    }
    Command* command = nullptr;
    if (FetchCommand(*game.engine, &command)) return HandleSearchCommand(game, command);
    return SearchTimedOut(game);
}

int MainSearchTimedOut(void* context, SearchWorker&) { return SearchTimedOut(*static_cast<GameState*>(context)); }

}   // namespace

SearchControl MainSearchControl(GameState& game) {
    return SearchControl{&game, PollMainSearch, MainSearchTimedOut, PrintThinking};
}

int SearchTimedOut(GameState& game) {
    // The first iteration always finishes, so that a move is searched however little
    // time is left.
    if (game.analyzing || game.worker.search_status != SEARCH_RUNNING || game.worker.root_depth <= 1) return 0;
    if (game.node_limit != 0 &&
        WorkerNodes(game.worker) + HelperNodeCount() >= game.node_limit) {
        LogMessage(LOG_INFO, "Aborting due to node limit\n");
        game.worker.search_status = SEARCH_OUT_OF_TIME;
        return 1;
    }
    if (!DeadlinePassed(game.time_control)) return 0;
    LogMessage(LOG_INFO, "Aborting due to timeout\n");
    game.worker.search_status = SEARCH_OUT_OF_TIME;
    return 1;
}

int HandleSearchCommand(GameState& game, Command* command) {
    const bool pondering = game.worker.search_status == SEARCH_PONDERING;
    int        stops     = 0;
    switch (command->kind) {
    case CMD_MOVE_NOW:
        // An analysis has no move to hurry, and must not end without being told to.
        if (!pondering && !game.analyzing) {
            LogMessage(LOG_INFO, "Aborting search due to force move now\n");
            game.worker.search_status = SEARCH_OUT_OF_TIME;
            stops                     = 1;
        }
        break;
    case CMD_STATUS:
        PrintStatus(game.worker);
        break;
    case CMD_PONDER:
        if (pondering && command->value == 0) {
            LogMessage(LOG_INFO, "Pondering terminated due to request.\n");
            game.worker.search_status = SEARCH_STOPPED;
            stops                     = 1;
        }
        break;
    case CMD_OPPONENT_MOVE:
        if (pondering && (Move(command->value) & ~Move(MOVE_GIVES_CHECK)) ==
                             (game.ponder_move & ~Move(MOVE_GIVES_CHECK)) &&
            GameStandsAtSearchRoot(game)) {
            SwitchPonderToSearch(game);
            // The guess is now the game's: the search counts its repetitions as the
            // game's line does.
            {
                std::lock_guard lock(game.engine->game_mutex);
                AddRepetition(game.worker.repetitions, game.record.position);
            }
            if (game.root_insufficient) {
                // The expected move left no mating material: nothing to search. The go
                // request that follows every opponent move announces the draw, once.
                game.worker.search_status = SEARCH_STOPPED;
                stops                     = 1;
            }
        } else if (pondering) {
            LogMessage(LOG_INFO, "Aborting search due to opponent not playing the ponder move.\n");
            game.worker.search_status = SEARCH_ABANDONED;
            stops                     = 1;
        } else {
            LogMessage(LOG_INFO, "Aborting search due to opponent move\n");
            game.worker.search_status = SEARCH_STOPPED;
            stops                     = 1;
        }
        break;
    case CMD_SYNC:
    case CMD_QUIT:
        LogMessage(LOG_INFO, "Aborting search due to request\n");
        game.worker.search_status = SEARCH_STOPPED;
        stops                     = 1;
        break;
    case CMD_PING:
        // A ponder or analysis search does not end on its own: answer at once. A move
        // search answers after its move.
        if (pondering || game.analyzing) AnswerPing(*game.engine);
        break;
    case CMD_GO:
        // The engine is to move while it ponders (after `setboard`, or `hard` with the
        // engine to move): give up the guess and search the game position.
        if (pondering && GoRequestIsCurrent(*game.engine, command->value)) {
            LogMessage(LOG_INFO, "Aborting pondering due to go request\n");
            game.worker.search_status = SEARCH_ABANDONED;
            stops                     = 1;
        }
        break;
    case CMD_UCI_STOP:
        // Also a ponder search: the front end wants the best move at once.
        LogMessage(LOG_INFO, "Aborting search due to stop\n");
        game.worker.search_status = SEARCH_OUT_OF_TIME;
        stops                     = 1;
        break;
    case CMD_PONDER_HIT:
        if (pondering) SwitchPonderToSearch(game);
        break;
    case CMD_READY:
        // Front ends ask during searches too and wait for the answer.
        PrintOutput("readyok\n");
        break;
    case CMD_TABLE_SIZE:
        // The search goes on with its table; the new one is made when it has ended.
        game.engine->table_entries_pending = command->value;
        break;
    case CMD_CLEAR_TABLE:
        // Not under a running search's feet: the next search starts with a clear table.
        game.engine->table_clear_pending = 1;
        break;
    default:   // CMD_ANALYZE, CMD_UCI_GO and anything else: dropped
        break;
    }
    delete command;
    if (stops) return 1;
    return SearchTimedOut(game);
}
