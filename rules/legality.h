// The legality test, inline: move generation and the validating MakeMove both run it at
// every node, so it is compiled into each of them rather than called across units.
#pragma once
#include "rules/move_gen.h"
#include "rules/position.h"

// The hot helpers are forced inline; the rare slow path is kept out of the callers.
#if defined(__GNUC__)
#define TOLVAR_ALWAYS_INLINE [[gnu::always_inline]] inline
#define TOLVAR_NOINLINE [[gnu::noinline]]
#else
#define TOLVAR_ALWAYS_INLINE inline
#define TOLVAR_NOINLINE
#endif

namespace legality_detail {

constexpr std::int32_t QueenBit = std::int32_t(1) << WHITE_QUEEN;

// The square of the pawn an en passant capture removes.
inline int EnPassantVictim(int side, int destination) {
    return side == WHITE ? destination - 16 : destination + 16;
}

// Does vacating `x` open a line from an enemy slider to the king on `king`? The origin
// and the en passant victim square `victim` count as empty, the destination as occupied.
TOLVAR_ALWAYS_INLINE bool OpensLine(const std::int8_t* board, int king, int x, int origin,
                                    int victim, int destination) {
    const int difference = x - king;
    if (!(AttackBits(difference) & QueenBit)) return false;
    const int step = DirectionOf(difference);
    int       s    = king + step;
    for (; s != x; s += step) {
        if (s == destination) return false;
        if (board[s] != 0 && s != origin && s != victim) return false;
    }
    for (s = x + step; IsOnBoard(s); s += step) {
        if (s == destination) return false;
        const int code = board[s];
        if (code == 0 || s == origin || s == victim) continue;
        return (code & BLACK_BIT) != (board[king] & BLACK_BIT) &&
               (AttackBits(king - s) & (std::int32_t(1) << code));
    }
    return false;
}

TOLVAR_ALWAYS_INLINE bool UncoversAttackInline(const Position& position, Move move, int king) {
    const int destination = MoveDestination(move);
    if (destination == king) return false;
    const int origin = MoveOrigin(move);
    const int victim =
        IsEnPassant(move) ? EnPassantVictim(position.side_to_move, position.ep_square) : -1;
    if (OpensLine(position.board, king, origin, origin, victim, destination)) return true;
    return victim >= 0 && OpensLine(position.board, king, victim, origin, victim, destination);
}

TOLVAR_ALWAYS_INLINE bool GivesDirectCheckInline(const Position& position, Move move, int king) {
    const int origin      = MoveOrigin(move);
    const int destination = MoveDestination(move);
    const int promotion   = MovePromotion(move);
    const int code        = promotion ? promotion : position.board[origin];
    const int difference  = king - destination;
    if (!(AttackBits(difference) & (std::int32_t(1) << code))) return false;
    const int step = DirectionOf(difference);
    if (destination + step == king) return true;
    if (!IsSlider[code]) return false;
    for (int s = destination + step; IsOnBoard(s); s += step) {
        if (s == king) return true;
        if (position.board[s] != 0 && s != origin) return false;
    }
    return false;
}

// Castling: king and rook squares for the side and the wing. Chess960 positions keep
// the origins in the position; the destinations are those of the normal game.
struct CastlingSquares {
    int king_from, king_to, rook_from, rook_to;
};
inline CastlingSquares CastlingSquaresFor(const Position& position, int side, Move move) {
    const int  home     = side == WHITE ? SQ_A1 : SQ_A8;
    const bool kingside = (move & MOVE_CASTLE_KING) != 0;
    if (!position.chess960) [[likely]] {
        if (kingside) return {home + 4, home + 6, home + 7, home + 5};
        return {home + 4, home + 2, home, home + 3};
    }
    const int wing = kingside ? 0 : 1;
    return {position.castle_king_home[side], kingside ? home + 6 : home + 2,
            position.castle_rook_home[side][wing], kingside ? home + 5 : home + 3};
}

// King and rook to the given squares with their list slots. Both leave before either
// lands: in Chess960 one may land on the square the other left.
inline void PlaceCastlingPieces(Position& position, int side, int king_from, int king_to,
                                int rook_from, int rook_to) {
    const int         king_slot = position.list_index[king_from];
    const int         rook_slot = position.list_index[rook_from];
    const std::int8_t king      = position.board[king_from];
    const std::int8_t rook      = position.board[rook_from];
    position.board[king_from]   = 0;
    position.board[rook_from]   = 0;
    position.board[king_to]     = king;
    position.board[rook_to]     = rook;
    position.piece_squares[side][king_slot] = king_to;
    position.list_index[king_to]            = king_slot;
    position.piece_squares[side][rook_slot] = rook_to;
    position.list_index[rook_to]            = rook_slot;
}

// Puts king and rook back on their home squares, with the list_index entries their
// castled squares held before (which are right even where a castled square is the
// other piece's home).
inline void UncastlePieces(Position& position, int side, Move move, int king_to_index,
                           int rook_to_index) {
    const CastlingSquares c = CastlingSquaresFor(position, side, move);
    PlaceCastlingPieces(position, side, c.king_to, c.king_from, c.rook_to, c.rook_from);
    position.list_index[c.king_to] = king_to_index;
    position.list_index[c.rook_to] = rook_to_index;
    position.king_square[side]     = c.king_from;
}

// The reduced make of the legality test. The record also keeps the list_index entries
// of the squares the move fills, so that unmaking restores the position byte for byte.
inline void MakeTrialMoveInline(Position& position, Move move, TrialRecord& record) {
    const int side = position.side_to_move;
    if (IsCastling(move)) {
        const CastlingSquares c = CastlingSquaresFor(position, side, move);
        record.ep_victim_index  = position.list_index[c.king_to];
        record.captured_index   = position.list_index[c.rook_to];
        PlaceCastlingPieces(position, side, c.king_from, c.king_to, c.rook_from, c.rook_to);
        position.king_square[side] = c.king_to;
    } else {
        const int origin      = MoveOrigin(move);
        const int destination = MoveDestination(move);
        const int code        = position.board[origin];
        if (KindOf(code) == KING) position.king_square[side] = destination;
        const int captured    = position.board[destination];
        record.captured       = std::int8_t(captured);
        record.captured_index = position.list_index[destination];
        if (captured) position.piece_squares[side ^ 1][record.captured_index] = -1;
        const int promotion                = MovePromotion(move);
        const int slot                     = position.list_index[origin];
        position.board[destination]        = std::int8_t(promotion ? promotion : code);
        position.piece_squares[side][slot] = destination;
        position.list_index[destination]   = slot;
        position.board[origin]             = 0;
        if (IsEnPassant(move)) {
            const int victim                              = EnPassantVictim(side, destination);
            const int victim_slot                         = position.list_index[victim];
            record.ep_victim_index                        = victim_slot;
            position.piece_squares[side ^ 1][victim_slot] = -1;
            position.board[victim]                        = 0;
        }
    }
    position.side_to_move ^= 1;
    record.ep_square   = position.ep_square;
    position.ep_square = 0;
}

inline void UnmakeTrialMoveInline(Position& position, Move move, const TrialRecord& record) {
    position.side_to_move ^= 1;
    position.ep_square = record.ep_square;
    const int side     = position.side_to_move;
    if (IsCastling(move)) {
        UncastlePieces(position, side, move, record.ep_victim_index, record.captured_index);
        return;
    }
    const int origin      = MoveOrigin(move);
    const int destination = MoveDestination(move);
    const int code        = position.board[destination];
    if (KindOf(code) == KING) position.king_square[side] = origin;
    const int slot         = position.list_index[destination];
    position.board[origin] = std::int8_t(MovePromotion(move) ? CodeOf(PAWN, side) : code);
    position.piece_squares[side][slot] = origin;
    position.list_index[origin]        = slot;
    position.board[destination]        = record.captured;
    position.list_index[destination]   = record.captured_index;
    if (record.captured) position.piece_squares[side ^ 1][record.captured_index] = destination;
    if (IsEnPassant(move)) {
        const int victim       = EnPassantVictim(side, destination);
        position.board[victim] = std::int8_t(CodeOf(PAWN, side ^ 1));
        position.piece_squares[side ^ 1][record.ep_victim_index] = victim;
        position.list_index[victim]                              = record.ep_victim_index;
    }
}

TOLVAR_ALWAYS_INLINE bool UsesFastLegalityPath(const Position& position, Move move) {
    return !IsCastling(move) && !position.in_check &&
           KindOf(position.board[MoveOrigin(move)]) != KING;
}

TOLVAR_ALWAYS_INLINE Move FastLegality(const Position& position, Move move) {
    const int side = position.side_to_move;
    if (UncoversAttackInline(position, move, position.king_square[side])) return NoMove;
    const int enemy_king = position.king_square[side ^ 1];
    if (UncoversAttackInline(position, move, enemy_king) ||
        GivesDirectCheckInline(position, move, enemy_king))
        return move | MOVE_GIVES_CHECK;
    return move;
}

// Plays the trial move on `position` and takes it back before returning. Kept out of
// line: only king moves, castling and positions in check come here.
TOLVAR_NOINLINE inline Move SlowLegality(Position& position, Move move) {
    const int   mover = position.side_to_move;
    TrialRecord record{};
    MakeTrialMoveInline(position, move, record);
    Move result = NoMove;
    if (!IsKingAttacked(position, mover))
        result = IsKingAttacked(position, mover ^ 1) ? (move | MOVE_GIVES_CHECK) : move;
    UnmakeTrialMoveInline(position, move, record);
    return result;
}

TOLVAR_ALWAYS_INLINE Move CheckLegality(Position& position, Move move) {
    return UsesFastLegalityPath(position, move) ? FastLegality(position, move)
                                                : SlowLegality(position, move);
}

}   // namespace legality_detail
