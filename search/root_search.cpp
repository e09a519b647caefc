/*
 * Searches the moves at the root of the tree once for each call, and keeps the move list in the
 * order that later calls should try it. The first call of a search generates the moves and ranks
 * them by a quiescence score; later calls reuse the list as the previous ones left it. Moves,
 * their texts and any per-move values are parallel arrays, so each reordering shifts them
 * together. A move that raises alpha goes to the front and heads the line in `pv_table[0]`, which
 * the iterative deepening reads afterwards.
 */
#include "search/root_search.h"

#include <cinttypes>
#include <cstring>
#include <utility>

#include "frontend/configuration.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/search_poll.h"
#include "frontend/time_control.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "search/alpha_beta.h"
#include "search/hash_table.h"
#include "search/move_ordering.h"
#include "search/quiescence.h"
#include "search/repetition_table.h"
#include "search/search_driver.h"
#include "search/search_state.h"
#include "search/search_threads.h"

namespace {


// Sorts root places 1 onwards by `values`, largest first, exchanging neighbours only when
// the later value is strictly larger; texts and values move with their moves. The move
// in place 0 stays.
template <class Value> void SortRootTail(GameState& game, Value* values) {
    const int count = game.root_move_count;
    // With fewer than three moves the part after place 0 holds at most one, so there is nothing to
    // sort.
    if (count < 3) return;
    Move* moves = game.move_lists[0].moves;
    // Each pass sinks the smallest remaining value to `last`. Values 5, 1, 9, 3 become 5, 9, 3, 1:
    // the 5 is never compared.
    for (int last = count - 1; last > 1; --last) {
        for (int j = 1; j < last; ++j) {
            if (values[j + 1] > values[j]) {
                std::swap(moves[j], moves[j + 1]);
                std::swap(values[j], values[j + 1]);
                char text[8];
                std::memcpy(text, game.root_move_texts[j], sizeof text);
                std::memcpy(game.root_move_texts[j], game.root_move_texts[j + 1], sizeof text);
                std::memcpy(game.root_move_texts[j + 1], text, sizeof text);
            }
        }
    }
}

}   // namespace

// Row `ply` is filled from column `ply`, and `pv_length` is the column just past the line's end,
// not a count of moves. At ply 2 with a child length of 5, columns 3 and 4 are copied and the
// length becomes 5.
void UpdatePV(GameState& game, int ply, Move move, int child_line) {
    game.pv_table[ply][ply] = move;
    if (!child_line) {
        game.pv_length[ply] = ply + 1;
        return;
    }
    const int length = game.pv_length[ply + 1];
    for (int j = ply + 1; j < length; ++j) game.pv_table[ply][j] = game.pv_table[ply + 1][j];
    // A child that recorded no line can have a length below `ply + 1`; the line then still holds
    // the move itself.
    game.pv_length[ply] = length > ply + 1 ? length : ply + 1;
}

// Rotates rather than swaps, so the moves passed over keep their relative order: with index 3, A B
// C D becomes D A B C.
void MoveRootMoveToFront(GameState& game, int index) {
    if (index <= 0) return;
    Move* moves = game.move_lists[0].moves;
    const Move kept = moves[index];
    char       text[8];
    std::memcpy(text, game.root_move_texts[index], sizeof text);
    for (int k = index; k >= 1; --k) {
        moves[k] = moves[k - 1];
        std::memcpy(game.root_move_texts[k], game.root_move_texts[k - 1], sizeof text);
    }
    moves[0] = kept;
    std::memcpy(game.root_move_texts[0], text, sizeof text);
}

void OrderRootMoves(GameState& game) {
    Position&    position = game.search_position;
    Move*        moves    = game.move_lists[0].moves;
    const int    count    = game.root_move_count;
    std::int32_t values[RootListLength];
    UndoRecord   undo;
    for (int i = 0; i < count; ++i) {
        Move move = moves[i];
        MakeMove(position, undo, &move, 0);
        // The full window gives scores that can be compared with each other. They are negated
        // because the opponent is to move after the root move.
        values[i] = -Quiesce(game, -Infinity, Infinity, 1);
        UnmakeMove(position, undo, move);
    }
    SortRootTail(game, values);
    // Texts are written after the sort, from the restored root position, so whatever the array
    // held before is overwritten in the final order.
    for (int i = 0; i < count; ++i) {
        MoveToSan(game.root_move_texts[i], position, moves[i]);
        if (game.log_flags & LOG_ROOT_MOVES)
            LogMessage(LOG_DEBUG, "Root Move %s: Initial Score %d\n", game.root_move_texts[i], values[i]);
    }
}

std::int32_t RootSearch(GameState& game, std::int32_t alpha, std::int32_t beta, int generate) {
    Position& position = game.search_position;
    Move*     moves    = game.move_lists[0].moves;
    if (generate) {
        game.root_move_count = GenerateLegalMoves(position, game.move_lists[0]);
        OrderRootMoves(game);
        game.moves_generated += std::uint64_t(game.root_move_count);
    }
    // Mated or stalemated at every depth: a later iteration (a helper's, which goes on
    // until told to stop) must not return its window's bound instead.
    if (game.root_move_count == 0) return position.in_check ? -MateScore : 0;

    // Kept because `alpha` rises during the loop; comparing the two at the end tells an exact
    // score from an upper bound.
    const std::int32_t entry_alpha = alpha;
    bool               raised      = false;
    std::uint64_t      subtree[RootListLength];
    UndoRecord         undo;
    for (int i = 0; i < game.root_move_count; ++i) {
        game.root_move_index = i;
        Move                move   = moves[i];
        const std::uint64_t before = game.node_count + game.quiescent_node_count;
        MakeMove(position, undo, &move, 0);
        ++game.node_count;
        game.current_line[0] = move;

        std::int32_t score       = 0;
        bool         drawn       = true;
        // The count excludes this occurrence, so 2 means the move brings the position about for
        // the third time, and the score stays 0.
        const int    occurrences = AddRepetition(SearchRepetitions(game), position);
        if (occurrences < 2 && position.halfmove_clock >= FiftyMoveHalfMoves) {
            score = -FiftyMoveScore(position, 1, game.move_lists[1]);
        } else if (occurrences < 2) {
            drawn           = false;
            const int depth = game.root_depth * OnePly - 90;
            // Until a move has raised alpha there is no best score to test against, so each move
            // gets the whole window, not just the first.
            if (!raised) {
                score = -AlphaBeta(game, -beta, -alpha, 1, depth);
            } else {
                score = -AlphaBeta(game, -alpha - 1, -alpha, 1, depth);
                // The narrow search only shows whether the move beats alpha. With alpha 20 and
                // beta 320, a result of 35 is searched again for its true score, while 320 or more
                // goes straight to the cutoff below.
                if (score > alpha && score < beta) score = -AlphaBeta(game, -beta, -alpha, 1, depth);
            }
        }
        // The entry is found by the position after the move, so it is removed before the move is
        // unmade. Both are undone before the stop test, so that a stopped search leaves the table
        // and position as they were.
        RemoveRepetition(SearchRepetitions(game), position);
        UnmakeMove(position, undo, move);
        // The score of an interrupted subtree is discarded; a line set by an earlier move of this
        // pass remains in `pv_table[0]`.
        if (game.search_status > SEARCH_PONDERING) return 0;

        const std::uint64_t nodes = game.node_count + game.quiescent_node_count;
        if (game.log_flags & LOG_SCORE) {
            const std::uint32_t seconds = (ElapsedMilliseconds() - game.search_start_time) / 1000;
            LogMessage(LOG_DEBUG, "Current Move: %s, score %d, alpha %d, beta %d\nNodes %" PRIu64 " NPS %d\n",
                       game.root_move_texts[i], score, alpha, beta, nodes,
                       seconds ? std::int32_t(nodes / seconds) : 0);
        }
        subtree[i] = nodes - before;
        if (game.log_flags & LOG_ROOT_MOVES)
            LogMessage(LOG_DEBUG, "Root Move %2d : %s, score %d, alpha %d, beta %d\n             : Nodes %" PRIu64 "\n",
                       i, game.root_move_texts[i], score, alpha, beta, subtree[i]);

        if (score >= beta && score > alpha) {
            StoreHashEntry(position, game.root_depth, 0, score, move, LowerBound, 0,
                           SearchHashStatistics(game));
            UpdateKillers(move, game.killers[0], position);
            if (game.log_flags & LOG_CUTOFF)
                LogMessage(LOG_DEBUG, "Ply 0: Fail High %d against beta %d\n", score, beta);
            // The line is cut to this one move, since the score is only a bound. Putting the move
            // first makes the repeated search with a wider window begin with it.
            game.pv_table[0][0] = move;
            game.pv_length[0]   = 1;
            MoveRootMoveToFront(game, i);
            return score;
        }
        if (score > alpha) {
            alpha  = score;
            raised = true;
            UpdatePV(game, 0, move, !drawn);
            if (i > 0) {
                const std::uint64_t count = subtree[i];
                // The node counts rotate just as the moves do, so that `subtree[k]` still belongs
                // to `moves[k]`: 900, 40, 300 with `i` at 2 becomes 300, 900, 40. Only places up
                // to `i` change, so the loop neither skips nor repeats a move.
                for (int k = i; k >= 1; --k) subtree[k] = subtree[k - 1];
                subtree[0] = count;
                MoveRootMoveToFront(game, i);
            }
            PrintThinking(score, game, 0);
        }
        // The clock is read between root moves too, so that one long subtree cannot
        // carry the search far past its deadline.
        if (SearchTimedOut(game)) return 0;
    }

    // Reached only when every move was searched, so all counts are filled in. Moves that took more
    // nodes are tried earlier next time, behind the one in place 0.
    if (game.root_depth >= 4) SortRootTail(game, subtree);
    StoreHashEntry(position, game.root_depth, 0, alpha, moves[0],
                   alpha == entry_alpha ? UpperBound : ExactBound, 0, SearchHashStatistics(game));
    // If no move raised alpha this is the entry value, which the caller recognises as a fail low.
    return alpha;
}
