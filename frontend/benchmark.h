// The search benchmark: a fixed list of positions, each searched to a fixed depth from a
// fresh game and table with the fixed keys. Its total node count is the search's
// signature: it changes exactly when the search's behaviour changes.
#pragma once
#include <cstdint>
#include <span>

struct EngineContext;

struct BenchCase {
    const char* fen;
    int         depth;   // plies searched for the signature
};
// The benchmark's positions, in their order.
std::span<const BenchCase> BenchmarkPositions();

struct BenchmarkTotals {
    std::uint64_t main_nodes      = 0;
    std::uint64_t quiescent_nodes = 0;
    double        seconds         = 0;
};

// Searches the first `limit` positions of the list (all of them when `limit` is negative)
// in engine.game, calling `report` with a line for each when it is given. The engine
// thread must be idle: the benchmark overwrites the game, the table and the repetitions,
// and leaves the key tables holding the fixed keys. The book stays unused and the table
// has its default size while it runs; the table's size is restored afterwards.
BenchmarkTotals RunSearchBenchmark(EngineContext& engine, int limit, void (*report)(const char* line));

// `bench` typed at the engine: stops any search, runs the benchmark, prints
// "<N> nodes <M> nps" and leaves a new game, as `new` does.
void RunConsoleBench(EngineContext& engine);

// `tolvar bench` on the command line: the benchmark without the engine thread, ending with
// the same line. The process's exit status.
int RunBenchProgram();
