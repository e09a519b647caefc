#include "search/search_worker.h"

void InitSearchWorker(SearchWorker& worker, int thread_index) {
    worker.thread_index    = thread_index;
    worker.poll_interval   = thread_index == 0 ? PollInterval : HelperPollInterval;
    worker.search_status   = SEARCH_STOPPED;
    worker.root_move_count = 0;
    worker.root_move_index = 0;
    worker.table           = TableUse{TABLE_ONE_THREAD, 0, HashStatistics{}};
    InitRepetitionTable(worker.repetitions, worker.repetition_nodes);
}
