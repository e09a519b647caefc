// perft and perf: node counts and timings of generation and the validating make/unmake.
#include "frontend/diagnostics.h"

#include <cinttypes>
#include <climits>
#include <cstring>

#include "frontend/output.h"
#include "frontend/platform.h"
#include "rules/make_move.h"
#include "rules/make_move_inline.h"
#include "rules/move_gen.h"
#include "rules/number_text.h"
#include "search/evaluation.h"
#include "search/search_state.h"

namespace {

double Seconds(std::uint32_t start) { return std::uint32_t(ElapsedMilliseconds() - start) * 0.001; }

// A rate per second; a run too quick for the millisecond clock reports 0.
double Rate(double count, double seconds) { return seconds > 0 ? count / seconds : 0.0; }

int TruncatedRate(double count, double seconds) {
    const double rate = Rate(count, seconds);
    return rate >= double(INT_MAX) ? INT_MAX : int(rate);
}

// A plain count never evaluates, so it leaves the evaluation's running sums alone.
template <int Side, bool Evaluating>
std::uint64_t CountFor(Position& position, int depth, int requested_depth, int phase) {
    using namespace make_move_detail;
    MoveList  list;
    const int count = GeneratePseudoLegalMoves(position, list);
    if (count == 0) return 0;
    std::uint64_t nodes = 0;
    UndoRecord    undo{};
    for (int i = 0; i < count; ++i) {
        if (!MakeMoveAs<Side, Evaluating>(position, undo, &list.moves[i], 1)) continue;
        if constexpr (Evaluating) {
            // Kept in a volatile so that the inlined evaluation is not optimised away:
            // timing it is the point of the run.
            volatile std::int32_t score = Evaluate(position, phase);
            (void)score;
        }
        ++nodes;
        if (depth + 1 < requested_depth)
            nodes += CountFor<Side ^ 1, Evaluating>(position, depth + 1, requested_depth, phase);
        UnmakeFor<Side, Evaluating>(position, undo, list.moves[i]);
    }
    return nodes;
}

}   // namespace

std::uint64_t CountPerftNodes(Position& position, int depth, int requested_depth, int evaluate,
                              int phase) {
    if (evaluate)
        return position.side_to_move == WHITE
                   ? CountFor<WHITE, true>(position, depth, requested_depth, phase)
                   : CountFor<BLACK, true>(position, depth, requested_depth, phase);
    return position.side_to_move == WHITE
               ? CountFor<WHITE, false>(position, depth, requested_depth, phase)
               : CountFor<BLACK, false>(position, depth, requested_depth, phase);
}

void RunPerft(Position& position, const char* argument) {
    if (!argument) argument = "";
    int evaluate = 0;
    int depth    = 0;
    if (std::strncmp(argument, "eval ", 5) == 0) {
        evaluate = 1;
        depth    = ParseDecimal(argument + 5);
    } else {
        depth = ParseDecimal(argument);
    }
    // Deeper than any search goes, a count would run for ever, and a depth in the
    // thousands would overflow the stack with its move lists.
    if (depth > MaxPly) {
        PrintOutput("Error (depth above %d): perft %s\n", MaxPly, argument);
        return;
    }
    const int           phase   = ComputeGamePhase(position);
    const std::uint32_t start   = ElapsedMilliseconds();
    const std::uint64_t nodes   = CountPerftNodes(position, 0, depth, evaluate, phase);
    const double        seconds = Seconds(start);
    PrintOutput("perft : %" PRIu64 " nodes found for depth %d in %.3f seconds (%.6f ps)\n", nodes,
                depth, seconds, Rate(double(nodes), seconds));
}

void RunPerf(Position& position) {
    MoveList      list;
    constexpr int Repetitions = 1000000;

    std::uint32_t start = ElapsedMilliseconds();
    std::int32_t  total = 0;
    for (int i = 0; i < Repetitions; ++i)
        total += GeneratePseudoLegalMoves(position, list);
    double seconds = Seconds(start);
    PrintConsole("Generated %d moves in %2.6f seconds (%d ps)\n", total, seconds,
                 TruncatedRate(total, seconds));

    start             = ElapsedMilliseconds();
    std::int32_t made = 0;
    UndoRecord   undo;
    for (int i = 0; i < Repetitions; ++i) {
        const int count = GeneratePseudoLegalMoves(position, list);
        made += count;
        for (int j = count - 1; j >= 0; --j)
            if (MakeMove(position, undo, &list.moves[j], 1))
                UnmakeMove(position, undo, list.moves[j]);
    }
    seconds = Seconds(start);
    PrintConsole("Generated and made / unmade %d moves in %2.6f seconds (%d ps)\n", made, seconds,
                 TruncatedRate(made, seconds));
}
