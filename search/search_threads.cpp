#include "search/search_threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "frontend/output.h"
#include "search/hash_table.h"
#include "search/search_driver.h"
#include "search/search_state.h"
#include "search/search_worker.h"

namespace {

struct Helper {
    SearchWorker worker;
    SearchJob    job;   // the main search's, without its limits
    std::thread  thread;
    // The last search it has run: the count when it was made, since a search may be
    // started before its thread first runs.
    std::uint32_t                     seen = 0;
};

struct HelperPool {
    std::mutex              mutex;
    std::condition_variable wake;   // a new search or the end
    std::condition_variable idle;   // the last running helper has stopped
    std::uint32_t           generation = 0;   // searches started; a helper runs once each
    int                     running    = 0;   // helpers still searching
    bool                    quit       = false;
    bool                    searching  = false;   // between Start and StopHelperSearch
    int                     count      = 0;       // helpers made
    std::unique_ptr<Helper> helpers[MaxSearchThreads - 1];
    // Read by helpers at each poll; publishes nothing, the stop's wait does that.
    alignas(64) Relaxed<std::int32_t> stop;
    // One cache line per helper: each writes its own at every poll.
    struct alignas(64) Count { Relaxed<std::uint64_t> value; };
    Count                   nodes[MaxSearchThreads];   // per helper number
};

HelperPool Pool;

// Helper h skips depth d when (d + phase) / size is odd.
constexpr int SkipSize[]  = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SkipPhase[] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int SkipKinds   = int(sizeof SkipSize / sizeof SkipSize[0]);

// A helper's poll, at its node interval and between its root moves: publishes its node
// count, and stops its search once the main search has ended.
int PollHelper(void*, SearchWorker& helper) {
    Pool.nodes[helper.thread_index].value = WorkerNodes(helper);
    if (Pool.stop == 0) return 0;
    helper.search_status = SEARCH_STOPPED;
    return 1;
}

// Hears only the helpers' stop flag and reports nothing.
constexpr SearchControl HelperControl{nullptr, PollHelper, PollHelper, nullptr};

void HelperMain(Helper* helper) {
    std::uint32_t seen = helper->seen;
    for (;;) {
        {
            std::unique_lock lock(Pool.mutex);
            Pool.wake.wait(lock, [&] { return Pool.quit || Pool.generation != seen; });
            if (Pool.quit) return;
            seen = Pool.generation;
        }
        IterativeDeepening(helper->worker, helper->job);
        PollHelper(nullptr, helper->worker);   // the final count
        std::lock_guard lock(Pool.mutex);
        if (--Pool.running == 0) Pool.idle.notify_all();
    }
}

void EndHelpers() {
    {
        std::lock_guard lock(Pool.mutex);
        Pool.quit = true;
    }
    Pool.wake.notify_all();
    for (int i = 0; i < Pool.count; ++i) {
        if (Pool.helpers[i]->thread.joinable()) Pool.helpers[i]->thread.join();
        Pool.helpers[i].reset();
    }
    Pool.count = 0;
    std::lock_guard lock(Pool.mutex);
    Pool.quit = false;
}

// A process that ends without setting the count back (an exit from anywhere) must not
// destroy joinable threads: this object goes before the pool it ends.
struct HelperPoolEnd {
    ~HelperPoolEnd() {
        Pool.stop = 1;
        EndHelpers();
    }
} PoolEnd;

}   // namespace

bool HelperSkipsDepth(int helper, int depth) {
    const int kind = (helper - 1) % SkipKinds;
    return ((depth + SkipPhase[kind]) / SkipSize[kind]) % 2 != 0;
}

int SearchThreadCount() { return Pool.count + 1; }

std::size_t SearchThreadBytes(int count) {
    // Beside its record, each thread's stack and thread-local state, as far as a search
    // touches them (measured: about 12 KB).
    constexpr std::size_t ThreadBytes = 64 * 1024;
    return std::size_t(count > 1 ? count - 1 : 0) * (sizeof(Helper) + ThreadBytes);
}

int SetSearchThreadCount(int count) {
    count = count < 1 ? 1 : count > MaxSearchThreads ? MaxSearchThreads : count;
    if (count == Pool.count + 1) return count;
    EndHelpers();
    for (int i = 0; i < count - 1; ++i) {
        std::unique_ptr<Helper> helper(new (std::nothrow) Helper());
        if (!helper) {
            LogMessage(LOG_ERROR, "Search thread %d could not be created\n", i + 1);
            break;
        }
        InitSearchWorker(helper->worker, i + 1);
        helper->worker.control = &HelperControl;
        helper->seen           = Pool.generation;   // no search runs while helpers are made
        helper->thread         = std::thread(HelperMain, helper.get());
        Pool.helpers[i]        = std::move(helper);
        Pool.count             = i + 1;
    }
    LogMessage(LOG_INFO, "Search threads: %d\n", Pool.count + 1);
    return Pool.count + 1;
}

void StartHelperSearch(SearchWorker& main, const SearchJob& job) {
    const bool helpers = Pool.count > 0 && job.purpose != PURPOSE_BENCH;
    main.table         = BeginTableUse(helpers ? TABLE_SHARED : TABLE_ONE_THREAD);
    if (!helpers) return;
    // The helpers search without limits until the main search stops them.
    // They look for as many lines, among the same root moves.
    for (int i = 0; i < Pool.count; ++i) {
        Helper& helper = *Pool.helpers[i];
        PrepareSearch(helper.worker, main.search_position);
        helper.worker.table       = TableUse{main.table.policy, main.table.generation, HashStatistics{}};
        helper.job                = job;
        helper.job.max_depth      = MaxPly;
        helper.job.pondering      = false;
        helper.job.lone_move_ends = false;
        helper.job.log_flags      = 0;
        CopyRepetitions(helper.worker.repetitions, main.repetitions);
        Pool.nodes[i + 1].value = 0;
    }
    Pool.stop = 0;
    {
        // Publishes the helpers' records to them.
        std::lock_guard lock(Pool.mutex);
        Pool.running   = Pool.count;
        Pool.searching = true;
        Pool.generation += 1;
    }
    Pool.wake.notify_all();
}

void StopHelperSearch() {
    if (!Pool.searching) return;
    Pool.stop = 1;
    std::unique_lock lock(Pool.mutex);
    Pool.idle.wait(lock, [] { return Pool.running == 0; });
    Pool.searching = false;
    for (int i = 0; i < Pool.count; ++i) EndTableUse(Pool.helpers[i]->worker.table);
}

std::uint64_t HelperNodeCount() { return Pool.searching ? LastHelperNodeCount() : 0; }

std::uint64_t LastHelperNodeCount() {
    std::uint64_t total = 0;
    for (int i = 1; i <= Pool.count; ++i) total += Pool.nodes[i].value;
    return total;
}
