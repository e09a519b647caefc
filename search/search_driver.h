// Iterative deepening, the same for every search thread: an iteration a ply deeper each
// time, searched in an aspiration window around the last score and widened on the side
// that failed, until the job's depth, a stop from the control, or a mate found.
#pragma once
#include <cstdint>

#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_state.h"
#include "search/search_worker.h"


// What a search leaves: RESULT_CONTINUE with the line of the last finished iteration
// (or the first root move when none finished), or the mate or stalemate the root is in.
struct SearchOutcome {
    std::int32_t result;
    std::int32_t score;
    std::int32_t line_length;
    Move         line[MaxPly + 1];
};

// The worker ready to search `position`: counters, killers and lines cleared, the table
// used as by one thread. Its repetition table is the caller's to fill.
void PrepareSearch(SearchWorker& worker, const Position& position);
// Searches the prepared root. The main thread (thread_index 0) starts and stops the
// helpers and writes the search's log lines; a helper searches silently beside it.
SearchOutcome IterativeDeepening(SearchWorker& worker, const SearchJob& job);
// Each move of the root line (pv_table[0]) with the position it is played in, on a copy of
// the root, until a move the copy cannot take: the line ends there rather than corrupting
// the copy.
template <class Emit> void WalkRootLine(const SearchWorker& worker, Emit&& emit) {
    Position   copy = worker.search_position;
    UndoRecord undo;
    for (int j = 0; j < worker.pv_length[0]; ++j) {
        Move move = worker.pv_table[0][j];
        if (!IsPseudoLegalMove(copy, move)) break;
        emit(copy, move);
        MakeMove(copy, undo, &move, 0);
    }
}
// A mate found deep enough ends the search: a mate in one at once, a longer one once the
// search has looked four plies beyond it.
int ShouldStopOnMate(std::int32_t score, int root_depth);
