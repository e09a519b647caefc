// Search speed and behaviour: a fixed list of positions, each searched to a fixed depth
// with a fresh table and game. The total node count is the search's signature: it
// changes exactly when the search's behaviour changes. Run from a directory holding
// hashcodes.bin (the keys decide the table's collisions, and so the count). An optional
// argument repeats the whole list that many times and reports the best time; a second
// one searches only that many positions of the list (for profiling under a simulator).
// With `--signature FILE` it runs the whole list once and fails unless the node count is
// the one the file records: a change of the search's behaviour must change that file.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "frontend/engine.h"
#include "frontend/startup.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "search/hash_table.h"
#include "search/repetition_table.h"
#include "search/search_driver.h"

namespace {

struct BenchCase {
    const char* fen;
    int         depth;
};

constexpr BenchCase Cases[] = {
    // Openings
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 9},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 9},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 9},
    {"rnbqkb1r/pp3ppp/4pn2/2pp4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 0 5", 9},
    // Middle games
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 8},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 8},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 8},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 8},
    {"r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10", 9},
    {"2rq1rk1/pb2bppp/1pn1pn2/3p4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 12", 8},
    {"r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K w - - 0 15", 8},
    {"3r1rk1/pp3ppp/2n1b3/q1bp4/8/P1N1PN2/1PQ1BPPP/R4RK1 w - - 0 14", 8},
    // Tactics
    {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 8},
    {"r1b1kb1r/3q1ppp/pBp1pn2/8/Np3P2/5B2/PPP3PP/R2QK2R w KQkq - 0 1", 8},
    {"5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1", 8},
    {"r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PP1/R3KR2 w Q - 0 1", 8},
    {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", 8},
    {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 8},
    {"1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1", 8},
    // Endgames
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12},
    {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 16},
    {"8/8/4k3/8/2p5/8/B2P2K1/8 w - - 0 1", 13},
    {"8/8/8/8/8/8/6k1/4K2R w K - 0 1", 13},
    {"8/5k2/8/8/8/8/5PK1/8 w - - 0 1", 15},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 11},
    {"8/8/1p6/1P1k4/3P4/4K3/8/8 w - - 0 1", 16},
    {"2r3k1/5pp1/7p/8/8/1P5P/5PP1/2R3K1 w - - 0 1", 11},
    {"8/3k4/8/8/3K4/8/3Q4/8 w - - 0 1", 11},
    {"4r1k1/p4ppp/1p6/2p5/2P5/1P3N2/P4PPP/5RK1 w - - 0 1", 10},
};

struct Totals {
    std::uint64_t main_nodes  = 0;
    std::uint64_t quiet_nodes = 0;
    double        seconds     = 0;
};

Totals RunAll(EngineContext& engine, bool show, int limit) {
    Totals totals;
    int    searched = 0;
    for (const BenchCase& bench : Cases) {
        if (searched++ == limit) break;
        GameState& game = engine.game;
        ResetGame(engine, game);   // clears the table and the repetitions too
        Position    position{};
        std::string error;
        if (!ReadFen(bench.fen, position, &error) || !SetGamePosition(game, position)) {
            std::printf("FEN rejected: %s: %s\n", bench.fen, error.c_str());
            std::exit(1);
        }
        game.post_thinking     = 0;
        game.max_depth         = bench.depth;
        game.time_control.kind = TIME_DEPTH_ONLY;

        Move       move  = NoMove;
        const auto start = std::chrono::steady_clock::now();
        Think(game, &move);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        totals.main_nodes += game.node_count;
        totals.quiet_nodes += game.quiescent_node_count;
        totals.seconds += elapsed.count();
        if (show)
            std::printf("depth %2d %12" PRIu64 " nodes %7.3f s  %s\n", bench.depth,
                        game.node_count + game.quiescent_node_count, elapsed.count(), bench.fen);
    }
    return totals;
}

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
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const int limit   = argc > 2 ? std::max(1, std::atoi(argv[2])) : -1;
    LoadHashCodes();
    BuildAttackTables();
    CreateHashTable(DefaultHashEntries);
    auto engine = std::make_unique<EngineContext>();

    Totals best;
    for (int r = 0; r < repeats; ++r) {
        const Totals run = RunAll(*engine, r == 0, limit);
        if (r == 0 || run.seconds < best.seconds) best = run;
    }
    const std::uint64_t nodes = best.main_nodes + best.quiet_nodes;
    std::printf("search signature: %" PRIu64 " nodes (%" PRIu64 " main, %" PRIu64 " quiescence)\n",
                nodes, best.main_nodes, best.quiet_nodes);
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
