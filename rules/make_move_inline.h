// MakeMove and UnmakeMove, inline for a known side to move: the perft counter and the
// searches call them at every node, so they are compiled into each caller.
#pragma once
#include <cstring>

#include "hashing/hash_codes.h"
#include "rules/legality.h"
#include "rules/make_move.h"
#include "rules/piece_square.h"

namespace make_move_detail {

using namespace legality_detail;

// A rook leaving or being taken on a corner removes the right of that wing: the state
// drops the wing's bit and the hash trades the old state's key for the new one's.
inline void DropCastlingRight(Position& position, int colour, int wing_bit) {
    // A state that is neither this wing alone nor both has nothing to drop here, so a rook that
    // leaves its corner a second time changes neither state nor hash.
    const int state = position.castling[colour];
    if (state != wing_bit && state != CASTLE_BOTH) return;
    const int kept = state & ~wing_bit;
    position.hash ^= CastleKeys[colour][state];
    // A side without rights has no castling key in the hash. From CASTLE_BOTH, dropping the
    // kingside takes out the key for both and puts in the queenside one; dropping the queenside
    // later only takes that key out.
    if (kept) position.hash ^= CastleKeys[colour][kept];
    position.castling[colour] = kept;
}

// Chess960: a rook leaving or taken on the home square of a castling rook.
inline void DropRightOfRookOn(Position& position, int colour, int square) {
    // Wing 0 is the kingside and wing 1 the queenside, as in CastlingSquaresFor. The home squares
    // stay recorded after a right is gone; DropCastlingRight sorts out that case.
    if (square == position.castle_rook_home[colour][0])
        DropCastlingRight(position, colour, CASTLE_KINGSIDE);
    else if (square == position.castle_rook_home[colour][1])
        DropCastlingRight(position, colour, CASTLE_QUEENSIDE);
}

template <int Side, bool Sums> inline void MakeCastling(Position& position, Move move) {
    constexpr int         king = CodeOf(KING, Side);
    constexpr int         rook = CodeOf(ROOK, Side);
    const CastlingSquares c    = CastlingSquaresFor(position, Side, move);
    PlaceCastlingPieces(position, Side, c.king_from, c.king_to, c.rook_from, c.rook_to);
    position.king_square[Side] = c.king_to;
    if constexpr (Sums)
        position.piece_square_sum[Side] +=
            SummedPieceSquare[rook][c.rook_to] - SummedPieceSquare[rook][c.rook_from];
    // In Chess960 the king or rook may castle onto the square it already stands on. Its two keys
    // are then equal and cancel, as they should for a piece that did not move.
    position.hash ^= PieceSquareKeys[king][c.king_from] ^ PieceSquareKeys[king][c.king_to] ^
                     PieceSquareKeys[rook][c.rook_from] ^ PieceSquareKeys[rook][c.rook_to];
    // The move must be one the side still has the right to: if the state is not CASTLE_BOTH, the
    // key taken out is that of the wing being castled. CASTLE_DONE puts no key in.
    const int state = position.castling[Side];
    if (state == CASTLE_BOTH)
        position.hash ^= CastleKeys[Side][CASTLE_BOTH];
    else
        position.hash ^=
            CastleKeys[Side][(move & MOVE_CASTLE_KING) ? CASTLE_KINGSIDE : CASTLE_QUEENSIDE];
    position.castling[Side] = CASTLE_DONE;
}

// Plays everything except castling and fills the captured and en passant fields of `undo`. MakeFor
// must already have saved the other fields and taken the old en passant key out of the hash.
template <int Side, bool Sums> TOLVAR_ALWAYS_INLINE void MakeOrdinary(Position& position, UndoRecord& undo, Move move) {
    constexpr int Enemy   = Side ^ 1;
    constexpr int Forward = Side == WHITE ? 16 : -16;
    constexpr int Home    = Side == WHITE ? SQ_A1 : SQ_A8;
    constexpr int Far     = Side == WHITE ? SQ_A8 : SQ_A1;   // the enemy's home rank

    std::int8_t*  board       = position.board;
    const int     origin      = MoveOrigin(move);
    const int     destination = MoveDestination(move);
    const int     code        = board[origin];
    // The hash is built in a local. The castling helpers work on position.hash, so the local is
    // stored before each such call and reloaded after it; without that, one side's changes would
    // be lost.
    std::uint64_t hash        = position.hash;

    if (code == CodeOf(KING, Side)) {
        // A king move gives up both wings at once. States outside this range have no key in the
        // hash and stay as they are.
        const int state = position.castling[Side];
        if (state >= CASTLE_KINGSIDE && state <= CASTLE_BOTH) {
            hash ^= CastleKeys[Side][state];
            position.castling[Side] = CASTLE_NONE;
        }
    } else if (code == CodeOf(ROOK, Side)) {
        if (position.chess960) [[unlikely]] {
            position.hash = hash;
            DropRightOfRookOn(position, Side, origin);
            hash = position.hash;
        } else if (origin == Home || origin == Home + 7) {
            position.hash = hash;
            DropCastlingRight(position, Side, origin == Home ? CASTLE_QUEENSIDE : CASTLE_KINGSIDE);
            hash = position.hash;
        }
    }

    // Read before the mover lands on the square. The index is saved even when the square is empty,
    // so that unmaking restores list_index exactly.
    const int captured  = board[destination];
    undo.captured       = std::int8_t(captured);
    undo.captured_index = position.list_index[destination];
    if (captured) {
        // One move can cost both sides a right: a white rook going from a1 to take a rook on a8
        // drops White's queenside right above and Black's here.
        if (captured == CodeOf(ROOK, Enemy) && position.chess960) [[unlikely]] {
            position.hash = hash;
            DropRightOfRookOn(position, Enemy, destination);
            hash = position.hash;
        } else if (captured == CodeOf(ROOK, Enemy) &&
                   (destination == Far || destination == Far + 7)) {
            position.hash = hash;
            DropCastlingRight(position, Enemy,
                              destination == Far ? CASTLE_QUEENSIDE : CASTLE_KINGSIDE);
            hash = position.hash;
        }
        // The slot is marked -1 and the list is not closed up, so the other pieces keep their
        // slots and unmaking can write the square back into the same one.
        position.piece_squares[Enemy][undo.captured_index] = -1;
        position.material[Enemy] -= PieceValues[captured];
        if (KindOf(captured) != PAWN) --position.non_pawn_count[Enemy];
        if constexpr (Sums) {
            position.piece_square_sum[Enemy] -= SummedPieceSquare[captured][destination];
            // Both bits are cleared whatever was captured; clearing a bit that is not set changes
            // nothing.
            position.pawn_bits[Enemy] &= ~SquareBit(destination);
            position.bishop_bits[Enemy] &= ~SquareBit(destination);
        }
        hash ^= PieceSquareKeys[captured][destination];
    }

    // The square passed over is recorded, e3 after e2-e4. The key is taken here with the pawn
    // still on its origin but removed by the next make with the pawn landed, so it must not depend
    // on where this pawn stands.
    if (code == CodeOf(PAWN, Side) && destination == origin + 2 * Forward) {
        position.ep_square = std::int8_t(origin + Forward);
        hash ^= EnPassantKeyFor(board, origin + Forward, Enemy);
    }
    if (code == CodeOf(KING, Side)) position.king_square[Side] = destination;

    int placed = code;
    // The promotion field is a full piece code with its colour, since it goes straight onto the
    // board and indexes the tables. The pawn was not in non_pawn_count, so the new piece adds one.
    if (const int promotion = MovePromotion(move)) {
        placed = promotion;
        position.material[Side] += PieceValues[promotion] - PieceValues[PAWN];
        ++position.non_pawn_count[Side];
    }
    if constexpr (Sums) {
        position.piece_square_sum[Side] +=
            SummedPieceSquare[placed][destination] - SummedPieceSquare[code][origin];
        // The exclusive or clears the origin bit and sets the destination bit. On a promotion only
        // the origin is cleared, as no pawn arrives.
        if (code == CodeOf(PAWN, Side))
            position.pawn_bits[Side] ^=
                SquareBit(origin) | (placed == code ? SquareBit(destination) : 0);
        // Tests the piece placed, so a pawn promoting to a bishop enters the set; the next line
        // tests the piece that left, so only a real bishop clears its origin.
        if (placed == CodeOf(BISHOP, Side)) position.bishop_bits[Side] |= SquareBit(destination);
        if (code == CodeOf(BISHOP, Side)) position.bishop_bits[Side] &= ~SquareBit(origin);
    }
    board[destination]                 = std::int8_t(placed);
    const int slot                     = position.list_index[origin];
    position.piece_squares[Side][slot] = destination;
    position.list_index[destination]   = slot;
    hash ^= PieceSquareKeys[placed][destination] ^ PieceSquareKeys[code][origin];
    board[origin] = 0;

    // The destination was empty, so the capture branch above did not run. The pawn taken stands
    // one step behind: white e5xd6 removes the pawn on d5.
    if (IsEnPassant(move)) {
        constexpr int enemy_pawn = CodeOf(PAWN, Enemy);
        const int     victim     = destination - Forward;
        hash ^= PieceSquareKeys[enemy_pawn][victim];
        board[victim]                                       = 0;
        undo.ep_victim_index                                = position.list_index[victim];
        position.piece_squares[Enemy][undo.ep_victim_index] = -1;
        position.material[Enemy] -= PieceValues[PAWN];
        if constexpr (Sums) {
            position.piece_square_sum[Enemy] -= SummedPieceSquare[enemy_pawn][victim];
            position.pawn_bits[Enemy] &= ~SquareBit(victim);
        }
    }
    position.hash = hash;
}

// Sums: keep the evaluation's running sums (piece_square_sum, pawn_bits, bishop_bits).
// Only a caller that never evaluates the positions it makes (the plain perft count) may
// leave them out; the sums are then stale until the move is unmade.
template <int Side, bool Sums = true>
TOLVAR_ALWAYS_INLINE void MakeFor(Position& position, UndoRecord& undo, Move move) {
    const int origin      = MoveOrigin(move);
    const int destination = MoveDestination(move);

    // Paired fields are saved and restored with one copy each, the same width both
    // ways, so that an unmake right after the make reads what the make just stored.
    undo.hash           = position.hash;
    undo.halfmove_clock = position.halfmove_clock;
    std::memcpy(undo.castling, position.castling, sizeof undo.castling);
    undo.ep_square      = position.ep_square;
    undo.in_check       = position.in_check;
    undo.last_move_real = position.last_move_real;
    if constexpr (Sums) {
        std::memcpy(undo.piece_square_sum, position.piece_square_sum, sizeof undo.piece_square_sum);
        std::memcpy(undo.pawn_bits, position.pawn_bits, sizeof undo.pawn_bits);
        std::memcpy(undo.bishop_bits, position.bishop_bits, sizeof undo.bishop_bits);
    }

    // Judged on the board before the move. En passant lands on an empty square but is a pawn move,
    // so it resets the clock; castling counts as quiet whatever its squares hold.
    if (IsCastling(move) ||
        (KindOf(position.board[origin]) != PAWN && position.board[destination] == 0))
        ++position.halfmove_clock;
    else
        position.halfmove_clock = 0;

    // Must come before the pieces move, because the key is computed from the board and has to
    // equal the one put in. Zero means no en passant square, and only a double step sets a new
    // one.
    if (position.ep_square) {
        position.hash ^= EnPassantKeyFor(position.board, position.ep_square, Side);
        position.ep_square = 0;
    }

    if (IsCastling(move)) {
        // The castled squares' list_index entries are kept for an exact unmake.
        const CastlingSquares c = CastlingSquaresFor(position, Side, move);
        // Castling captures nothing, so these two fields are free to hold other indexes. They must
        // be read before MakeCastling overwrites the entries; UnmakeFor hands them to
        // UncastlePieces in the same roles.
        undo.ep_victim_index    = position.list_index[c.king_to];
        undo.captured_index     = position.list_index[c.rook_to];
        MakeCastling<Side, Sums>(position, move);
    } else {
        MakeOrdinary<Side, Sums>(position, undo, move);
    }

    // The key of the side that was to move cancels and the other side's enters.
    position.hash ^= SideKeys[Side] ^ SideKeys[Side ^ 1];
    position.side_to_move = Side ^ 1;
    // No attack test is made: the flag comes from the move word. A caller that skips validation
    // must pass a word that already carries the right gives-check bit.
    position.in_check     = (move & MOVE_GIVES_CHECK) ? 1 : 0;
    ++position.ply;
    position.last_move_real = 1;
}

// Takes back the latest move, given the same word and record as the make. Sums must match too, or
// the sums would be filled from record fields the make never wrote. Material and non_pawn_count
// are not in the record and are reversed by difference.
template <int Side, bool Sums = true>
TOLVAR_ALWAYS_INLINE void UnmakeFor(Position& position, const UndoRecord& undo, Move move) {
    constexpr int Enemy = Side ^ 1;
    --position.ply;
    position.ep_square = undo.ep_square;
    std::memcpy(position.castling, undo.castling, sizeof position.castling);
    position.hash           = undo.hash;
    position.halfmove_clock = undo.halfmove_clock;
    position.in_check       = undo.in_check;
    position.last_move_real = undo.last_move_real;
    position.side_to_move   = Side;
    if constexpr (Sums) {
        std::memcpy(position.piece_square_sum, undo.piece_square_sum, sizeof position.piece_square_sum);
        std::memcpy(position.pawn_bits, undo.pawn_bits, sizeof position.pawn_bits);
        std::memcpy(position.bishop_bits, undo.bishop_bits, sizeof position.bishop_bits);
    }

    // Castling must stop here: its make does not set undo.captured, and its index fields do not
    // describe a captured piece.
    if (IsCastling(move)) {
        UncastlePieces(position, Side, move, undo.ep_victim_index, undo.captured_index);
        return;
    }

    std::int8_t* board       = position.board;
    const int    origin      = MoveOrigin(move);
    const int    destination = MoveDestination(move);
    const int    code        = board[destination];
    if (code == CodeOf(KING, Side)) position.king_square[Side] = origin;
    // After a promotion the destination holds the new piece, so the pawn is put back from the side
    // alone.
    if (const int promotion = MovePromotion(move)) {
        board[origin] = std::int8_t(CodeOf(PAWN, Side));
        position.material[Side] -= PieceValues[promotion] - PieceValues[PAWN];
        --position.non_pawn_count[Side];
    } else {
        board[origin] = std::int8_t(code);
    }
    // Read before the entry is overwritten with the captured piece's index below.
    const int slot                     = position.list_index[destination];
    position.piece_squares[Side][slot] = origin;
    position.list_index[origin]        = slot;

    const int captured               = undo.captured;
    // For a quiet move this is zero and simply empties the square.
    board[destination]               = std::int8_t(captured);
    position.list_index[destination] = undo.captured_index;
    if (captured) {
        position.piece_squares[Enemy][undo.captured_index] = destination;
        position.material[Enemy] += PieceValues[captured];
        if (KindOf(captured) != PAWN) ++position.non_pawn_count[Enemy];
    }

    if (IsEnPassant(move)) {
        const int victim                                    = EnPassantVictim(Side, destination);
        board[victim]                                       = std::int8_t(CodeOf(PAWN, Enemy));
        position.piece_squares[Enemy][undo.ep_victim_index] = victim;
        position.list_index[victim]                         = undo.ep_victim_index;
        position.material[Enemy] += PieceValues[PAWN];
    }
}

// MakeMove for a caller that knows the side to move.
template <int Side, bool Sums = true>
TOLVAR_ALWAYS_INLINE int MakeMoveAs(Position& position, UndoRecord& undo, Move* move,
                                    int validate) {
    // Side must equal position.side_to_move, which the legality test goes by. The caller's word is
    // replaced only once the move has passed, so a refusal leaves it as it was.
    Move m = *move;
    if (validate) {
        if (m == NoMove) return 0;
        // Runs before MakeFor because the test for en passant reads ep_square, which MakeFor
        // clears.
        m = CheckLegality(position, m);
        if (m == NoMove) return 0;
        *move = m;
    }
    MakeFor<Side, Sums>(position, undo, m);
    return 1;
}

}   // namespace make_move_detail
