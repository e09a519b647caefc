/*
 * Plays out captures from a leaf until the position is quiet enough for its static evaluation to
 * stand. Each node evaluates, lists and sorts its captures, then makes, searches and unmakes them
 * one by one, with the side alternating through the template argument. Moves are not tested for
 * legality when listed: a move that leaves its own king open to capture is refuted one ply later,
 * when the generator finds that king and returns false.
 */
#include "search/quiescence.h"

#include "search/search_worker.h"
#include "rules/make_move_inline.h"
#include "search/evaluation.h"
#include "search/search_state.h"

namespace {

using namespace make_move_detail;

// Every piece has at most eight captures (a pawn two, each with four promotions), and
// two en passant captures may follow.
constexpr int MaxCaptures = MaxPieces * 8 + 2;

// Appending does not test the capacity, so MaxCaptures must stay an upper bound for whatever the
// generator lists.
struct CaptureList {
    Move moves[MaxCaptures];
    int  count;
};

// The bool results all mean the same: true to go on, false once the enemy king can be taken, which
// ends the generation at once and leaves the list incomplete.
template <int Side> struct CaptureGenerator {
    static constexpr int Own     = Side * BLACK_BIT;
    static constexpr int Forward = Side == WHITE ? 16 : -16;

    const std::int8_t* board;
    CaptureList&       list;

    // Both tests reject 0, the empty square.
    static bool IsEnemy(int code) {
        if constexpr (Side == WHITE)
            return code >= BLACK_BIT;
        else
            return code >= 1 && code <= 7;
    }

    // Only captures of a piece that ranks at least as high as the capturer are ever
    // searched, so the rest are not even listed; the order of those kept is unchanged.
    void Add(int origin, int target, int attacker, int victim, int promotion = 0) {
        if (PieceRanks[attacker] > PieceRanks[victim]) return;
        list.moves[list.count++] = ComposeMove(origin, target, promotion);
    }

    // False when the opponent's king can be taken.
    bool Target(int origin, int target, int attacker) {
        const int code = board[target];
        if (!IsEnemy(code)) return true;
        // Tested before Add, whose rank filter could otherwise drop the capture and hide that the
        // king is attacked.
        if (KindOf(code) == KING) return false;
        Add(origin, target, attacker, code);
        return true;
    }

    // Lists captures only; a promotion by a plain advance is not searched here.
    bool Pawn(int s, int code) {
        const bool promoting = Side == WHITE ? RankOf(s) == 6 : RankOf(s) == 1;
        for (int target : {s + Forward + 1, s + Forward - 1}) {
            if (!IsOnBoard(target)) continue;
            const int victim = board[target];
            if (!IsEnemy(victim)) continue;
            if (KindOf(victim) == KING) return false;
            if (promoting) {
                // The promotion is a full piece code, colour included, hence Own + kind.
                for (int kind : {QUEEN, ROOK, BISHOP, KNIGHT}) Add(s, target, code, victim, Own + kind);
            } else {
                Add(s, target, code, victim);
            }
        }
        return true;
    }

    template <std::size_t N> bool Steps(int s, int code, const int (&offsets)[N]) {
        for (int offset : offsets) {
            const int target = s + offset;
            if (IsOnBoard(target) && !Target(s, target, code)) return false;
        }
        return true;
    }

    // Slides over empty squares, so only the first occupied one in each direction reaches Target.
    template <std::size_t N> bool Rays(int s, int code, const int (&directions)[N]) {
        for (int step : directions) {
            int target = s + step;
            while (IsOnBoard(target) && board[target] == 0) target += step;
            if (IsOnBoard(target) && !Target(s, target, code)) return false;
        }
        return true;
    }

    bool Piece(int s) {
        const int code = board[s];
        switch (KindOf(code)) {
        case PAWN: return Pawn(s, code);
        case KNIGHT: return Steps(s, code, KnightOffsets);
        case BISHOP: return Rays(s, code, DiagonalDirections);
        case ROOK: return Rays(s, code, OrthogonalDirections);
        case QUEEN: return Rays(s, code, AllDirections);
        case KING: return Steps(s, code, AllDirections);
        default: return true;
        }
    }
};

// Fills the list with the searchable captures; false when the opponent's king can be
// taken (the move before left it in check).
template <int Side> bool GenerateCaptures(const Position& position, CaptureList& list) {
    list.count = 0;
    CaptureGenerator<Side> generator{position.board, list};
    const std::int32_t*    squares = position.piece_squares[Side];
    const int              count   = position.piece_count[Side];
    for (int slot = 0; slot < count; ++slot) {
        const int s = squares[slot];
        // A negative entry names no square and is skipped.
        if (s >= 0 && !generator.Piece(s)) return false;
    }
    const int ep = position.ep_square;
    if (ep != 0) {
        constexpr int pawn  = CodeOf(PAWN, Side);
        // The squares a capturing pawn can come from, one row back on either side: for White with
        // ep 84 they are 67 and 69. These moves bypass Add because the target square is empty and
        // would give it no victim to rank.
        const int     first = Side == WHITE ? ep - 17 : ep + 15;
        const int     other = Side == WHITE ? ep - 15 : ep + 17;
        if (IsOnBoard(first) && position.board[first] == pawn)
            list.moves[list.count++] = ComposeMove(first, ep, 0, MOVE_EN_PASSANT);
        if (IsOnBoard(other) && position.board[other] == pawn)
            list.moves[list.count++] = ComposeMove(other, ep, 0, MOVE_EN_PASSANT);
    }
    return true;
}

// Most valuable victim first, then least valuable attacker; a stable insertion sort,
// which orders exactly as exchanging neighbours would.
inline void SortCaptures(const Position& position, CaptureList& list) {
    const std::int8_t* board = position.board;
    // One step in the victim's code adds 16, more than attackers of one colour can differ by, so
    // the attacker only breaks ties. An en passant capture reads an empty target as victim 0 and
    // sorts last.
    auto key = [board](Move move) {
        return (board[MoveDestination(move)] << 4) - board[MoveOrigin(move)];
    };
    for (int i = 1; i < list.count; ++i) {
        const Move move  = list.moves[i];
        const int  value = key(move);
        int        j     = i;
        // The strict comparison leaves equal keys in place, so the four promotions of one pawn
        // capture stay queen first.
        for (; j > 0 && key(list.moves[j - 1]) < value; --j) list.moves[j] = list.moves[j - 1];
        list.moves[j] = move;
    }
}

}   // namespace

// The result can exceed beta on a cutoff, but is never below the alpha passed in unless the search
// is stopped.
template <int Side>
std::int32_t QuiesceFor(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply) {
    // Set before the first return, so that no exit leaves this ply with the length of an earlier
    // node's line.
    worker.pv_length[ply] = ply;
    Position&          position = worker.search_position;
    const std::int32_t stand    = Evaluate(position, worker.phase);
    // The side to move may decline every capture, so the static score is a lower bound for it.
    if (stand > alpha) {
        if (stand >= beta) return stand;
        alpha = stand;
    }
    // Checked before any child is searched, since a child writes pv_length at ply + 1.
    if (ply + 1 >= MaxPly) return alpha;
    if (PollSearch(worker)) return 0;

    CaptureList captures;
    // Returning beta rejects the opponent's last move: if its alpha is 30, beta here is -30, and
    // the negated result 30 does not raise that alpha.
    if (!GenerateCaptures<Side>(position, captures)) return beta;
    SortCaptures(position, captures);

    // One record serves the whole loop, because each move is unmade before the next is made.
    UndoRecord undo;
    undo.captured        = 0;   // always set by the make; the compiler cannot see that
    undo.ep_victim_index = 0;
    for (int i = 0; i < captures.count; ++i) {
        const Move move = captures.moves[i];
        MakeFor<Side>(position, undo, move);
        ++worker.quiescent_node_count;
        const std::int32_t score = -QuiesceFor<Side ^ 1>(worker, -beta, -alpha, ply + 1);
        UnmakeFor<Side>(position, undo, move);
        // After a stop the child's 0 is no score and must not reach alpha. The test follows the
        // unmake so that the position is restored on the way out.
        if (worker.search_status > SEARCH_PONDERING) return 0;
        if (score >= beta) return score;
        if (score > alpha) alpha = score;
    }
    return alpha;
}

template std::int32_t QuiesceFor<WHITE>(SearchWorker&, std::int32_t, std::int32_t, int);
template std::int32_t QuiesceFor<BLACK>(SearchWorker&, std::int32_t, std::int32_t, int);

// Reads the side to move once; below this call the template argument tracks it.
std::int32_t Quiesce(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int ply) {
    return worker.search_position.side_to_move == WHITE ? QuiesceFor<WHITE>(worker, alpha, beta, ply)
                                                      : QuiesceFor<BLACK>(worker, alpha, beta, ply);
}
