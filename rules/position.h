// The position record every part of the engine reads: a 0x88 board with per-colour
// piece lists, running material and the state the rules need. It holds no pointers
// and is copied whole.
#pragma once
#include <cstdint>

// 0x88 squares: rank * 16 + file, a1 = 0. The 0x88 bits are set on exactly the
// off-board numbers, so one AND catches a step off any edge.
constexpr int  MakeSquare(int file, int rank) { return rank * 16 + file; }
constexpr bool IsOnBoard(int square) { return (square & 0x88) == 0; }
constexpr int  FileOf(int square) { return square & 7; }
constexpr int  RankOf(int square) { return square >> 4; }
static_assert(MakeSquare(7, 7) == 0x77 && IsOnBoard(0x77) && !IsOnBoard(0x78));

enum Square : int {
    SQ_A1 = 0, SQ_B1 = 1, SQ_C1 = 2, SQ_D1 = 3, SQ_E1 = 4, SQ_F1 = 5, SQ_G1 = 6, SQ_H1 = 7,
    SQ_A8 = 112, SQ_B8 = 113, SQ_C8 = 114, SQ_D8 = 115, SQ_E8 = 116, SQ_F8 = 117, SQ_G8 = 118,
    SQ_H8 = 119,
};

enum Colour : int { WHITE = 0, BLACK = 1 };

// Piece codes: the low three bits are the kind, bit 3 the colour.
enum PieceKind : int { EMPTY = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
enum PieceCode : int {
    WHITE_PAWN = 1, WHITE_KNIGHT = 2, WHITE_BISHOP = 3, WHITE_ROOK = 4, WHITE_QUEEN = 5,
    WHITE_KING = 6, BLACK_PAWN = 9, BLACK_KNIGHT = 10, BLACK_BISHOP = 11, BLACK_ROOK = 12,
    BLACK_QUEEN = 13, BLACK_KING = 14,
};
constexpr int BLACK_BIT = 8;
constexpr int KindOf(int code) { return code & 7; }
constexpr int ColourOf(int code) { return code >= BLACK_BIT ? BLACK : WHITE; }
constexpr int CodeOf(int kind, int colour) { return kind + colour * BLACK_BIT; }

// Castling states per colour.
enum CastlingState : int {
    CASTLE_NONE = 0, CASTLE_KINGSIDE = 1, CASTLE_QUEENSIDE = 2, CASTLE_BOTH = 3, CASTLE_DONE = 4,
};

constexpr int MaxPieces = 16;   // per colour; set-up rejects more

constexpr int FiftyMoveHalfMoves = 100;   // a position at this clock is drawn, unless mated

struct Position {
    std::int8_t   board[128];                     // piece code per square, 0 empty or off board
    std::int32_t  piece_count[2];                 // used slots, captured ones included
    std::int32_t  piece_squares[2][MaxPieces];    // square per slot, -1 once captured
    std::int32_t  material[2];                    // sum of PieceValues on the board
    std::int32_t  non_pawn_count[2];              // knights, bishops, rooks and queens
    std::int32_t  list_index[128];                // slot of the piece on each occupied square
    std::uint64_t hash;
    std::int32_t  castling[2];                    // CastlingState
    std::int8_t   ep_square;                      // square passed by the last double step, 0 none
    std::int32_t  side_to_move;
    std::int32_t  in_check;
    std::int32_t  last_move_real;                 // 0 after set-up or a null move
    std::int32_t  king_square[2];
    std::int32_t  ply;                            // half move about to be played, 1 = White's first
    std::int32_t  halfmove_clock;
    // Kept for the evaluation by every make and unmake, and rebuilt with the piece lists.
    std::int32_t  piece_square_sum[2];            // piece-square values of all but the king
    std::uint64_t pawn_bits[2];                   // pawns, bit rank * 8 + file
    std::uint64_t bishop_bits[2];
    // Chess960 castling: while `chess960` is 0 (every normal game) castling uses the
    // standard squares and the two fields after it are not read.
    std::int8_t   chess960;                       // 1: Chess960 castling and its notation
    std::int8_t   castle_king_home[2];            // the king's square while it may castle
    std::int8_t   castle_rook_home[2][2];         // [colour][0 king side, 1 queen side]
    std::int8_t   shredder_fen;                   // castling written as rook files (HAha)
};

// The rook that castles on a wing: index 0 for the king side, 1 for the queen side.
constexpr int CastleWingIndex(int wing_bit) { return wing_bit == CASTLE_KINGSIDE ? 0 : 1; }

inline constexpr char PieceLetters[] = "-PNBRQK--pnbrqk-";

inline constexpr std::int32_t PieceValues[16] = {0, 100, 325, 325, 500, 975, 0, 0,
                                                 0, 100, 325, 325, 500, 975, 0, 0};
inline constexpr std::int32_t IsSlider[16] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0};

// Direction lists; their order is the order of generation and of attack probes.
inline constexpr int KnightOffsets[8]        = {33, 18, -14, -31, -33, -18, 14, 31};
inline constexpr int DiagonalDirections[4]   = {17, -15, -17, 15};
inline constexpr int OrthogonalDirections[4] = {16, 1, -16, -1};
inline constexpr int AllDirections[8]        = {16, 17, 1, -15, -16, -17, -1, 15};

// Indexed by (target - attacker square) + 127.
extern std::int32_t AttackTable[255];      // bit (1 << code): that piece attacks at this difference
extern std::int32_t DirectionTable[255];   // unit step from the attacker towards the target
inline std::int32_t AttackBits(int difference) { return AttackTable[difference + 127]; }
inline std::int32_t DirectionOf(int difference) { return DirectionTable[difference + 127]; }

void BuildAttackTables();
void BuildPieceLists(Position& position);
bool IsSquareAttacked(const Position& position, int square, int attacker);
bool IsKingAttacked(const Position& position, int colour);
