/*
 * Searches a fixed list of positions to set depths and adds up nodes and time, so that two builds
 * can be compared by node count and speed. RunSearchBenchmark does the work for both entry points:
 * it saves the table size and the book flag, puts the engine in a fixed state, searches each
 * position from a reset game, then restores what it saved. RunConsoleBench calls it inside a
 * running engine, which must first be synced; RunBenchProgram sets up the tables itself and
 * reports to stdout. Both finish with the same line of total nodes and nodes per second.
 */
#include "frontend/benchmark.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/startup.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "search/hash_table.h"
#include "frontend/engine_search.h"

namespace {

// Editing a FEN or a depth can change the node total though the search is unchanged. A limit
// counts from the front, so the order decides what a short run covers.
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

}   // namespace

// The span refers to the static array, so it stays valid for the whole run and copies nothing.
std::span<const BenchCase> BenchmarkPositions() { return Cases; }

namespace {

std::uint64_t NodesPerSecond(std::uint64_t nodes, double seconds) {
    // A run that searched nothing has zero seconds and gives 0 instead of a division by zero. The
    // fraction is dropped: 3,000,000 nodes in 1.5 s give 2,000,000.
    return seconds > 0 ? std::uint64_t(double(nodes) / seconds) : 0;
}

void ReportToConsole(const char* line) { PrintOutput("%s\n", line); }
void ReportToStdout(const char* line) { std::printf("%s\n", line); }

}   // namespace

BenchmarkTotals RunSearchBenchmark(EngineContext& engine, int limit, void (*report)(const char* line)) {
    // Both values are read before anything is changed, because the end of the function restores
    // from them.
    const std::uint32_t table_entries  = TranspositionTable.entry_count;
    const std::int32_t  book_available = engine.book_available;
    if (table_entries != DefaultHashEntries) CreateHashTable(DefaultHashEntries);
    // With this at 0 ProbeBook returns a miss at once, so no book move can stand in for a search.
    engine.book_available = 0;
    // The keys are switched before the first ResetGame, which then clears any table entries stored
    // under the old ones.
    UseSeededHashCodes();

    BenchmarkTotals totals;
    int             searched = 0;
    for (const BenchCase& bench : Cases) {
        // With a limit of 3 the test sees 0, 1 and 2, then stops at 3. A negative limit never
        // matches, so the whole list runs; 0 runs nothing.
        if (searched++ == limit) break;
        GameState& game = engine.game;
        ResetGame(engine, game);   // clears the table and the repetitions too
        Position    position{};
        std::string error;
        // The list is ours and every FEN in it is checked by the signature test.
        if (!ReadFen(bench.fen, position, &error) || !SetGamePosition(game, position)) continue;
        Move       move  = NoMove;
        // Only the search is timed, not the reset or the FEN reading, and a steady clock is
        // unaffected by changes to the system time.
        const auto start = std::chrono::steady_clock::now();
        SearchQuietly(game, PURPOSE_BENCH, bench.depth, 0, &move);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        totals.main_nodes += game.worker.node_count;
        totals.quiescent_nodes += game.worker.quiescent_node_count;
        totals.seconds += elapsed.count();
        if (report) {
            // The text before the FEN takes 39 characters at its normal widths; snprintf would cut
            // a longer line to fit.
            char line[160];
            std::snprintf(line, sizeof line, "depth %2d %12" PRIu64 " nodes %7.3f s  %s", bench.depth,
                          game.worker.node_count + game.worker.quiescent_node_count, elapsed.count(), bench.fen);
            report(line);
        }
    }

    engine.book_available = book_available;
    if (TranspositionTable.entry_count != table_entries) CreateHashTable(table_entries);
    // Without this the game would still hold the last benchmark position, and the table its
    // entries.
    ResetGame(engine, engine.game);
    return totals;
}

void RunConsoleBench(EngineContext& engine) {
    // The benchmark searches on this thread in the game's own record: the engine thread
    // must have stopped first.
    if (!SyncEngine(engine)) {
        PrintOutput("Error (engine busy): bench\n");
        return;
    }
    const BenchmarkTotals totals = RunSearchBenchmark(engine, -1, ReportToConsole);
    const std::uint64_t   nodes  = totals.main_nodes + totals.quiescent_nodes;
    PrintOutput("%" PRIu64 " nodes %" PRIu64 " nps\n", nodes, NodesPerSecond(nodes, totals.seconds));
    // Beyond the reset already done, this clears the clock settings and the ponder and analysis
    // state.
    NewGame(engine);
}

int RunBenchProgram() {
    BuildAttackTables();
    // A table that can't be allocated ends the program with status 1 before any search.
    if (!CreateHashTable(DefaultHashEntries)) return 1;
    EngineContext& engine = Engine;
    engine.hash_entries   = std::int32_t(DefaultHashEntries);
    const BenchmarkTotals totals = RunSearchBenchmark(engine, -1, ReportToStdout);
    const std::uint64_t   nodes  = totals.main_nodes + totals.quiescent_nodes;
    std::printf("%" PRIu64 " nodes %" PRIu64 " nps\n", nodes, NodesPerSecond(nodes, totals.seconds));
    FreeHashTable();
    return 0;
}
