// Move generation in a fixed order and the legality test with its fast and slow paths.
#include "rules/move_gen.h"

#include <cstring>
#include <initializer_list>

#include "rules/legality.h"

namespace {

using namespace legality_detail;

// The most moves one piece can have: a queen in the centre of an empty board. Below this
// much room the generator checks every write so that the list can never overflow.
constexpr int MaxPieceMoves = 27;

// Writes one side's moves to a raw array, with the side and the overflow test settled at compile
// time. Both forms run the same code, so the checked one can take over where the unchecked one
// stopped without changing the order of moves.
template <int Side, bool Checked> struct Generator {
    static constexpr int Own     = Side * BLACK_BIT;
    static constexpr int Forward = Side == WHITE ? 16 : -16;

    // The next free entry; its distance from the start of the array is the move count. Only the
    // checked form compares it with end, which is one past the last entry.
    Move* out;
    Move* end;

    // A checked generator that has reached the end drops the move silently, so a crowded list is
    // cut short. The unchecked form relies on its caller to keep enough room.
    void Add(Move move) {
        if constexpr (Checked) {
            if (out == end) return;
        }
        *out++ = move;
    }

    // An empty square holds 0 and must fail both tests, which is why the second one starts at 1.
    static bool IsEnemy(int code) {
        if constexpr (Side == WHITE)
            return code >= BLACK_BIT;
        else
            return code >= 1 && code <= 7;
    }

    // Own turns the plain kind into a piece code of the mover's colour, as the top byte of the
    // move word requires.
    void AddPromotions(int origin, int target) {
        Add(ComposeMove(origin, target, Own + QUEEN));
        Add(ComposeMove(origin, target, Own + ROOK));
        Add(ComposeMove(origin, target, Own + BISHOP));
        Add(ComposeMove(origin, target, Own + KNIGHT));
    }

    // Needs a pawn that is not on its last rank, since the square ahead is read without a board
    // test. En passant is left to GenerateFor.
    void Pawn(const std::int8_t* board, int s) {
        // Squares count 16 to a rank, so 96 is a7, where a white pawn is one step from promotion;
        // the squares below 32 are the two lowest ranks, where the same holds for a black pawn.
        const bool promoting = Side == WHITE ? s >= 96 : s < 32;
        const int  ahead     = s + Forward;
        if (board[ahead] == 0) {
            if (promoting) {
                AddPromotions(s, ahead);
            } else {
                Add(ComposeMove(s, ahead));
                const bool home = Side == WHITE ? s < 32 : s >= 96;
                // Nested inside the test of the square ahead, so that a pawn cannot jump over a
                // blocker. From e2 (20) both 36 and 52 must be empty.
                if (home && board[ahead + Forward] == 0) Add(ComposeMove(s, ahead + Forward));
            }
        }
        // Towards the h-file first, then towards the a-file.
        for (int target : {s + Forward + 1, s + Forward - 1}) {
            // The board test comes before the read: from h2 (23) the step of 17 gives 40, which is
            // no square.
            if (!IsOnBoard(target) || !IsEnemy(board[target])) continue;
            if (promoting)
                AddPromotions(s, target);
            else
                Add(ComposeMove(s, target));
        }
    }

    // Serves knights and kings, which try each offset once. A king's step onto an attacked square
    // is still produced here and falls to the legality test.
    template <std::size_t N> void Steps(const std::int8_t* board, int s, const int (&offsets)[N]) {
        for (int offset : offsets) {
            const int target = s + offset;
            if (!IsOnBoard(target)) continue;
            const int code = board[target];
            if (code == 0 || IsEnemy(code)) Add(ComposeMove(s, target));
        }
    }

    // Follows each direction to the edge or to the first piece, which ends the ray whether or not
    // it can be taken.
    template <std::size_t N>
    void Rays(const std::int8_t* board, int s, const int (&directions)[N]) {
        for (int step : directions) {
            int target = s + step;
            while (IsOnBoard(target)) {
                const int code = board[target];
                if (code != 0) {
                    if (IsEnemy(code)) Add(ComposeMove(s, target));
                    break;
                }
                Add(ComposeMove(s, target));
                target += step;
            }
        }
    }

    // Looks at the kind and not the colour, so the square must come from this side's own piece
    // list.
    void Piece(const std::int8_t* board, int s) {
        switch (KindOf(board[s])) {
        case PAWN:
            Pawn(board, s);
            break;
        case KNIGHT:
            Steps(board, s, KnightOffsets);
            break;
        case BISHOP:
            Rays(board, s, DiagonalDirections);
            break;
        case ROOK:
            Rays(board, s, OrthogonalDirections);
            break;
        case QUEEN:
            Rays(board, s, AllDirections);
            break;
        case KING:
            Steps(board, s, AllDirections);
            break;
        default:
            break;
        }
    }
};

// Chess960 castling: every square the king or the rook crosses, its destination
// included, is empty but for the two of them, and no square the king passes over is
// attacked. Its origin is covered by the check test and its destination by the
// legality test after the trial move, as in the normal game.
bool CastlingPathClear(const std::int8_t* board, int from, int to, int king, int rook) {
    // The walk may go either way, so the ends are put in order first. For a king on b1 castling
    // queenside to c1 the squares tested are b1 and c1.
    const int low = from < to ? from : to, high = from < to ? to : from;
    for (int s = low; s <= high; ++s)
        if (board[s] != 0 && s != king && s != rook) return false;
    return true;
}

template <int Side, bool Checked>
void AddChess960Castling(const Position& position, Generator<Side, Checked>& out) {
    constexpr int home      = Side == WHITE ? SQ_A1 : SQ_A8;
    const int     king_from = position.castle_king_home[Side];
    for (const int wing_bit : {CASTLE_KINGSIDE, CASTLE_QUEENSIDE}) {
        if (!(position.castling[Side] & wing_bit)) continue;
        const bool kingside  = wing_bit == CASTLE_KINGSIDE;
        const int  rook_from = position.castle_rook_home[Side][CastleWingIndex(wing_bit)];
        // The king ends on the g- or c-file and the rook on the f- or d-file, whatever files they
        // started from.
        const int  king_to   = home + (kingside ? 6 : 2);
        const int  rook_to   = home + (kingside ? 5 : 3);
        if (!CastlingPathClear(position.board, king_from, king_to, king_from, rook_from) ||
            !CastlingPathClear(position.board, rook_from, rook_to, king_from, rook_from))
            continue;
        const int step     = king_to > king_from ? 1 : -1;
        bool      attacked = false;
        // A king already on its destination must skip the loop: step would be -1 and the walk
        // would start beyond king_to and move away from it.
        for (int s = king_from + step; king_from != king_to && s != king_to && !attacked; s += step)
            attacked = IsSquareAttacked(position, s, Side ^ 1);
        if (!attacked) out.Add(kingside ? MOVE_CASTLE_KING : MOVE_CASTLE_QUEEN);
    }
}

// Emits castling first, then the pieces in slot order, then en passant, and returns the count.
// Castling is left out altogether while in check.
template <int Side> int GenerateFor(const Position& position, Move* moves) {
    const std::int8_t*     board = position.board;
    Generator<Side, false> fast{moves, moves + MoveListCapacity};

    if (!position.in_check && position.chess960) [[unlikely]] {
        AddChess960Castling(position, fast);
    } else if (!position.in_check) {
        constexpr int home     = Side == WHITE ? SQ_A1 : SQ_A8;
        constexpr int attacker = Side ^ 1;
        const int     rights   = position.castling[Side];
        if ((rights & CASTLE_KINGSIDE) && board[home + 5] == 0 && board[home + 6] == 0 &&
            !IsSquareAttacked(position, home + 5, attacker))
            fast.Add(MOVE_CASTLE_KING);
        // The b-file square must be empty for the rook to pass but may be attacked, because the
        // king crosses only the d-file square.
        if ((rights & CASTLE_QUEENSIDE) && board[home + 1] == 0 && board[home + 2] == 0 &&
            board[home + 3] == 0 && !IsSquareAttacked(position, home + 3, attacker))
            fast.Add(MOVE_CASTLE_QUEEN);
    }

    const std::int32_t* squares = position.piece_squares[Side];
    const int           count   = position.piece_count[Side];
    int                 slot    = 0;
    // The limit is 324 - 27 = 297: with 297 moves stored, 27 entries remain, just enough for one
    // more piece.
    for (; slot < count; ++slot) {
        // Ordinary positions stay far below the capacity; only a position crowded with
        // promoted pieces can come near it, and then every write is checked.
        if (fast.out - moves > MoveListCapacity - MaxPieceMoves) [[unlikely]]
            break;
        const int s = squares[slot];
        // A negative entry is a slot without a piece on the board.
        if (s >= 0) fast.Piece(board, s);
    }
    // Continues from the fast generator's write position and the same slot, so no piece is skipped
    // or generated twice.
    Generator<Side, true> checked{fast.out, moves + MoveListCapacity};
    for (; slot < count; ++slot) {
        const int s = squares[slot];
        if (s >= 0) checked.Piece(board, s);
    }

    const int ep = position.ep_square;
    if (ep != 0) {
        constexpr int pawn  = CodeOf(PAWN, Side);
        // The capture towards the h-file comes first, as in Pawn. For White with ep on e6 (84),
        // first is d5 (67) and other is f5 (69).
        const int     first = Side == WHITE ? ep - 17 : ep + 15;
        const int     other = Side == WHITE ? ep - 15 : ep + 17;
        if (IsOnBoard(first) && board[first] == pawn)
            checked.Add(ComposeMove(first, ep, 0, MOVE_EN_PASSANT));
        if (IsOnBoard(other) && board[other] == pawn)
            checked.Add(ComposeMove(other, ep, 0, MOVE_EN_PASSANT));
    }
    return int(checked.out - moves);
}

}   // namespace

int GeneratePseudoLegalMoves(const Position& position, MoveList& list) {
    return position.side_to_move == WHITE ? GenerateFor<WHITE>(position, list.moves)
                                          : GenerateFor<BLACK>(position, list.moves);
}

// Keeps the generator's order and drops the moves that the legality test answers with NoMove. The
// kept words carry their check bits.
int GenerateLegalMoves(const Position& position, MoveList& list) {
    MoveList  pseudo;
    const int count = GeneratePseudoLegalMoves(position, pseudo);
    // One scratch copy serves every slow-path trial move of the list.
    Position scratch;
    std::memcpy(&scratch, &position, sizeof scratch);
    int legal = 0;
    for (int i = 0; i < count; ++i) {
        // Each trial starts from the same scratch position, so a test must leave it as it found
        // it.
        const Move result = CheckLegality(scratch, pseudo.moves[i]);
        if (result != NoMove) list.moves[legal++] = result;
    }
    return legal;
}

// Copies the position only when the fast path cannot decide, which keeps the common case cheap.
Move TestMoveLegality(const Position& position, Move move) {
    if (UsesFastLegalityPath(position, move)) return FastLegality(position, move);
    Position scratch;
    std::memcpy(&scratch, &position, sizeof scratch);
    return SlowLegality(scratch, move);
}

void MakeTrialMove(Position& position, Move move, TrialRecord& record) {
    MakeTrialMoveInline(position, move, record);
}

// Needs the same move and the record filled by the matching MakeTrialMove, with the position
// unchanged in between.
void UnmakeTrialMove(Position& position, Move move, const TrialRecord& record) {
    UnmakeTrialMoveInline(position, move, record);
}

bool IsPseudoLegalMove(const Position& position, Move move) {
    move &= ~Move(MOVE_GIVES_CHECK);
    if (move == NoMove) return false;
    const int side = position.side_to_move;
    if (IsCastling(move)) {
        // Rare enough to ask the generator, which holds every castling condition.
        if (move != MOVE_CASTLE_KING && move != MOVE_CASTLE_QUEEN) return false;
        MoveList  list;
        const int count = GeneratePseudoLegalMoves(position, list);
        for (int i = 0; i < count; ++i)
            if (list.moves[i] == move) return true;
        return false;
    }
    // Castling has been dealt with, so en passant is the one flag a word may still carry here.
    if ((move & 0xFF) & ~Move(MOVE_EN_PASSANT)) return false;
    const int origin      = MoveOrigin(move);
    const int destination = MoveDestination(move);
    // Must come before the board reads below, since a word from outside can hold any byte as a
    // square.
    if (!IsOnBoard(origin) || !IsOnBoard(destination) || origin == destination) return false;
    const std::int8_t* board = position.board;
    const int          code  = board[origin];
    if (code == 0 || ColourOf(code) != side) return false;
    const int target = board[destination];
    if (target != 0 && ColourOf(target) == side) return false;
    const int promotion = MovePromotion(move);

    if (KindOf(code) != PAWN) {
        if (promotion != 0 || IsEnPassant(move)) return false;
        const int difference = destination - origin;
        // The attack table answers by square difference and piece code, on an empty board;
        // blockers are checked separately for sliders.
        if (!(AttackBits(difference) & (std::int32_t(1) << code))) return false;
        if (IsSlider[code]) {
            // The table has confirmed that the two squares lie on a line, so stepping in this
            // direction is sure to reach the destination.
            const int step = DirectionOf(difference);
            for (int s = origin + step; s != destination; s += step)
                if (board[s] != 0) return false;
        }
        return true;
    }

    const int  forward   = side == WHITE ? 16 : -16;
    const int  last_rank = side == WHITE ? 7 : 0;
    const int  home_rank = side == WHITE ? 1 : 6;
    const int  step      = destination - origin;
    if (IsEnPassant(move)) {
        // The captured pawn stands one rank behind the destination: for a white capture on d6 (83)
        // it must be on d5 (67).
        return promotion == 0 && destination == position.ep_square && position.ep_square != 0 &&
               (step == forward + 1 || step == forward - 1) && target == 0 &&
               board[destination - forward] == CodeOf(PAWN, side ^ 1);
    }
    if (step == forward) {
        if (target != 0) return false;
    } else if (step == 2 * forward) {
        if (target != 0 || RankOf(origin) != home_rank || board[origin + forward] != 0) return false;
    } else if (step == forward + 1 || step == forward - 1) {
        if (target == 0) return false;
    } else {
        return false;
    }
    // A move to the last rank must name a knight, bishop, rook or queen of the mover's colour.
    if (RankOf(destination) == last_rank)
        return promotion >= CodeOf(KNIGHT, side) && promotion <= CodeOf(QUEEN, side);
    return promotion == 0;
}

// The order matters: the legality test expects a move that fits the board. The incoming check bit
// is stripped because the test sets its own.
Move LegalMoveOrNone(const Position& position, Move move) {
    if (!IsPseudoLegalMove(position, move)) return NoMove;
    return TestMoveLegality(position, move & ~Move(MOVE_GIVES_CHECK));
}
