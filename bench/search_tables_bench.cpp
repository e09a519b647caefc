// Speed of the per-node table work of the search: ordering generated move lists with
// killers, and transposition-table stores and probes on the default-sized table. The
// lists come from random playouts, so that the branch predictor cannot learn them as it
// would a handful of lists ordered over and over. Run from a directory holding
// hashcodes.bin (or fresh keys are created). An optional argument repeats each run that
// many times and reports the best.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/number_text.h"
#include "search/hash_table.h"
#include "search/move_ordering.h"

namespace {

constexpr const char* Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

struct OrderCase {
    Position   position;
    MoveList   list;
    int        count;
    KillerSlot killers[2];
};

template <typename Work>
double BestSeconds(int repeats, Work work) {
    double best = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (r == 0 || elapsed.count() < best) best = elapsed.count();
    }
    return best;
}

}   // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, ParseDecimal(argv[1])) : 3;
    LoadHashCodes();
    BuildAttackTables();

    // Ordering: the lists of the positions along random playouts, each with two killers
    // taken from its own list, one of them usually occupied.
    std::vector<OrderCase> cases;
    std::mt19937           playout(5);
    for (const char* fen : Fens) {
        Position    position{};
        std::string error;
        if (!ReadFen(fen, position, &error)) {
            std::printf("FEN rejected: %s\n", error.c_str());
            return 1;
        }
        for (int game = 0; game < 4; ++game) {
            Position board = position;
            for (int ply = 0; ply < 80; ++ply) {
                OrderCase c{};
                c.position = board;
                c.count    = GeneratePseudoLegalMoves(board, c.list);
                MoveList legal;
                const int legal_count = GenerateLegalMoves(board, legal);
                if (legal_count == 0 || c.count < 2) break;
                c.killers[0] = {c.list.moves[playout() % c.count], int(playout() % 4)};
                c.killers[1] = {c.list.moves[playout() % c.count], int(playout() % 4)};
                cases.push_back(c);
                UndoRecord undo;
                Move       move = legal.moves[playout() % legal_count];
                MakeMove(board, undo, &move, 0);
            }
        }
    }
    constexpr int OrderRounds = 1000;
    std::uint64_t checksum    = 0;
    const double  order_time  = BestSeconds(repeats, [&] {
        for (int round = 0; round < OrderRounds; ++round) {
            for (OrderCase& c : cases) {
                Move moves[MoveListCapacity];
                std::copy_n(c.list.moves, c.count, moves);
                OrderMoves(moves, c.count, c.killers, c.position);
                checksum += moves[0];
            }
        }
    });
    const double calls    = double(OrderRounds) * double(cases.size());
    const auto   by_count = [](const OrderCase& a, const OrderCase& b) { return a.count < b.count; };
    std::printf("OrderMoves      : %8.1f ns per list, %6.2f M lists/s (%zu lists of %d to %d moves)\n",
                order_time / calls * 1e9, calls / order_time / 1e6, cases.size(),
                std::min_element(cases.begin(), cases.end(), by_count)->count,
                std::max_element(cases.begin(), cases.end(), by_count)->count);

    // Table: stores then probes of random keys, about half of the probes hits.
    if (!CreateHashTable(DefaultHashEntries)) return 1;
    constexpr int              Keys = 1 << 20;
    std::vector<std::uint64_t> keys(Keys);
    std::mt19937_64            random(1);
    for (std::uint64_t& key : keys) key = random() | 1;
    Position position{};
    TableUse use = BeginTableUse(TABLE_ONE_THREAD);
    const double store_time = BestSeconds(repeats, [&] {
        for (int i = 0; i < Keys; i += 2) {
            position.hash = keys[i];
            StoreHashEntry(position, 120, 3, i, Move(i), ExactBound, 0, use);
        }
    });
    std::int32_t score  = 0;
    int          threat = 0;
    Move         move   = 0;
    const double probe_time = BestSeconds(repeats, [&] {
        for (int i = 0; i < Keys; ++i) {
            position.hash = keys[i];
            checksum += ProbeHashTable(position, 60, 3, -100, 100, &score, &threat, &move, use) + move;
        }
    });
    std::printf("StoreHashEntry  : %8.1f ns per store, %6.2f M stores/s\n",
                store_time / (Keys / 2) * 1e9, Keys / 2 / store_time / 1e6);
    std::printf("ProbeHashTable  : %8.1f ns per probe, %6.2f M probes/s (half of them miss)\n",
                probe_time / Keys * 1e9, Keys / probe_time / 1e6);
    std::printf("checksum %" PRIu64 "\n", checksum);
    FreeHashTable();
    return 0;
}
