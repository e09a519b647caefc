/*
 * Searches the root moves once within a given window and keeps the root list ordered for the next
 * pass. The first pass generates the legal moves, filters them and orders them by a capture
 * search; later passes reuse the list as the previous one left it. A move that raises alpha or
 * reaches beta goes to place root_first and heads the line in pv_table[0]. Moves, their texts and
 * their sort values are parallel arrays, so a reordering has to carry them together. Places before
 * root_first belong to lines already found and are not searched.
 */
#include "search/root_search.h"

#include <cinttypes>
#include <cstring>
#include <utility>

#include "frontend/output.h"
#include "frontend/platform.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "search/alpha_beta.h"
#include "search/hash_table.h"
#include "search/move_ordering.h"
#include "search/quiescence.h"
#include "rules/repetition_table.h"
#include "search/search_state.h"
#include "search/search_worker.h"

namespace {


// Sorts the root places after root_first by `values`, largest first, exchanging
// neighbours only when the later value is strictly larger; texts and values move with
// their moves. The places up to root_first stay.
template <class Value> void SortRootTail(SearchWorker& worker, Value* values) {
    const int count = worker.root_move_count;
    const int first = worker.root_first + 1;
    if (count - first < 2) return;
    Move* moves = worker.move_lists[0].moves;
    // Each outer pass sinks the smallest remaining value to `last`. With first = 1, values 90 10
    // 30 20 become 90 30 20 10 in one pass, the 90 staying put.
    for (int last = count - 1; last > first; --last) {
        for (int j = first; j < last; ++j) {
            if (values[j + 1] > values[j]) {
                std::swap(moves[j], moves[j + 1]);
                std::swap(values[j], values[j + 1]);
                char text[8];
                std::memcpy(text, worker.root_move_texts[j], sizeof text);
                std::memcpy(worker.root_move_texts[j], worker.root_move_texts[j + 1], sizeof text);
                std::memcpy(worker.root_move_texts[j + 1], text, sizeof text);
            }
        }
    }
}

}   // namespace

// Lines are stored at absolute plies, so pv_length is one past the last used column, not a count
// of moves from this ply. With ply 2 and pv_length[3] = 6, columns 3 to 5 are copied from the
// child and pv_length[2] becomes 6.
void UpdatePV(SearchWorker& worker, int ply, Move move, int child_line) {
    worker.pv_table[ply][ply] = move;
    if (!child_line) {
        worker.pv_length[ply] = ply + 1;
        return;
    }
    const int length = worker.pv_length[ply + 1];
    for (int j = ply + 1; j < length; ++j) worker.pv_table[ply][j] = worker.pv_table[ply + 1][j];
    // A child that recorded no line leaves a length no greater than ply + 1; the line is then this
    // move alone.
    worker.pv_length[ply] = length > ply + 1 ? length : ply + 1;
}

void MoveRootMoveToFront(SearchWorker& worker, int index) {
    const int first = worker.root_first;
    if (index <= first) return;
    Move* moves = worker.move_lists[0].moves;
    const Move kept = moves[index];
    char       text[8];
    std::memcpy(text, worker.root_move_texts[index], sizeof text);
    // Running downward reads each place before it is overwritten. The moves passed over keep their
    // relative order, which a plain swap would not preserve.
    for (int k = index; k > first; --k) {
        moves[k] = moves[k - 1];
        std::memcpy(worker.root_move_texts[k], worker.root_move_texts[k - 1], sizeof text);
    }
    moves[first] = kept;
    std::memcpy(worker.root_move_texts[first], text, sizeof text);
}

// Compacts the list in place, which works because `kept` never runs ahead of i. Texts are not
// moved along, so this has to run before OrderRootMoves writes them. The list may end up empty.
void KeepAllowedRootMoves(SearchWorker& worker) {
    if (!worker.root_moves) return;
    MoveList& list = worker.move_lists[0];
    int       kept = 0;
    for (int i = 0; i < worker.root_move_count; ++i)
        if (RootMoveAllowed(*worker.root_moves, list.moves[i])) list.moves[kept++] = list.moves[i];
    worker.root_move_count = kept;
}

// The driver calls this alongside each exchange of two lines, so that the root places stay in step
// with the sorted lines.
void SwapRootMoves(SearchWorker& worker, int a, int b) {
    Move* moves = worker.move_lists[0].moves;
    std::swap(moves[a], moves[b]);
    char text[8];
    std::memcpy(text, worker.root_move_texts[a], sizeof text);
    std::memcpy(worker.root_move_texts[a], worker.root_move_texts[b], sizeof text);
    std::memcpy(worker.root_move_texts[b], text, sizeof text);
}

void OrderRootMoves(SearchWorker& worker) {
    Position&    position = worker.search_position;
    Move*        moves    = worker.move_lists[0].moves;
    const int    count    = worker.root_move_count;
    std::int32_t values[RootListLength];
    UndoRecord   undo;
    for (int i = 0; i < count; ++i) {
        Move move = moves[i];
        MakeMove(position, undo, &move, 0);
        // After the move the opponent is to move, so the result is negated: -150 for the opponent
        // counts as 150 here. The full window keeps the values comparable between moves.
        values[i] = -Quiesce(worker, -Infinity, Infinity, 1);
        UnmakeMove(position, undo, move);
    }
    SortRootTail(worker, values);
    // Texts are written only after the sort, from the position before the move, so each matches
    // its final place.
    for (int i = 0; i < count; ++i) {
        MoveToSan(worker.root_move_texts[i], position, moves[i]);
        if (worker.log_flags & LOG_ROOT_MOVES)
            LogMessage(LOG_DEBUG, "Root Move %s: Initial Score %d\n", worker.root_move_texts[i], values[i]);
    }
}

std::int32_t RootSearch(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int generate) {
    Position& position = worker.search_position;
    Move*     moves    = worker.move_lists[0].moves;
    if (generate) {
        worker.root_move_count = GenerateLegalMoves(position, worker.move_lists[0]);
        KeepAllowedRootMoves(worker);
        OrderRootMoves(worker);
        worker.moves_generated += std::uint64_t(worker.root_move_count);
    }
    // Mated or stalemated at every depth: a later iteration (a helper's, which goes on
    // until told to stop) must not return its window's bound instead.
    if (worker.root_move_count == 0) return position.in_check ? -MateScore : 0;

    const std::int32_t entry_alpha = alpha;
    bool               raised      = false;
    std::uint64_t      subtree[RootListLength];
    UndoRecord         undo;
    const int          first = worker.root_first;
    // A pass over part of the root scores that part, not the position: the table keeps
    // no root entry from it, and only the search for the one line reports new lines.
    const bool whole_root = first == 0 && !worker.root_moves;
    const bool reports    = worker.line_count == 1;
    for (int i = first; i < worker.root_move_count; ++i) {
        worker.root_move_index = i;
        Move                move   = moves[i];
        // Taken before the move is counted, so the difference later covers the move itself and its
        // main and quiescent nodes.
        const std::uint64_t before = worker.node_count + worker.quiescent_node_count;
        MakeMove(position, undo, &move, 0);
        ++worker.node_count;
        worker.current_line[0] = move;

        std::int32_t score       = 0;
        bool         drawn       = true;
        // The count excludes this occurrence, so 2 means the position now stands for the third
        // time and the score stays 0. Repetition is tested ahead of the fifty-move rule. The add
        // is paired with the remove below, which runs even when the search was stopped.
        const int    occurrences = AddRepetition(worker.repetitions, position);
        if (occurrences < 2 && position.halfmove_clock >= FiftyMoveHalfMoves) {
            score = -FiftyMoveScore(position, 1, worker.move_lists[1]);
        } else if (occurrences < 2) {
            drawn           = false;
            const int depth = worker.root_depth * OnePly - 90;
            if (!raised) {
                score = -AlphaBeta(worker, -beta, -alpha, 1, depth);
            } else {
                // Once a move has raised alpha, the others need only be shown to be no better,
                // which a window one point wide does cheaply. With alpha 20 and beta 320, a score
                // of 35 lies inside the real window and is searched again for its exact value; 20
                // or less is rejected at once, and 320 or more already fails high.
                score = -AlphaBeta(worker, -alpha - 1, -alpha, 1, depth);
                if (score > alpha && score < beta) score = -AlphaBeta(worker, -beta, -alpha, 1, depth);
            }
        }
        RemoveRepetition(worker.repetitions, position);
        UnmakeMove(position, undo, move);
        // Tested only after the move and its repetition entry are undone, so a stopped search
        // leaves the position and table as it found them. The score is meaningless here and is
        // dropped.
        if (worker.search_status > SEARCH_PONDERING) return 0;

        const std::uint64_t nodes = worker.node_count + worker.quiescent_node_count;
        if (worker.log_flags & LOG_SCORE) {
            // Whole seconds, so 2500 ms counts as 2, and during the first second the rate is
            // logged as 0.
            const std::uint32_t seconds = (ElapsedMilliseconds() - worker.search_start_time) / 1000;
            LogMessage(LOG_DEBUG, "Current Move: %s, score %d, alpha %d, beta %d\nNodes %" PRIu64 " NPS %d\n",
                       worker.root_move_texts[i], score, alpha, beta, nodes,
                       seconds ? std::int32_t(nodes / seconds) : 0);
        }
        subtree[i] = nodes - before;
        if (worker.log_flags & LOG_ROOT_MOVES)
            LogMessage(LOG_DEBUG, "Root Move %2d : %s, score %d, alpha %d, beta %d\n             : Nodes %" PRIu64 "\n",
                       i, worker.root_move_texts[i], score, alpha, beta, subtree[i]);

        if (score >= beta && score > alpha) {
            if (whole_root)
                StoreHashEntry(position, worker.root_depth, 0, score, move, LowerBound, 0, worker.table);
            UpdateKillers(move, worker.killers[0], position);
            if (worker.log_flags & LOG_CUTOFF)
                LogMessage(LOG_DEBUG, "Ply 0: Fail High %d against beta %d\n", score, beta);
            // The score is only a lower bound, so the line is cut to this move. Putting the move
            // in front makes the widened pass try it first.
            worker.pv_table[0][0] = move;
            worker.pv_length[0]   = 1;
            MoveRootMoveToFront(worker, i);
            return score;
        }
        if (score > alpha) {
            alpha  = score;
            raised = true;
            UpdatePV(worker, 0, move, !drawn);
            // The node counts rotate just as the moves do: with first = 0 and i = 3, counts 50 40
            // 30 90 become 90 50 40 30. Otherwise the final sort would pair counts with the wrong
            // moves. Places after i are untouched, so the loop can go on.
            if (i > first) {
                const std::uint64_t count = subtree[i];
                for (int k = i; k > first; --k) subtree[k] = subtree[k - 1];
                subtree[first] = count;
                MoveRootMoveToFront(worker, i);
            }
            if (reports) ReportThinking(worker, score, THINKING_PLAIN);
        }
        // The clock is read between root moves too, so that one long subtree cannot
        // carry the search far past its deadline.
        if (SearchTimedOut(worker)) return 0;
    }

    // Moves that took more nodes to refute are tried earlier in the next pass. The best move at
    // root_first is outside the sort, so moves[0] is still the one to store when the whole root
    // was searched.
    if (worker.root_depth >= 4) SortRootTail(worker, subtree);
    if (whole_root)
        StoreHashEntry(position, worker.root_depth, 0, alpha, moves[0],
                       alpha == entry_alpha ? UpperBound : ExactBound, 0, worker.table);
    return alpha;
}
