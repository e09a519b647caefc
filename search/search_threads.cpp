#include "search/search_threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "frontend/output.h"
#include "search/root_search.h"
#include "search/search_driver.h"
#include "search/search_state.h"

namespace {

struct Helper {
    GameState                         game;   // only its search fields are used
    RepetitionTable                   repetitions;
    std::unique_ptr<RepetitionNode[]> pool;
    std::thread                       thread;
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

// The settings the table was last fitted to; 0 megabytes when none was given.
std::int32_t FittedMegabytes = 0;
int          FittedThreads   = 0;

// Depths a helper leaves out, so that the helpers spread over neighbouring depths instead
// of all searching one tree: helper h skips depth d when (d + phase) / size is odd.
constexpr int SkipSize[]  = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SkipPhase[] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int SkipKinds   = int(sizeof SkipSize / sizeof SkipSize[0]);

bool SkipsDepth(int helper, int depth) {
    const int kind = (helper - 1) % SkipKinds;
    return ((depth + SkipPhase[kind]) / SkipSize[kind]) % 2 != 0;
}

// Iterative deepening without output until the main search says stop. A window that
// fails is searched again at full width.
void HelperSearch(GameState& game) {
    int          generate = 1;
    std::int32_t score    = 0;
    for (int depth = 1; depth <= MaxPly; ++depth) {
        if (depth > 1 && SkipsDepth(game.thread_index, depth)) continue;
        game.root_depth    = depth;
        std::int32_t alpha = depth > 1 ? score - 300 : -Infinity;
        std::int32_t beta  = depth > 1 ? score + 300 : Infinity;
        for (;;) {
            score    = RootSearch(game, alpha, beta, generate);
            generate = 0;
            if (game.search_status > SEARCH_PONDERING) return;
            if (score > alpha && score < beta) break;
            alpha = -Infinity;
            beta  = Infinity;
        }
        if (PollHelperSearch(game)) return;
    }
}

void HelperMain(Helper* helper) {
    std::uint32_t seen = helper->seen;
    for (;;) {
        {
            std::unique_lock lock(Pool.mutex);
            Pool.wake.wait(lock, [&] { return Pool.quit || Pool.generation != seen; });
            if (Pool.quit) return;
            seen = Pool.generation;
        }
        HelperSearch(helper->game);
        PollHelperSearch(helper->game);   // the final count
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

int SearchThreadCount() { return Pool.count + 1; }

std::size_t SearchThreadBytes(int count) {
    return std::size_t(count > 1 ? count - 1 : 0) *
           (sizeof(Helper) + sizeof(RepetitionNode) * RepetitionNodeCount);
}

int SetSearchThreadCount(int count) {
    count = count < 1 ? 1 : count > MaxSearchThreads ? MaxSearchThreads : count;
    if (count == Pool.count + 1) return count;
    EndHelpers();
    for (int i = 0; i < count - 1; ++i) {
        std::unique_ptr<Helper> helper(new (std::nothrow) Helper());
        if (helper) helper->pool.reset(new (std::nothrow) RepetitionNode[RepetitionNodeCount]());
        if (!helper || !helper->pool) {
            LogMessage(LOG_ERROR, "Search thread %d could not be created\n", i + 1);
            break;
        }
        InitRepetitionTable(helper->repetitions, helper->pool.get());
        helper->game.thread_index = i + 1;
        helper->game.repetitions  = &helper->repetitions;
        helper->seen              = Pool.generation;   // no search runs while helpers are made
        helper->thread            = std::thread(HelperMain, helper.get());
        Pool.helpers[i]           = std::move(helper);
        Pool.count                = i + 1;
    }
    LogMessage(LOG_INFO, "Search threads: %d\n", Pool.count + 1);
    return Pool.count + 1;
}

int RequestSearchThreads(EngineContext& engine, std::int64_t count, const char* source) {
    const std::int64_t taken = count < 1 ? 1 : count > MaxSearchThreads ? MaxSearchThreads : count;
    if (taken != count)
        LogMessage(LOG_WARNING, "%s %lld out of range (1 to %d): %d search threads\n", source,
                   static_cast<long long>(count), MaxSearchThreads, int(taken));
    else
        LogMessage(LOG_INFO, "%s %d: search threads for the next search\n", source, int(taken));
    engine.threads_requested = std::int32_t(taken);
    return int(taken);
}

void RequestMemory(EngineContext& engine, std::int64_t megabytes) {
    constexpr std::int64_t MostMegabytes = 1 << 20;
    const std::int64_t taken = megabytes < 1 ? 1 : megabytes > MostMegabytes ? MostMegabytes : megabytes;
    if (taken != megabytes)
        LogMessage(LOG_WARNING, "memory %lld out of range: %lld MB\n", static_cast<long long>(megabytes),
                   static_cast<long long>(taken));
    engine.memory_requested = std::int32_t(taken);
}

std::uint32_t EntriesForMemory(std::int32_t megabytes, int threads) {
    constexpr std::uint64_t Megabyte = 1048576;
    // Everything the engine keeps beside the table: its context (the game record), the
    // game's repetition pool and the helpers' records; the rest is the process's own.
    const std::uint64_t fixed = sizeof(EngineContext) + sizeof(RepetitionNode) * RepetitionNodeCount +
                                SearchThreadBytes(threads) + 2 * Megabyte;
    const std::uint64_t budget = std::uint64_t(megabytes > 0 ? megabytes : 0) * Megabyte;
    // The table's byte count must fit in 32 bits; at least one entry is kept.
    const std::uint64_t most    = HashEntriesInBytes((std::uint64_t(1) << 32) - 1);
    const std::uint64_t entries = budget > fixed ? HashEntriesInBytes(budget - fixed) : 1;
    return std::uint32_t(entries < 1 ? 1 : entries > most ? most : entries);
}

void ApplySearchSettings(EngineContext& engine) {
    const int threads = engine.threads_requested;
    if (threads >= 1 && threads != SearchThreadCount()) SetSearchThreadCount(threads);
    const std::int32_t megabytes = engine.memory_requested;
    if (megabytes <= 0 || (megabytes == FittedMegabytes && SearchThreadCount() == FittedThreads)) return;
    FittedMegabytes             = megabytes;
    FittedThreads               = SearchThreadCount();
    const std::uint32_t entries = EntriesForMemory(megabytes, FittedThreads);
    LogMessage(LOG_INFO, "Memory %d MB with %d search threads: table of %u entries\n", int(megabytes),
               FittedThreads, unsigned(entries));
    if (entries != TranspositionTable.entry_count) CreateHashTable(entries);
}

void StartHelperSearch(GameState& main) {
    if (Pool.count == 0 || main.benchmark == 1) return;
    for (int i = 0; i < Pool.count; ++i) {
        GameState& game = Pool.helpers[i]->game;
        PrepareSearch(game, main.search_position);
        game.engine          = main.engine;
        game.search_status   = SEARCH_RUNNING;
        game.root_key        = main.root_key;
        game.root_ply        = main.root_ply;
        game.hash_statistics = HashStatistics{};
        CopyRepetitions(Pool.helpers[i]->repetitions, SearchRepetitions(main));
        Pool.nodes[i + 1].value = 0;
    }
    // Published to the helpers by the wake below.
    SharedTable.on         = true;
    SharedTable.generation = std::uint16_t(SharedTable.generation % 255 + 1);
    Pool.stop = 0;
    {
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
    SharedTable.on = false;
    HashStatistics& table = TranspositionTable.statistics;
    for (int i = 0; i < Pool.count; ++i) {
        const HashStatistics& own = Pool.helpers[i]->game.hash_statistics;
        table.hits += own.hits;
        table.collisions += own.collisions;
        table.filled += own.filled;
    }
}

std::uint64_t HelperNodeCount() { return Pool.searching ? LastHelperNodeCount() : 0; }

std::uint64_t LastHelperNodeCount() {
    std::uint64_t total = 0;
    for (int i = 1; i <= Pool.count; ++i) total += Pool.nodes[i].value;
    return total;
}

int PollHelperSearch(GameState& helper) {
    helper.poll_counter               = 0;
    Pool.nodes[helper.thread_index].value = helper.node_count + helper.quiescent_node_count;
    if (Pool.stop == 0) return 0;
    helper.search_status = SEARCH_STOPPED;
    return 1;
}
