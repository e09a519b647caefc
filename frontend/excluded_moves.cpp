/*
 * Maintains the list of root moves that searches of the game may use, where a count of -1 means no
 * restriction and 0 an empty list. Both command paths first go through CurrentSet, which ties the
 * list to one position, and then edit or replace it while holding the game lock.
 */
#include "frontend/excluded_moves.h"

#include <mutex>

#include "frontend/engine.h"
#include "frontend/output.h"
#include "rules/move_gen.h"
#include "rules/notation.h"

namespace {

// The game's set as it applies to the position the game stands at now: all moves once
// the position has changed. Under the game lock.
RootMoveSet& CurrentSet(GameState& game) {
    const Position& position = game.record.position;
    // The ply is compared as well as the hash, so a position that recurs later in the game does
    // not take up its old list.
    if (game.root_moves_key != position.hash || game.root_moves_ply != position.ply) {
        game.root_moves.count = -1;
        game.root_moves_key   = position.hash;
        game.root_moves_ply   = position.ply;
    }
    return game.root_moves;
}

bool Listed(const RootMoveSet& set, Move move) { return set.count >= 0 && RootMoveAllowed(set, move); }

}   // namespace

void ForgetRootMoves(GameState& game) {
    std::lock_guard lock(game.engine->game_mutex);
    game.root_moves.count = -1;
}

bool ChangeRootMoves(EngineContext& engine, bool excluding, std::string_view argument, std::string& error) {
    GameState&        game = engine.game;
    // With nothing but blanks, find_last_not_of returns npos and adding 1 wraps it to 0, so the
    // text becomes empty and ends as "no move given".
    const std::string text(argument.substr(0, argument.find_last_not_of(" \r") + 1));
    std::lock_guard   lock(engine.game_mutex);
    const Position&   position = game.record.position;
    RootMoveSet&      set      = CurrentSet(game);
    if (text == "all") {
        set.count = excluding ? 0 : -1;
        return true;
    }
    Move move = NoMove;
    if (text.empty() || !ParseUserMove(text.c_str(), position, &move) || !FindLegalMove(position, &move)) {
        error = text.empty() ? "no move given" : "illegal move";
        return false;
    }
    if (excluding) {
        MoveList legal;
        if (set.count < 0) {
            // From every legal move: the list holds the moves still searched.
            set.count = GenerateLegalMoves(position, legal);
            for (int i = 0; i < set.count; ++i) set.moves[i] = legal.moves[i];
        }
        // Compacts in place: kept never passes i, so no unread entry is overwritten. Excluding B
        // from A, B, C moves C to index 1 and leaves a count of 2.
        int kept = 0;
        for (int i = 0; i < set.count; ++i)
            if (!SameRootMove(set.moves[i], move)) set.moves[kept++] = set.moves[i];
        set.count = kept;
    } else if (set.count >= 0 && !Listed(set, move) && set.count < RootListLength) {
        // An unrestricted set needs no addition. After `exclude all` the count is 0, so the first
        // include makes a list of one.
        set.moves[set.count++] = move;
    }
    return true;
}

void RestrictRootMoves(EngineContext& engine, const std::vector<std::string>& moves) {
    GameState&      game = engine.game;
    std::lock_guard lock(engine.game_mutex);
    const Position& position = game.record.position;
    RootMoveSet&    set      = CurrentSet(game);
    set.count                = -1;
    if (moves.empty()) return;
    // Built apart from the game's set, which stays unrestricted unless a legal move is found.
    RootMoveSet chosen;
    chosen.count = 0;
    for (const std::string& word : moves) {
        Move move = NoMove;
        if (!ParseCoordinateMove(word.c_str(), position.side_to_move, &move) || !FindLegalMove(position, &move)) {
            PrintOutput("info string searchmoves: %s is no legal move here, left out\n", word.c_str());
            continue;
        }
        if (!Listed(chosen, move) && chosen.count < RootListLength) chosen.moves[chosen.count++] = move;
    }
    if (chosen.count == 0) {
        PrintOutput("info string searchmoves: no legal move among them, every move searched\n");
        return;
    }
    set = chosen;
}
