// Perft speed: counts the full tree with the validating make/unmake at every node, as the
// perft command does, checks the counts and prints nodes per second. Run from a directory
// holding hashcodes.bin (or fresh keys are created). An optional argument repeats each
// run that many times and reports the best.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "hashing/hash_codes.h"
#include "frontend/diagnostics.h"
#include "rules/fen.h"
#include "rules/number_text.h"
#include "rules/position.h"

namespace {

struct BenchCase {
    const char*   name;
    const char*   fen;
    int           depth;
    std::uint64_t nodes;   // every node of plies 1 to depth
};

constexpr BenchCase Cases[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 124132536},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5,
     197876242},
};

}   // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, ParseDecimal(argv[1])) : 1;
    LoadHashCodes();
    BuildAttackTables();

    int failures = 0;
    for (const BenchCase& bench : Cases) {
        Position    position{};
        std::string error;
        if (!ReadFen(bench.fen, position, &error)) {
            std::printf("%s: FEN rejected: %s\n", bench.name, error.c_str());
            return 1;
        }
        position.hash = ComputePositionHash(position);

        double        best  = 0;
        std::uint64_t nodes = 0;
        for (int r = 0; r < repeats; ++r) {
            const auto start = std::chrono::steady_clock::now();
            nodes            = CountPerftNodes(position, 0, bench.depth, 0, 0);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (r == 0 || elapsed.count() < best) best = elapsed.count();
        }
        const bool ok = nodes == bench.nodes;
        if (!ok) ++failures;
        std::printf("%-9s depth %d: %12" PRIu64 " nodes (expected %12" PRIu64 ", %s) in %7.3f s, "
                    "%6.2f M nodes/s\n",
                    bench.name, bench.depth, nodes, bench.nodes, ok ? "ok" : "WRONG", best,
                    best > 0 ? double(nodes) / best / 1e6 : 0.0);
    }
    return failures == 0 ? 0 : 1;
}
