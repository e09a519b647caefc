#include "search/search_driver.h"

#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "rules/game_record.h"

// Until the search lands the engine plays the first legal move of the position, so
// that games can be driven through the protocol from end to end.
int Think(GameState& game, Move* move) {
    std::unique_lock lock(game.engine->game_mutex);
    MoveList         list;
    const int count = GenerateLegalMoves(game.position, list);
    if (count == 0) {
        if (!game.position.in_check) return RESULT_STALEMATE;
        return game.position.side_to_move == WHITE ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    }
    if (game.analyzing) return RESULT_CONTINUE;
    *move = list.moves[0];
    // Played before it is announced, so that an immediate answer meets the new position.
    const Position before = game.position;
    const int      result = PlayMoveInGame(game, *move);
    lock.unlock();
    SendEngineMove(before, *move);
    StopMove(game.time_control);
    return result;
}

// Pondering needs the search; ending the step at once stops pondering.
int Ponder(GameState&, Move*) { return RESULT_STOPPED; }
