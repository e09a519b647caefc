// Search speed and behaviour: the engine's benchmark list, each position searched to a
// fixed depth with a fresh table and game and the fixed keys. The total node count is the
// search's signature: it changes exactly when the search's behaviour changes. An optional
// argument repeats the whole list that many times and reports the best time; a second
// one searches only that many positions of the list (for profiling under a simulator).
// With `--signature FILE` it runs the whole list once and fails unless the node count is
// the one the file records: a change of the search's behaviour must change that file.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "frontend/benchmark.h"
#include "frontend/engine.h"
#include "rules/number_text.h"
#include "search/hash_table.h"

namespace {

void PrintLine(const char* line) { std::printf("%s\n", line); }

// The process's resident memory in kilobytes, 0 where the system does not say.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string   line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    const char* signature_file = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--signature") == 0) {
        signature_file = argv[2];
        argc           = 1;
    }
    const int repeats = argc > 1 ? std::max(1, ParseDecimal(argv[1])) : 1;
    const int limit   = argc > 2 ? std::max(1, ParseDecimal(argv[2])) : -1;
    BuildAttackTables();
    CreateHashTable(DefaultHashEntries);
    auto engine = std::make_unique<EngineContext>();

    BenchmarkTotals best;
    for (int r = 0; r < repeats; ++r) {
        const BenchmarkTotals run = RunSearchBenchmark(*engine, limit, r == 0 ? PrintLine : nullptr);
        if (r == 0 || run.seconds < best.seconds) best = run;
    }
    const std::uint64_t nodes = best.main_nodes + best.quiescent_nodes;
    std::printf("search signature: %" PRIu64 " nodes (%" PRIu64 " main, %" PRIu64 " quiescence)\n",
                nodes, best.main_nodes, best.quiescent_nodes);
    std::printf("search speed: %.3f s, %.2f M nodes/s\n", best.seconds,
                best.seconds > 0 ? double(nodes) / best.seconds / 1e6 : 0.0);
    std::printf("resident memory: %ld kB (default table of %u entries)\n", ResidentKilobytes(),
                unsigned(DefaultHashEntries));
    FreeHashTable();
    if (signature_file) {
        std::ifstream       file(signature_file);
        unsigned long long expected = 0;
        if (!(file >> expected)) {
            std::printf("cannot read the recorded signature from %s\n", signature_file);
            return 1;
        }
        if (expected != nodes) {
            std::printf("signature changed: recorded %llu, now %llu\n", expected,
                        static_cast<unsigned long long>(nodes));
            return 1;
        }
        std::printf("signature as recorded\n");
    }
    return 0;
}
