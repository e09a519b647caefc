// Static evaluation of a position from the side to move's view: material, piece-square
// tables by game phase, doubled pawns, free pawn paths, the bishop pair, the castling
// state in the opening and a bonus for the side to move. The quiescence search evaluates
// at every node, so everything it calls is defined inline here.
#pragma once
#include <array>
#include <bit>
#include <cstdint>

#include "rules/piece_square.h"
#include "rules/position.h"

enum GamePhase : int { PHASE_OPENING = 0, PHASE_MIDDLE_GAME = 1, PHASE_ENDGAME = 2 };

// Coarse capture value by piece code for the searches' capture filter and ordering.
inline constexpr std::int32_t PieceRanks[16] = {0, 1, 2, 2, 3, 4, 0, 0, 0, 1, 2, 2, 3, 4, 0, 0};

// By castling state: none, kingside only, queenside only, both, castled.
inline constexpr std::int32_t CastleBonus[5] = {-15, -5, -5, 0, 50};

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

namespace evaluation_detail {

constexpr std::uint64_t FileA      = 0x0101010101010101ULL;
constexpr std::uint64_t DarkSquares = 0xAA55AA55AA55AA55ULL;   // a1 is dark: rank + file even
constexpr std::uint64_t WhiteFarRanks = 0xFFFFFF0000000000ULL;   // ranks 6 to 8
constexpr std::uint64_t BlackFarRanks = 0x0000000000FFFFFFULL;   // ranks 1 to 3
static_assert((DarkSquares & 1) && !(DarkSquares & 2) && (DarkSquares & (1ULL << 9)));

// Every square below a pawn of the set on its file.
constexpr std::uint64_t BelowOnFile(std::uint64_t pawns) {
    std::uint64_t below = pawns >> 8;
    below |= below >> 8;
    below |= below >> 16;
    below |= below >> 32;
    return below;
}
// Every square of a file that holds a pawn of the set.
constexpr std::uint64_t FilesOf(std::uint64_t pawns) {
    std::uint64_t files = pawns | (pawns >> 8);
    files |= files >> 16;
    files |= files >> 32;
    return (files & 0xFF) * FileA;
}

constexpr int Count(std::uint64_t bits) { return std::popcount(bits); }

// One colour's terms from the position's running sums: the same values as the piece
// walk of EvaluatePawnFiles and EvaluatePieces.
template <int Colour>
inline std::int32_t ColourTerms(const Position& position, int phase) {
    const std::uint64_t own   = position.pawn_bits[Colour];
    const std::uint64_t enemy = position.pawn_bits[Colour ^ 1];
    std::int32_t        score = position.material[Colour] + position.piece_square_sum[Colour];
    score += TablesByCode[phase == PHASE_ENDGAME][CodeOf(KING, Colour)][position.king_square[Colour]];
    // Doubled: 20 for every pawn beyond the first on its file.
    score -= 20 * (Count(own) - Count(FilesOf(own) & 0xFF));
    // Free path, as the piece walk reads it: a White pawn with no Black pawn above it on
    // its file; a Black pawn with no White pawn on its file or one above it.
    std::uint64_t free_pawns;
    if constexpr (Colour == WHITE) {
        free_pawns = own & ~BelowOnFile(enemy);
        score += 15 * Count(free_pawns) + 10 * Count(free_pawns & WhiteFarRanks);
    } else {
        free_pawns = own & (BelowOnFile(enemy) | ~FilesOf(enemy));
        score += 15 * Count(free_pawns) + 10 * Count(free_pawns & BlackFarRanks);
    }
    const std::uint64_t bishops = position.bishop_bits[Colour];
    if ((bishops & DarkSquares) && (bishops & ~DarkSquares)) score += 50;
    return score;
}

}   // namespace evaluation_detail

namespace evaluation_detail {

// The colours' sums with the castling state (opening only) and the side to move's bonus,
// as the score of the side to move.
inline std::int32_t ForSideToMove(const Position& position, int phase, std::int32_t white,
                                  std::int32_t black) {
    if (phase == PHASE_OPENING) {
        white += CastleBonus[position.castling[WHITE]];
        black += CastleBonus[position.castling[BLACK]];
    }
    const std::int32_t to_move_bonus = phase == PHASE_ENDGAME ? 0 : 5;
    return (position.side_to_move == WHITE ? white - black : black - white) + to_move_bonus;
}

}   // namespace evaluation_detail

// The evaluation for the side to move. It reads the position's running piece-square
// sums and pawn and bishop sets instead of walking the pieces; the walk in
// EvaluatePawnFiles and EvaluatePieces gives the same terms and is kept as their
// definition (the tests compare the two).
inline std::int32_t Evaluate(const Position& position, int phase) {
    using namespace evaluation_detail;
    if (phase == PHASE_ENDGAME && IsInsufficientMaterial(position, phase)) return 0;
    return ForSideToMove(position, phase, ColourTerms<WHITE>(position, phase),
                         ColourTerms<BLACK>(position, phase));
}

// The same score by walking the piece lists.
inline std::int32_t EvaluateByWalk(const Position& position, int phase) {
    if (phase == PHASE_ENDGAME && IsInsufficientMaterial(position, phase)) return 0;
    PawnFiles          files{};
    const std::int32_t white_pawns = EvaluatePawnFiles(WHITE, position, files);
    const std::int32_t black_pawns = EvaluatePawnFiles(BLACK, position, files);
    return evaluation_detail::ForSideToMove(
        position, phase,
        white_pawns + position.material[WHITE] + EvaluatePieces(WHITE, position, files, phase),
        black_pawns + position.material[BLACK] + EvaluatePieces(BLACK, position, files, phase));
}
