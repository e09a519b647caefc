#include "frontend/search_poll.h"

#include <cinttypes>
#include <cstdio>

#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/time_control.h"
#include "search/search_threads.h"

namespace {


void PrintStatus(GameState& game) {
    const std::uint32_t centiseconds = (ElapsedMilliseconds() - game.search_start_time) / 10;
    const int           index        = game.root_move_index;
    const char* text = index >= 0 && index < game.root_move_count ? game.root_move_texts[index] : "";
    std::snprintf(game.status_text, sizeof game.status_text, "stat01: %u %" PRIu64 " %d %d %d %s",
                  centiseconds, game.node_count + game.quiescent_node_count + HelperNodeCount(),
                  game.root_depth,
                  game.root_move_count - index, game.root_move_count, text);
    PrintOutput("%s\n", game.status_text);
}

// The game position still is the one the ponder search guessed: the opponent's move
// was played into it before its command was queued.
bool GameStandsAtSearchRoot(GameState& game) {
    std::lock_guard lock(game.engine->game_mutex);
    return game.position.hash == game.root_key && game.position.ply == game.root_ply;
}

// The guessed move was played (xboard) or confirmed (UCI ponderhit): the ponder search
// becomes the move's search, its clock started with the pondering credited.
void SwitchPonderToSearch(GameState& game) {
    LogMessage(LOG_INFO, "Ponder move played, switching to search\n");
    game.search_status = SEARCH_RUNNING;
    StartEngineMove(*game.engine, 1);
}

}   // namespace

int SearchTimedOut(GameState& game) {
    if (game.thread_index != 0) return PollHelperSearch(game);
    // The first iteration always finishes, so that a move is searched however little
    // time is left.
    if (game.analyzing || game.search_status != SEARCH_RUNNING || game.root_depth <= 1) return 0;
    if (game.node_limit != 0 &&
        game.node_count + game.quiescent_node_count + HelperNodeCount() >= game.node_limit) {
        LogMessage(LOG_INFO, "Aborting due to node limit\n");
        game.search_status = SEARCH_OUT_OF_TIME;
        return 1;
    }
    if (!DeadlinePassed(game.time_control)) return 0;
    LogMessage(LOG_INFO, "Aborting due to timeout\n");
    game.search_status = SEARCH_OUT_OF_TIME;
    return 1;
}

int HandleSearchCommand(GameState& game, Command* command) {
    const bool pondering = game.search_status == SEARCH_PONDERING;
    int        stops     = 0;
    switch (command->kind) {
    case CMD_MOVE_NOW:
        // An analysis has no move to hurry, and must not end without being told to.
        if (!pondering && !game.analyzing) {
            LogMessage(LOG_INFO, "Aborting search due to force move now\n");
            game.search_status = SEARCH_OUT_OF_TIME;
            stops              = 1;
        }
        break;
    case CMD_STATUS:
        PrintStatus(game);
        break;
    case CMD_PONDER:
        if (pondering && command->value == 0) {
            LogMessage(LOG_INFO, "Pondering terminated due to request.\n");
            game.search_status = SEARCH_STOPPED;
            stops              = 1;
        }
        break;
    case CMD_OPPONENT_MOVE:
        if (pondering && (Move(command->value) & ~Move(MOVE_GIVES_CHECK)) ==
                             (game.ponder_move & ~Move(MOVE_GIVES_CHECK)) &&
            GameStandsAtSearchRoot(game)) {
            SwitchPonderToSearch(game);
            if (game.root_insufficient) {
                // The expected move left no mating material: nothing to search. The go
                // request that follows every opponent move announces the draw, once.
                game.search_status = SEARCH_STOPPED;
                stops              = 1;
            }
        } else if (pondering) {
            LogMessage(LOG_INFO, "Aborting search due to opponent not playing the ponder move.\n");
            game.search_status = SEARCH_ABANDONED;
            stops              = 1;
        } else {
            LogMessage(LOG_INFO, "Aborting search due to opponent move\n");
            game.search_status = SEARCH_STOPPED;
            stops              = 1;
        }
        break;
    case CMD_SYNC:
    case CMD_QUIT:
        LogMessage(LOG_INFO, "Aborting search due to request\n");
        game.search_status = SEARCH_STOPPED;
        stops              = 1;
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
            game.search_status = SEARCH_ABANDONED;
            stops              = 1;
        }
        break;
    case CMD_UCI_STOP:
        // Also a ponder search: the front end wants the best move at once.
        LogMessage(LOG_INFO, "Aborting search due to stop\n");
        game.search_status = SEARCH_OUT_OF_TIME;
        stops              = 1;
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
    default:   // CMD_ANALYZE, CMD_UCI_GO and anything else: dropped
        break;
    }
    delete command;
    if (stops) return 1;
    return SearchTimedOut(game);
}

int PollSearchNow(GameState& game) {
    if (game.thread_index != 0) return PollHelperSearch(game);
    game.poll_counter = 0;
    // Nobody reads the result: stop as for quit, which the command loop is about to send.
    if (OutputFailed()) {
        game.search_status = SEARCH_STOPPED;
        return 1;
    }
    Command* command = nullptr;
    if (FetchCommand(*game.engine, &command)) return HandleSearchCommand(game, command);
    return SearchTimedOut(game);
}
