#include "search/alpha_beta.h"

#include "frontend/output.h"
#include "hashing/hash_codes.h"
#include "rules/make_move_inline.h"
#include "search/hash_table.h"
#include "search/move_ordering.h"
#include "search/null_move.h"
#include "search/quiescence.h"
#include "rules/repetition_table.h"
#include "search/root_search.h"
#include "search/search_state.h"
#include "search/search_worker.h"

namespace {

using namespace make_move_detail;

constexpr int StoreLimitPly      = MaxPly - 2;   // children of such a node are not searched

// The key the position will have after `move`, only to prefetch its table slot: exact
// for ordinary moves and captures; a wrong guess (castling, a right lost, a double step,
// a promotion) costs nothing but a useless prefetch.
template <int Side> inline std::uint64_t GuessChildKey(const Position& position, Move move) {
    const int     origin      = MoveOrigin(move);
    const int     destination = MoveDestination(move);
    const int     code        = position.board[origin];
    const int     captured    = position.board[destination];
    std::uint64_t key         = position.hash ^ SideKeys[Side] ^ SideKeys[Side ^ 1] ^
                        PieceSquareKeys[code][origin] ^ PieceSquareKeys[code][destination];
    if (captured) key ^= PieceSquareKeys[captured][destination];
    if (position.ep_square) key ^= EnPassantKeyFor(position.board, position.ep_square, Side);
    return key;
}

// What one node knows while it runs through its moves.
struct Node {
    std::int32_t alpha;
    std::int32_t beta;
    int          ply;
    int          depth;
    // Nonzero when passing would allow a quick mate, as found by the null move or handed over by
    // the hash entry; it extends the moves of this node.
    int          threat;
    bool         raised;
    bool         any_legal;
};

// A move already made: the extension, the repetition and fifty-move draws, the child's
// search (a null window after the first raise, widened when it lands inside), and the
// unmake. The child's score from this node's view.
// `drawn` tells whether the score came from a draw rule instead of a child search.
template <int Side>
TOLVAR_ALWAYS_INLINE std::int32_t SearchMadeMove(SearchWorker& worker, Node& node, Move move,
                                                 UndoRecord& undo, bool& drawn) {
    Position& position            = worker.search_position;
    worker.current_line[node.ply] = move;
    ++worker.node_count;
    node.any_legal = true;

    int extension = node.threat ? OnePly : 0;
    if (position.in_check) extension += OnePly;
    if (extension > OnePly) extension = OnePly;
    const int fade = worker.root_depth;
    if (node.ply > 2 * fade)
        extension = node.ply > 4 * fade ? 0 : extension * (4 * fade - node.ply) / (2 * fade);
    const int child = node.depth + extension - OnePly;

    // A quiescence child never looks at repetitions, so its position need not be
    // recorded: asking for its count gives what recording it would.
    const bool recorded    = child >= 0;
    if (recorded) PrefetchHashEntry(position.hash);
    const int  occurrences = recorded ? AddRepetition(worker.repetitions, position)
                                      : CountRepetitions(worker.repetitions, position);
    std::int32_t score     = 0;
    drawn                  = true;
    if (occurrences < 2 && position.halfmove_clock < FiftyMoveHalfMoves) {
        drawn = false;
        if (position.in_check) ++worker.check_extensions;
        auto search = [&](std::int32_t a, std::int32_t b) {
            return child >= 0 ? -AlphaBetaFor<Side ^ 1>(worker, a, b, node.ply + 1, child)
                              : -QuiesceFor<Side ^ 1>(worker, a, b, node.ply + 1);
        };
        if (!node.raised) {
            score = search(-node.beta, -node.alpha);
        } else {
            score = search(-node.alpha - 1, -node.alpha);
            if (score > node.alpha && score < node.beta) score = search(-node.beta, -node.alpha);
        }
    } else if (occurrences < 2) {
        score = -FiftyMoveScore(position, node.ply + 1, worker.move_lists[node.ply + 1]);
    }
    if (recorded) RemoveRepetition(worker.repetitions, position);
    UnmakeFor<Side>(position, undo, move);
    return score;
}

// A new best move inside the window: it heads this node's line.
inline void RaiseAlpha(SearchWorker& worker, Node& node, Move move, std::int32_t score, bool drawn) {
    UpdatePV(worker, node.ply, move, !drawn);
    node.alpha  = score;
    node.raised = true;
}

inline void Store(SearchWorker& worker, const Node& node, std::int32_t score, Move move, int bound) {
    if (node.ply >= StoreLimitPly) return;
    StoreHashEntry(worker.search_position, node.depth, node.ply, score, move, bound, node.threat,
                   worker.table);
}

inline std::int32_t Cutoff(SearchWorker& worker, const Node& node, Move move, std::int32_t score,
                           bool first_move) {
    Store(worker, node, score, move, LowerBound);
    UpdateKillers(move, worker.killers[node.ply], worker.search_position);
    if (first_move)
        ++worker.first_move_fail_highs;
    else
        ++worker.later_fail_highs;
    if (worker.log_flags & LOG_CUTOFF)
        LogMessage(LOG_DEBUG, "Ply %d, Depth %d: Fail High %d against beta %d\n", node.ply,
                   node.depth, score, node.beta);
    return score;
}

}   // namespace

template <int Side>
std::int32_t AlphaBetaFor(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply,
                          int depth) {
    if (PollSearch(worker)) return 0;
    if (ply >= MaxPly - 1) return beta;
    if (ply > worker.max_ply_reached) worker.max_ply_reached = ply;

    Position& position  = worker.search_position;
    Node      node{alpha, beta, ply, depth, 0, false, false};
    Move      hash_move = NoMove;
    // The null move's child probes first of all: its slot is fetched alongside this
    // node's own, so that the two waits overlap.
    if (depth >= NullMoveReduction && !position.in_check && position.last_move_real)
        PrefetchHashEntry(position.hash ^ SideKeys[Side] ^ SideKeys[Side ^ 1] ^
                          EnPassantKeyFor(position.board, position.ep_square, Side));
    if (ply >= 1) {
        std::int32_t score = 0;
        if (ProbeHashTable(position, depth, ply, alpha, beta, &score, &node.threat, &hash_move,
                           worker.table)) {
            worker.pv_length[ply] = ply;
            return score;
        }
        // A key collision can hand over a word that is no move here at all, and making
        // it would corrupt the position.
        if (hash_move != NoMove && LegalMoveOrNone(position, hash_move) == NoMove) hash_move = NoMove;
        // The hash move is searched next but for the null move: its slot is on the way
        // while the null move's search runs.
        if (hash_move != NoMove && depth >= OnePly) PrefetchHashEntry(GuessChildKey<Side>(position, hash_move));
    }
    Move best = hash_move;

    const std::int32_t null_score = NullMoveSearch<Side>(worker, alpha, beta, ply, depth);
    if (worker.search_status > SEARCH_PONDERING) return 0;
    if (null_score >= beta) {
        Store(worker, node, null_score, NoMove, LowerBound);
        return null_score;
    }
    if (null_score == ply + 2 - MateScore) {
        node.threat = 1;
        ++worker.mate_extensions;
    }

    worker.pv_length[ply]    = ply;
    worker.current_line[ply] = NoMove;
    bool       first       = true;
    UndoRecord undo{};
    bool       drawn = false;

    if (hash_move != NoMove) {
        first = false;
        MakeFor<Side>(position, undo, hash_move);
        const std::int32_t score = SearchMadeMove<Side>(worker, node, hash_move, undo, drawn);
        if (worker.search_status > SEARCH_PONDERING) return 0;
        if (score >= beta) return Cutoff(worker, node, hash_move, score, true);
        if (score > node.alpha) RaiseAlpha(worker, node, hash_move, score, drawn);
    }

    MoveList& list  = worker.move_lists[ply];
    const int count = GeneratePseudoLegalMoves(position, list);
    worker.moves_generated += count;
    if (count >= 2) OrderMoves(list.moves, count, worker.killers[ply], position);

    const Move hash_plain = hash_move & ~Move(MOVE_GIVES_CHECK);
    // Children at a depth probe the table: each move's slot is fetched while the move
    // before it is searched, as the slot's memory takes longer to arrive than a make.
    const bool prefetch = depth >= OnePly;
    if (prefetch && count > 0) PrefetchHashEntry(GuessChildKey<Side>(position, list.moves[0]));
    for (int i = 0; i < count; ++i) {
        Move move = list.moves[i];
        if (prefetch && i + 1 < count) PrefetchHashEntry(GuessChildKey<Side>(position, list.moves[i + 1]));
        if (hash_move != NoMove && (move & ~Move(MOVE_GIVES_CHECK)) == hash_plain) continue;
        if (!MakeMoveAs<Side>(position, undo, &move, 1)) continue;
        const std::int32_t score = SearchMadeMove<Side>(worker, node, move, undo, drawn);
        if (worker.search_status > SEARCH_PONDERING) return 0;
        if (score > node.alpha) {
            if (score >= beta) return Cutoff(worker, node, move, score, first);
            RaiseAlpha(worker, node, move, score, drawn);
            best = move;
        }
        first = false;
    }

    if (!node.any_legal) {
        const std::int32_t score = position.in_check ? ply - MateScore : 0;
        Store(worker, node, score, NoMove, ExactBound);
        worker.pv_length[ply] = ply;
        return score;
    }
    Store(worker, node, node.alpha, best, node.alpha == alpha ? UpperBound : ExactBound);
    return node.alpha;
}

template std::int32_t AlphaBetaFor<WHITE>(SearchWorker&, std::int32_t, std::int32_t, int, int);
template std::int32_t AlphaBetaFor<BLACK>(SearchWorker&, std::int32_t, std::int32_t, int, int);

std::int32_t AlphaBeta(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply, int depth) {
    return worker.search_position.side_to_move == WHITE
               ? AlphaBetaFor<WHITE>(worker, alpha, beta, ply, depth)
               : AlphaBetaFor<BLACK>(worker, alpha, beta, ply, depth);
}
