// Evaluation speed: evaluations per second over positions near a set of start positions, and the
// cost that "perft eval" adds to a plain perft run. Run from a directory holding hashcodes.bin (or
// fresh keys are created). An optional argument repeats each timing that many times and reports the
// best.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "hashing/hash_codes.h"
#include "frontend/diagnostics.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/number_text.h"
#include "rules/position.h"
#include "search/evaluation.h"

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
    int         perft_depth;
};

constexpr BenchPosition Starts[] = {
    {"initial", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4},
    {"endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6},
    {"promotions", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4},
    {"tactical", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4},
    {"middlegame", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4},
};

struct Sample {
    Position position;
    int      phase; // of the start position, as one search would use it
};

// The legal positions one ply from the start and every fiftieth of those two plies from it,
// with the piece lists left as making moves leaves them (holes included), as the searches
// see them. Few enough to stay in the cache, as a search's positions do.
void Collect(Position& position, int plies, int phase, std::vector<Sample>& samples, int& seen) {
    MoveList   list;
    const int  count = GeneratePseudoLegalMoves(position, list);
    UndoRecord undo{};
    for (int i = 0; i < count; ++i) {
        if (!MakeMove(position, undo, &list.moves[i], 1)) continue;
        if (plies == 2 || ++seen % 50 == 0) samples.push_back({position, phase});
        if (plies > 1) Collect(position, plies - 1, phase, samples, seen);
        UnmakeMove(position, undo, list.moves[i]);
    }
}

template <typename Work> double BestSeconds(int repeats, Work work) {
    double best = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (r == 0 || elapsed.count() < best) best = elapsed.count();
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, ParseDecimal(argv[1])) : 3;
    LoadHashCodes();
    BuildAttackTables();

    std::vector<Sample>   samples;
    std::vector<Position> roots;
    for (const BenchPosition& start : Starts) {
        Position    position{};
        std::string error;
        if (!ReadFen(start.fen, position, &error)) {
            std::printf("%s: FEN rejected: %s\n", start.name, error.c_str());
            return 1;
        }
        position.hash = ComputePositionHash(position);
        roots.push_back(position);
        const int phase = ComputeGamePhase(position);
        int       seen  = 0;
        samples.push_back({position, phase});
        Collect(position, 2, phase, samples, seen);
        // The endgame terms too, whatever phase the start position has.
        if (phase != 2) {
            samples.push_back({position, 2});
            Collect(position, 2, 2, samples, seen);
        }
    }

    // Enough rounds over the samples for a run of about a second.
    constexpr long Evaluations = 5000000;
    const long     rounds      = std::max(1L, Evaluations / long(samples.size()));
    std::int64_t   checksum    = 0;
    const double   seconds     = BestSeconds(repeats, [&] {
        std::int64_t sum = 0;
        for (long round = 0; round < rounds; ++round)
            for (const Sample& sample : samples)
                sum += Evaluate(sample.position, sample.phase);
        checksum = sum;
    });
    const double   evaluations = double(rounds) * double(samples.size());
    std::printf("evaluate: %zu positions x %ld rounds in %.3f s, %.2f M evaluations/s, "
                "%.1f ns each (checksum %" PRId64 ")\n",
                samples.size(), rounds, seconds, evaluations / seconds / 1e6,
                seconds / evaluations * 1e9, checksum);

    for (std::size_t i = 0; i < roots.size(); ++i) {
        Position&     position = roots[i];
        const int     depth    = Starts[i].perft_depth;
        const int     phase    = ComputeGamePhase(position);
        std::uint64_t nodes    = 0;
        const double  plain =
            BestSeconds(repeats, [&] { nodes = CountPerftNodes(position, 0, depth, 0, phase); });
        const double with_eval =
            BestSeconds(repeats, [&] { nodes = CountPerftNodes(position, 0, depth, 1, phase); });
        std::printf("perft eval %-10s depth %d phase %d: %11" PRIu64 " nodes, %6.3f s "
                    "(plain %6.3f s), %5.1f ns more a node\n",
                    Starts[i].name, depth, phase, nodes, with_eval, plain,
                    (with_eval - plain) / double(nodes) * 1e9);
    }
    return 0;
}
