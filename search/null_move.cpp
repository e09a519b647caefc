/*
 * Hands the turn over without moving a piece, searches the opponent's reply, then restores the
 * changed fields by hand. The window is one point wide at beta, so the search only settles whether
 * the side that passed still reaches beta.
 */
#include "search/null_move.h"

#include "search/search_worker.h"
#include "hashing/hash_codes.h"
#include "search/hash_table.h"
#include "search/alpha_beta.h"
#include "search/quiescence.h"

template <int Side>
std::int32_t NullMoveSearch(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply,
                            int depth) {
    Position& position = worker.search_position;
    // Not in check, not with king and pawns alone (zugzwang), not twice in a row, and
    // not with too little material to be sure a move helps.
    if (position.in_check || position.non_pawn_count[Side] == 0 || position.last_move_real == 0 ||
        position.material[Side] <= 500)
        return alpha;

    const std::uint64_t hash = position.hash;
    position.hash ^= SideKeys[Side] ^ SideKeys[Side ^ 1];
    position.side_to_move = Side ^ 1;
    position.halfmove_clock += 1;
    // The guard above reads this in the node below, which therefore cannot pass in turn.
    position.last_move_real = 0;
    const int ep_square     = position.ep_square;
    // The en passant right lapses with the pass, and its key leaves the hash too.
    if (ep_square != 0) {
        position.hash ^= EnPassantKeyFor(position.board, ep_square, Side);
        position.ep_square = 0;
    }

    const int reduced = depth - NullMoveReduction;
    if (reduced >= 0) PrefetchHashEntry(position.hash);
    // Depth 120 gives -60 and goes straight to captures; depth 240 leaves 60 for the main search.
    const std::int32_t score =
        reduced >= 0 ? AlphaBetaFor<Side ^ 1>(worker, -beta, -beta + 1, ply + 1, reduced)
                     : QuiesceFor<Side ^ 1>(worker, -beta, -beta + 1, ply + 1);

    // Runs even after a stopped search, so the caller gets its position back.
    position.hash         = hash;
    position.side_to_move = Side;
    position.halfmove_clock -= 1;
    position.last_move_real = 1;
    position.ep_square      = std::int8_t(ep_square);
    return -score;
}

template std::int32_t NullMoveSearch<WHITE>(SearchWorker&, std::int32_t, std::int32_t, int, int);
template std::int32_t NullMoveSearch<BLACK>(SearchWorker&, std::int32_t, std::int32_t, int, int);
