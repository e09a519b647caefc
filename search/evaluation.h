// Static evaluation of a position from the side to move's view: material, piece-square
// tables by game phase, doubled pawns, free pawn paths, the bishop pair, the castling
// state in the opening and a bonus for the side to move. The quiescence search evaluates
// at every node, so everything it calls is defined inline here.
#pragma once
#include <array>
#include <cstdint>

#include "rules/position.h"

enum GamePhase : int { PHASE_OPENING = 0, PHASE_MIDDLE_GAME = 1, PHASE_ENDGAME = 2 };

// Coarse capture value by piece code for the searches' capture filter and ordering.
inline constexpr std::int32_t PieceRanks[16] = {0, 1, 2, 2, 3, 4, 0, 0, 0, 1, 2, 2, 3, 4, 0, 0};

// By castling state: none, kingside only, queenside only, both, castled.
inline constexpr std::int32_t CastleBonus[5] = {-15, -5, -5, 0, 50};

// Piece-square values by colour and 0x88 square; off-board entries are 0.
using SquareTable = std::array<std::array<std::int32_t, 128>, 2>;

namespace evaluation_detail {

// White's values as a board is drawn, rank 8 first and files a to h. Black's value on a
// square is White's on the same file of the mirrored rank.
constexpr SquareTable FromWhiteRows(const std::array<std::int32_t, 64>& rows) {
    SquareTable table{};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const std::int32_t value                 = rows[(7 - rank) * 8 + file];
            table[WHITE][MakeSquare(file, rank)]     = value;
            table[BLACK][MakeSquare(file, 7 - rank)] = value;
        }
    return table;
}

} // namespace evaluation_detail

// clang-format off
inline constexpr SquareTable PawnTable = evaluation_detail::FromWhiteRows({
      0,   0,   0,   0,   0,   0,   0,   0,
      5,  10,  15,  20,  20,   5,  10,   5,
      4,   8,  12,  16,  16,   2,   8,   4,
      3,   6,   9,  12,  12,   9,   6,   3,
      2,   4,   6,   8,   8,   6,   4,   2,
      1,   2,   3, -10, -10,   3,   2,   1,
      0,   0,   0, -40, -40,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
});
inline constexpr SquareTable KnightTable = evaluation_detail::FromWhiteRows({
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10, -30, -10, -10, -10, -10, -30, -10,
});
inline constexpr SquareTable BishopTable = evaluation_detail::FromWhiteRows({
    -10, -10, -10, -10, -10, -10, -10, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,  10,  10,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10, -10, -20, -10, -10, -20, -10, -10,
});
inline constexpr SquareTable RookTable = evaluation_detail::FromWhiteRows({
      5,   5,   5,   5,   5,   5,   5,   5,
     20,  20,  20,  20,  20,  20,  20,  20,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
      0,   0,   0,  10,   0,  10,   0,   0,
});
// Opening and middle game.
inline constexpr SquareTable KingTable = evaluation_detail::FromWhiteRows({
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -20, -20, -20, -20, -20, -20, -20, -20,
      0,  20,  40, -20,   0, -20,  40,  20,
});
inline constexpr SquareTable KingEndgameTable = evaluation_detail::FromWhiteRows({
      0,  10,  20,  30,  30,  20,  10,   0,
     10,  20,  30,  40,  40,  30,  20,  10,
     20,  30,  40,  50,  50,  40,  30,  20,
     30,  40,  50,  60,  60,  50,  40,  30,
     30,  40,  50,  60,  60,  50,  40,  30,
     20,  30,  40,  50,  50,  40,  30,  20,
     10,  20,  30,  40,  40,  30,  20,  10,
      0,  10,  20,  30,  30,  20,  10,   0,
});
// clang-format on

namespace evaluation_detail {

// The six tables by piece code, so that a piece's value is one lookup whatever its kind:
// [0] with the king's opening and middle-game table, [1] with its endgame table.
using CodeTables = std::array<std::array<std::array<std::int32_t, 128>, 16>, 2>;

constexpr CodeTables BuildCodeTables() {
    CodeTables tables{};
    for (int endgame = 0; endgame < 2; ++endgame)
        for (int colour = WHITE; colour <= BLACK; ++colour)
            for (int square = 0; square < 128; ++square) {
                auto& by_code                           = tables[endgame];
                by_code[CodeOf(PAWN, colour)][square]   = PawnTable[colour][square];
                by_code[CodeOf(KNIGHT, colour)][square] = KnightTable[colour][square];
                by_code[CodeOf(BISHOP, colour)][square] = BishopTable[colour][square];
                by_code[CodeOf(ROOK, colour)][square]   = RookTable[colour][square];
                by_code[CodeOf(KING, colour)][square] =
                    (endgame ? KingEndgameTable : KingTable)[colour][square];
            }
    return tables;
}

inline constexpr CodeTables TablesByCode = BuildCodeTables();

} // namespace evaluation_detail

// Scratch of one evaluation: per colour and file the highest square of a pawn of that
// colour on the file, 0 when there is none (no pawn stands on a1).
struct PawnFiles {
    std::int32_t highest[2][8];
};

// 0 opening (before ply 28 while neither side has lost or used its castling), 2 endgame
// (fewer than ten pieces other than pawns, kings included), 1 otherwise.
int ComputeGamePhase(const Position& position);

// A dead draw by material: only in the endgame, and only when each side has its king and
// at most one knight or bishop.
inline int IsInsufficientMaterial(const Position& position, int phase) {
    // With at most 325 no rook or queen is left; of the sums that remain (0, 100, 200,
    // 300 and 325) only the bare king's and a lone minor piece's hold no pawn.
    static_assert(PieceValues[KNIGHT] == 325 && PieceValues[BISHOP] == 325 &&
                  PieceValues[PAWN] == 100 && PieceValues[ROOK] > 325);
    auto lone_minor_at_most = [](std::int32_t material) {
        return material == 0 || material == 325;
    };
    return phase == PHASE_ENDGAME && lone_minor_at_most(position.material[WHITE]) &&
           lone_minor_at_most(position.material[BLACK]);
}

// The colour's doubled-pawn penalty, 20 for every pawn beyond the first on a file; fills
// the colour's row of `files`, which must start cleared.
inline std::int32_t EvaluatePawnFiles(int colour, const Position& position, PawnFiles& files) {
    std::int32_t  score   = 0;
    std::int32_t* highest = files.highest[colour];
    const int     count   = position.piece_count[colour];
    for (int slot = 0; slot < count; ++slot) {
        const int square = position.piece_squares[colour][slot];
        if (square < 0 || KindOf(position.board[square]) != PAWN) continue;
        const int file = FileOf(square);
        if (highest[file] != 0) score -= 20;
        if (square > highest[file]) highest[file] = square;
    }
    return score;
}

// The colour's piece-square values, free-path bonuses of its pawns and bishop pair; needs
// both colours' rows of `files`.
inline std::int32_t EvaluatePieces(int colour, const Position& position, const PawnFiles& files,
                                   int phase) {
    const auto&         by_code       = evaluation_detail::TablesByCode[phase == PHASE_ENDGAME];
    const std::int32_t* enemy_pawns   = files.highest[colour ^ 1];
    const int           bishop        = CodeOf(BISHOP, colour);
    std::int32_t        score         = 0;
    int                 bishop_shades = 0; // bit 0 a dark-square bishop, bit 1 a light one
    const int           count         = position.piece_count[colour];
    for (int slot = 0; slot < count; ++slot) {
        const int square = position.piece_squares[colour][slot];
        if (square < 0) continue;
        const int code = position.board[square];
        score += by_code[code][square];
        bishop_shades |= (code == bishop) << ((FileOf(square) + RankOf(square)) & 1);
        if (KindOf(code) != PAWN) continue;
        // Free path: no enemy pawn ahead on the file. Both colours look only at the
        // enemy's highest pawn there, so a Black pawn with White pawns both above and
        // below it still counts as free.
        const std::int32_t enemy = enemy_pawns[FileOf(square)];
        if (colour == WHITE) {
            if (enemy == 0 || enemy < square) score += RankOf(square) >= 5 ? 25 : 15;
        } else {
            if (enemy == 0 || enemy > square) score += RankOf(square) <= 2 ? 25 : 15;
        }
    }
    if (bishop_shades == 3) score += 50;
    return score;
}

inline std::int32_t Evaluate(const Position& position, int phase) {
    if (phase == PHASE_ENDGAME && IsInsufficientMaterial(position, phase)) return 0;

    PawnFiles    files{};
    std::int32_t white = EvaluatePawnFiles(WHITE, position, files);
    std::int32_t black = EvaluatePawnFiles(BLACK, position, files);
    if (phase == PHASE_OPENING) {
        white += CastleBonus[position.castling[WHITE]];
        black += CastleBonus[position.castling[BLACK]];
    }
    white += position.material[WHITE] + EvaluatePieces(WHITE, position, files, phase);
    black += position.material[BLACK] + EvaluatePieces(BLACK, position, files, phase);

    const std::int32_t to_move_bonus = phase == PHASE_ENDGAME ? 0 : 5;
    return (position.side_to_move == WHITE ? white - black : black - white) + to_move_bonus;
}
