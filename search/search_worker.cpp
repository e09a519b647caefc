/*
 * Puts a search thread's record into an idle state, with one line to find and no restriction on
 * root moves, and decides by a linear scan whether a root move may be played.
 */
#include "search/search_worker.h"

void InitSearchWorker(SearchWorker& worker, int thread_index) {
    worker.thread_index    = thread_index;
    worker.poll_interval   = thread_index == 0 ? PollInterval : HelperPollInterval;
    worker.search_status   = SEARCH_STOPPED;
    worker.root_move_count = 0;
    worker.root_move_index = 0;
    worker.line_total      = 0;
    worker.line_count      = 1;
    worker.root_moves      = nullptr;
    worker.root_first      = 0;
    worker.shown_line      = 0;
    worker.table           = TableUse{TABLE_ONE_THREAD, 0, HashStatistics{}};
    InitRepetitionTable(worker.repetitions, worker.repetition_nodes);
}

bool RootMoveAllowed(const RootMoveSet& set, Move move) {
    // A negative count means there is no list; a count of zero skips the loop and refuses every
    // move.
    if (set.count < 0) return true;
    for (int i = 0; i < set.count; ++i)
        if (SameRootMove(set.moves[i], move)) return true;
    return false;
}
