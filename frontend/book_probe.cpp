#include "frontend/book_probe.h"

#include <string>

#include "book/book.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "rules/fen.h"
#include "rules/notation.h"

namespace {
constexpr int MissesBeforeSilence = 2;   // a third miss in a row ends the book's game
}

int TryBookMove(GameState& game, Move* move) {
    if (game.book_off || game.engine->book_refused || game.book_misses > MissesBeforeSilence) return 0;
    // The book's keys are positions of the normal game.
    if (game.worker.search_position.chess960) return 0;
    if (ProbeBook(*game.engine, move)) {
        game.book_misses = 0;
        return 1;
    }
    game.book_misses += 1;
    return 0;
}

int ProbeBook(EngineContext& engine, Move* move) {
    if (engine.book_available == 0) return 0;
    const Position&   position = engine.game.worker.search_position;
    const std::string fen      = WriteFen(position);
    char              from[3]  = {}, to[3] = {};
    char              from_files[BookMaxCandidates], from_ranks[BookMaxCandidates];
    char              to_files[BookMaxCandidates], to_ranks[BookMaxCandidates];
    std::int32_t      count = 0;
    if (FIND_OPENING(fen.c_str(), from, to, from_files, from_ranks, to_files, to_ranks, &count) != 0 ||
        count <= 0)
        return 0;
    // The first candidate in book order, not the book's weighted choice: the engine
    // always plays its repertoire's main line.
    const char text[5] = {from_files[0], from_ranks[0], to_files[0], to_ranks[0], '\0'};
    Move       candidate = NoMove;
    if (!ParseCoordinateMove(text, position.side_to_move, &candidate) ||
        !FindLegalMove(position, &candidate)) {
        LogMessage(LOG_ERROR, "Can't convert book move %s from position %s\n", text, fen.c_str());
        return 0;
    }
    *move = candidate;
    return 1;
}
