// The parallel search's speed: the benchmark positions searched for a fixed time each
// with 1, 2, 4 and 8 search threads (nodes per second, all threads together), then to
// the depth one thread completed in that time (the time to reach it). Prints one table
// with the speed-ups over one thread: time to depth as the ratio of the total times and
// as the geometric mean of the positions' ratios, for all positions, then for the
// openings and middlegames and for the endgames apart. Arguments: milliseconds per
// position (default 1000), the largest thread count (default 8), positions (default
// all); a fourth argument `-v` adds a line per position and thread count.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/benchmark.h"
#include "frontend/engine.h"
#include "frontend/startup.h"
#include "frontend/time_control.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/number_text.h"
#include "search/hash_table.h"
#include "frontend/engine_search.h"
#include "search/search_threads.h"

namespace {

struct Run {
    std::uint64_t nodes   = 0;
    double        seconds = 0;
    int           depth   = 0;   // the deepest iteration the main search completed
    bool          cut     = false;   // a depth search that the time limit ended first
};

// A search to a depth is cut after this many times what one thread took, and at least
// after CutMinimum: a few positions can take far longer with helpers, and one of them
// must not hold up the table. Its time then counts as the limit's.
constexpr double CutFactor  = 10;
constexpr int    CutMinimum = 5000;

// One search of `fen` from a fresh game and table: for `milliseconds` when depth is 0,
// else to `depth` plies, cut at `milliseconds` when that is not 0.
Run Search(EngineContext& engine, const char* fen, int milliseconds, int depth) {
    GameState& game = engine.game;
    ResetGame(engine, game);
    Position    position{};
    std::string error;
    if (!ReadFen(fen, position, &error) || !SetGamePosition(game, position)) return {};
    Move       move  = NoMove;
    const auto start = std::chrono::steady_clock::now();
    // Helpers search too; nothing is played.
    SearchQuietly(game, PURPOSE_COMMAND_LINE, depth, milliseconds, &move);
    Run run;
    run.cut     = depth > 0 && game.worker.search_status == SEARCH_OUT_OF_TIME;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.nodes   = game.worker.node_count + game.worker.quiescent_node_count + LastHelperNodeCount();
    run.depth   = game.worker.finished_depth;   // root_depth is the iteration the time cut short
    return run;
}

}   // namespace

// Where the benchmark's endgames begin: they are reported apart from the openings and
// middlegames, since their trees (few pieces, deep iterations) share out differently.
constexpr int FirstEndgame = 20;

struct Group {
    double one = 0, many = 0;   // time to depth: one thread, this count
    double log_ratio = 0;       // sum of log(one / many)
    int    count = 0;
    void   Add(double one_time, double time) {
        one += one_time;
        many += time;
        log_ratio += std::log(one_time > 0 && time > 0 ? one_time / time : 1);
        count += 1;
    }
    double Ratio() const { return many > 0 ? one / many : 0; }
    double Geometric() const { return count ? std::exp(log_ratio / count) : 0; }
};

int main(int argc, char** argv) {
    const int milliseconds = argc > 1 ? std::max(10, ParseDecimal(argv[1])) : 1000;
    const int most_threads = argc > 2 ? std::clamp(ParseDecimal(argv[2]), 1, MaxSearchThreads) : 8;
    const auto positions   = BenchmarkPositions();
    const int  count       = argc > 3 ? std::clamp(ParseDecimal(argv[3]), 1, int(positions.size()))
                                      : int(positions.size());
    const bool verbose = argc > 4 && std::string(argv[4]) == "-v";
    BuildAttackTables();
    UseSeededHashCodes();
    CreateHashTable(DefaultHashEntries);
    auto engine = std::make_unique<EngineContext>();

    std::vector<int> thread_counts;
    for (int threads = 1; threads <= most_threads; threads *= 2) thread_counts.push_back(threads);
    std::vector<int>    depths(std::size_t(count), 0);
    std::vector<double> one_times(std::size_t(count), 0);
    double              one_nps = 0;
    std::printf("%d positions, %d ms each; time to depth: to the depth one thread completed in that time\n",
                count, milliseconds);
    std::printf("speed-ups over one thread: nodes per second; time to depth as total time, and as the\n"
                "geometric mean of the per-position ratios, for all positions, openings and middlegames\n"
                "(the first %d) and endgames\n\n", FirstEndgame);
    std::printf("threads  M nodes/s  speed-up | time to depth (s)  total  geo-mean | middle: total geo | end: total geo\n");
    std::fflush(stdout);
    for (const int threads : thread_counts) {
        SetSearchThreadCount(threads);
        std::uint64_t nodes   = 0;
        double        seconds = 0;
        for (int i = 0; i < count; ++i) {
            const Run run = Search(*engine, positions[std::size_t(i)].fen, milliseconds, 0);
            nodes += run.nodes;
            seconds += run.seconds;
            if (threads == 1) depths[std::size_t(i)] = std::max(1, run.depth);
        }
        Group all, middle, end;
        double to_depth = 0;
        int    cuts     = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t at = std::size_t(i);
            const int limit = threads == 1 ? 0 : std::max(CutMinimum, int(one_times[at] * CutFactor * 1000));
            const Run run   = Search(*engine, positions[at].fen, limit, depths[at]);
            cuts += run.cut ? 1 : 0;
            to_depth += run.seconds;
            if (threads == 1) one_times[at] = run.seconds;
            all.Add(one_times[at], run.seconds);
            (i < FirstEndgame ? middle : end).Add(one_times[at], run.seconds);
            if (verbose)
                std::printf("  %d threads, depth %2d: %8.3f s%s  %s\n", threads, depths[at], run.seconds,
                            run.cut ? " (cut)" : "", positions[at].fen);
        }
        const double nps = seconds > 0 ? double(nodes) / seconds : 0;
        if (threads == 1) one_nps = nps;
        std::printf("%7d %10.2f %9.2f | %17.3f %6.2f %9.2f | %13.2f %4.2f | %10.2f %4.2f%s\n", threads,
                    nps / 1e6, one_nps > 0 ? nps / one_nps : 0, to_depth, all.Ratio(), all.Geometric(),
                    middle.Ratio(), middle.Geometric(), end.Ratio(), end.Geometric(),
                    cuts ? ("   " + std::to_string(cuts) + " cut").c_str() : "");
        std::fflush(stdout);
    }
    SetSearchThreadCount(1);
    FreeHashTable();
    return 0;
}
