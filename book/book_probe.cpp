#include "book/book_probe.h"

#include "frontend/engine.h"

namespace {
constexpr int MissesBeforeSilence = 2;   // a third miss in a row ends the book's game
}

int TryBookMove(GameState& game, Move* move) {
    if (game.book_misses > MissesBeforeSilence) return 0;
    if (ProbeBook(*game.engine, move)) {
        game.book_misses = 0;
        return 1;
    }
    game.book_misses += 1;
    return 0;
}

int ProbeBook(EngineContext& engine, Move*) {
    // No book is loaded until the book files exist; every probe is then a miss.
    if (engine.book_available == 0) return 0;
    return 0;
}
