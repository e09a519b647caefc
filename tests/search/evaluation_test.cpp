#include "search/evaluation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "support/test_positions.h"

namespace {

constexpr int Phases[] = {PHASE_OPENING, PHASE_MIDDLE_GAME, PHASE_ENDGAME};

// The colour-mirrored position: every piece on the same file of the mirrored rank with
// its colour changed, castling states and the side to move exchanged, fresh piece lists.
Position Mirrored(const Position& position) {
    Position mirror;
    std::memset(&mirror, 0, sizeof mirror);
    for (int square = 0; square < 128; ++square)
        if (IsOnBoard(square) && position.board[square])
            mirror.board[MakeSquare(FileOf(square), 7 - RankOf(square))] =
                std::int8_t(position.board[square] ^ BLACK_BIT);
    BuildPieceLists(mirror);
    mirror.castling[WHITE] = position.castling[BLACK];
    mirror.castling[BLACK] = position.castling[WHITE];
    mirror.side_to_move    = position.side_to_move ^ 1;
    mirror.ply             = position.ply;
    return mirror;
}

// The same position read back from its FEN, so with piece lists free of capture holes
// and in set-up order; the castling states are copied, as FEN cannot say "has castled".
Position Reloaded(const Position& position) {
    Position reloaded        = LoadTestPosition(WriteFen(position).c_str());
    reloaded.castling[WHITE] = position.castling[WHITE];
    reloaded.castling[BLACK] = position.castling[BLACK];
    return reloaded;
}

// A pawn with enemy pawns on its file both ahead and behind: the one arrangement where
// the free-path test treats the colours differently.
bool HasStraddledPawn(const Position& position) {
    for (int file = 0; file < 8; ++file)
        for (int rank = 1; rank < 7; ++rank) {
            const int code = position.board[MakeSquare(file, rank)];
            if (KindOf(code) != PAWN) continue;
            const int enemy = CodeOf(PAWN, ColourOf(code) ^ 1);
            bool      below = false, above = false;
            for (int other = 1; other < 7; ++other)
                if (position.board[MakeSquare(file, other)] == enemy)
                    (other < rank ? below : above) = true;
            if (below && above) return true;
        }
    return false;
}

std::int32_t PieceTerms(const Position& position, int colour, int phase) {
    PawnFiles files{};
    EvaluatePawnFiles(WHITE, position, files);
    EvaluatePawnFiles(BLACK, position, files);
    return EvaluatePieces(colour, position, files, phase);
}

TEST(Evaluation, InitialPositionLeavesOnlyTheSideToMoveBonus) {
    Position position = LoadTestPosition(InitialFen);
    EXPECT_EQ(ComputeGamePhase(position), PHASE_OPENING);
    // Per side: -80 pawns on d and e, -60 knights, -40 bishops, +50 bishop pair.
    EXPECT_EQ(PieceTerms(position, WHITE, PHASE_OPENING), -130);
    EXPECT_EQ(PieceTerms(position, BLACK, PHASE_OPENING), -130);
    EXPECT_EQ(Evaluate(position, PHASE_OPENING), 5);
    EXPECT_EQ(Evaluate(position, PHASE_MIDDLE_GAME), 5);
    position.side_to_move = BLACK;
    EXPECT_EQ(Evaluate(position, PHASE_OPENING), 5);
}

// Mirroring changes no score, and handing the move to the other side negates the score
// apart from the side-to-move bonus, in every phase.
TEST(Evaluation, MirroredPositionScoresTheSameForItsMover) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 b - - 0 10",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/P1k5/8/3p4/3P4/5b2/1K6/8 b - - 0 50",          // passed pawns, lone bishop
        "4k3/pp3ppp/1p6/8/4p3/4P3/PP2PP2/4K3 w - - 0 40", // doubled and blocked pawns
    };
    for (const char* fen : fens) {
        const Position position = LoadTestPosition(fen);
        const Position mirror   = Mirrored(position);
        EXPECT_EQ(ComputeGamePhase(mirror), ComputeGamePhase(position)) << fen;
        for (const int phase : Phases) {
            const std::int32_t score = Evaluate(position, phase);
            EXPECT_EQ(Evaluate(mirror, phase), score) << fen << " phase " << phase;
            Position other_mover = position;
            other_mover.side_to_move ^= 1;
            const std::int32_t bonus = phase == PHASE_ENDGAME ? 0 : 5;
            EXPECT_EQ(Evaluate(other_mover, phase), 2 * bonus - score) << fen << " phase " << phase;
        }
    }
}

// Along random games the piece lists fill with capture holes and promoted pieces: the score
// stays that of the same position set up afresh and that of its mirror.
TEST(Evaluation, PieceListHolesAndOrderDoNotChangeTheScore) {
    std::mt19937 rng(20240607);
    int          mirrors_checked = 0;
    for (const char* start :
         {InitialFen, "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"}) {
        for (int game = 0; game < 10; ++game) {
            Position position = LoadTestPosition(start);
            for (int ply = 0; ply < 120; ++ply) {
                MoveList  list;
                const int count = GeneratePseudoLegalMoves(position, list);
                if (count == 0) break;
                UndoRecord undo{};
                bool       made = false;
                for (int tries = 0; tries < 4 * count && !made; ++tries) {
                    Move move = list.moves[rng() % count];
                    made      = MakeMove(position, undo, &move, 1) == 1;
                }
                if (!made) break;

                const Position reloaded = Reloaded(position);
                const Position mirror   = Mirrored(position);
                const bool     straddle = HasStraddledPawn(position);
                mirrors_checked += !straddle;
                for (const int phase : Phases) {
                    const std::int32_t score = Evaluate(position, phase);
                    // The running sums kept by make and unmake give what the piece walk gives.
                    ASSERT_EQ(EvaluateByWalk(position, phase), score)
                        << WriteFen(position) << " phase " << phase;
                    ASSERT_EQ(Evaluate(reloaded, phase), score)
                        << WriteFen(position) << " phase " << phase;
                    if (!straddle) {
                        ASSERT_EQ(Evaluate(mirror, phase), score)
                            << WriteFen(position) << " phase " << phase;
                    }
                }
            }
        }
    }
    EXPECT_GT(mirrors_checked, 1000) << "too few positions free of straddled pawns";
}

// The free-path test of a Black pawn looks only at White's highest pawn on the file, so
// a White pawn below it does not stop the bonus when another stands above it.
TEST(Evaluation, BlackPawnBetweenTwoWhitePawnsCountsAsFree) {
    const Position position = LoadTestPosition("k7/8/3P4/3p4/3P4/8/8/K7 w - - 0 40");
    // d5 scores as White's d4 (8) plus 15; its mirror, a White pawn on d4 below Black
    // pawns on d3 and d5, gets no bonus.
    EXPECT_EQ(PieceTerms(position, BLACK, PHASE_MIDDLE_GAME), 8 + 15);
    const Position mirror = Mirrored(position);
    EXPECT_EQ(PieceTerms(mirror, WHITE, PHASE_MIDDLE_GAME), 8);
}

// Kings on a1 and a8 score 0 in phases 0 and 1, which isolates the pieces under test.
TEST(Evaluation, PieceSquareFreePathAndBishopTerms) {
    struct Case {
        const char*  fen;
        int          colour;
        int          phase;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"k7/4P3/8/8/8/8/8/K7 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 20 + 25},    // e7, free
        {"k7/8/8/4p3/4P3/8/8/K7 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 8},        // e4 blocked
        {"k7/8/8/4P3/4p3/8/8/K7 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 12 + 15},  // e5, foe behind
        {"k7/8/8/8/8/8/4p3/K7 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, 20 + 25},    // e2, free
        {"k7/8/8/3p4/3P4/8/8/K7 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, 8},        // d5 blocked
        {"k7/8/8/3P4/3p4/8/8/K7 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, 12 + 15},  // d4, foe behind
        {"k7/8/8/8/8/8/1P6/K7 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 0 + 15},     // b2, free
        {"k7/8/4P3/8/8/8/8/K7 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 16 + 25},    // e6, free
        {"k7/8/8/8/8/4p3/8/K7 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, 16 + 25},    // e3, free
        {"k7/6p1/8/8/8/8/8/K7 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, 0 + 15},     // g7, free
        {"k7/8/8/8/8/8/8/KN4N1 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, -60},       // b1 and g1
        {"k7/8/8/8/3N4/8/8/K7 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 10},         // d4
        {"k7/8/8/8/8/8/8/K1B2B2 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, -40 + 50}, // pair
        {"k7/8/8/8/8/4B3/8/K1B5 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, -20 + 5},  // same shade
        {"k7/8/8/8/8/4B3/8/K1B2B2 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, -35 + 50},
        {"k1b2b2/8/8/8/8/8/8/K7 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, -40 + 50},
        {"k7/8/8/8/8/8/8/K2R1R2 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 20}, // d1 and f1
        {"k7/1R6/8/8/8/8/8/K6R w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 20},  // b7 and h1
        {"k7/8/8/8/8/8/8/K2Q4 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 0},    // no queen table
        {"k7/8/8/8/8/8/8/6K1 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, 40},    // g1
        {"k7/8/8/8/4K3/8/8/8 w - - 0 40", WHITE, PHASE_MIDDLE_GAME, -40},   // e4
        {"k7/8/8/8/4K3/8/8/8 w - - 0 40", WHITE, PHASE_ENDGAME, 60},
        {"k7/8/8/8/8/8/8/6K1 w - - 0 40", WHITE, PHASE_ENDGAME, 10},
        {"6k1/8/8/8/8/8/8/K7 w - - 0 40", BLACK, PHASE_OPENING, 40},      // g8
        {"8/8/8/8/8/8/8/K5k1 w - - 0 40", BLACK, PHASE_MIDDLE_GAME, -40}, // g1
    };
    for (const Case& test : cases)
        EXPECT_EQ(PieceTerms(LoadTestPosition(test.fen), test.colour, test.phase), test.expected)
            << test.fen << " phase " << test.phase;
}

TEST(Evaluation, DoubledPawnsCostTwentyEachAndTheHighestPawnIsKept) {
    const Position position = LoadTestPosition("k7/3p4/3p4/8/4P3/4P3/P3P3/K7 w - - 0 40");
    PawnFiles      files{};
    EXPECT_EQ(EvaluatePawnFiles(WHITE, position, files), -40);
    EXPECT_EQ(EvaluatePawnFiles(BLACK, position, files), -20);
    const std::int32_t white[8] = {SQ_A1 + 16, 0, 0, 0, SQ_E1 + 3 * 16, 0, 0, 0};
    const std::int32_t black[8] = {0, 0, 0, SQ_D8 - 16, 0, 0, 0, 0};
    for (int file = 0; file < 8; ++file) {
        EXPECT_EQ(files.highest[WHITE][file], white[file]) << "file " << file;
        EXPECT_EQ(files.highest[BLACK][file], black[file]) << "file " << file;
    }
    // In the whole score: White 400 - 40, -42 from the table and 15 free path for each of
    // its four pawns; Black 200 - 20, -50 from the table and 15 free path for each.
    EXPECT_EQ(Evaluate(position, PHASE_MIDDLE_GAME),
              (400 - 40 - 42 + 60) - (200 - 20 - 50 + 30) + 5);
}

TEST(Evaluation, CastlingStateCountsOnlyInTheOpening) {
    const std::int32_t opening[5] = {5 - 15, 5 - 5, 5 - 5, 5, 5 + 50};
    for (int state = CASTLE_NONE; state <= CASTLE_DONE; ++state) {
        Position position        = LoadTestPosition(InitialFen);
        position.castling[WHITE] = state;
        EXPECT_EQ(Evaluate(position, PHASE_OPENING), opening[state]) << "state " << state;
        EXPECT_EQ(Evaluate(position, PHASE_MIDDLE_GAME), 5) << "state " << state;
        position.side_to_move = BLACK;
        EXPECT_EQ(Evaluate(position, PHASE_OPENING), 10 - opening[state]) << "state " << state;
    }
}

TEST(Evaluation, InsufficientMaterialOnlyInTheEndgame) {
    struct Case {
        const char* fen;
        int         insufficient; // in phase 2
    };
    const Case cases[] = {
        {"k7/8/8/8/8/8/8/K7 w - - 0 40", 1},   {"k7/8/8/8/8/8/8/KB5n w - - 0 40", 1},
        {"kb6/8/8/8/8/8/8/KB6 w - - 0 40", 1}, {"k7/8/8/8/8/8/8/KN6 b - - 0 40", 1},
        {"k7/8/8/8/8/8/8/KNN5 w - - 0 40", 0}, {"k7/8/8/8/8/8/8/KBB5 w - - 0 40", 0},
        {"k7/8/8/8/8/8/P7/K7 w - - 0 40", 0},  {"k7/8/8/8/8/8/PPP5/K7 w - - 0 40", 0},
        {"k7/p7/8/8/8/8/8/KB6 w - - 0 40", 0}, {"k7/8/8/8/8/8/8/KR6 w - - 0 40", 0},
        {"k7/8/8/8/8/8/8/KQ6 w - - 0 40", 0},
    };
    for (const Case& test : cases) {
        const Position position = LoadTestPosition(test.fen);
        EXPECT_EQ(ComputeGamePhase(position), PHASE_ENDGAME) << test.fen;
        EXPECT_EQ(IsInsufficientMaterial(position, PHASE_ENDGAME) != 0, test.insufficient != 0)
            << test.fen;
        if (test.insufficient) {
            EXPECT_EQ(Evaluate(position, PHASE_ENDGAME), 0) << test.fen;
        } else {
            EXPECT_NE(Evaluate(position, PHASE_ENDGAME), 0) << test.fen;
        }
        for (const int phase : {PHASE_OPENING, PHASE_MIDDLE_GAME})
            EXPECT_EQ(IsInsufficientMaterial(position, phase), 0) << test.fen;
    }
    // Outside the endgame the lone minor pieces are scored as usual: b1 and h1 both -10.
    EXPECT_EQ(Evaluate(LoadTestPosition("k7/8/8/8/8/8/8/KB5n w - - 0 40"), PHASE_MIDDLE_GAME), 5);
}

TEST(Evaluation, GamePhaseFromMoveNumberCastlingAndPieceCount) {
    struct Case {
        const char* fen;
        int         phase;
    };
    const Case cases[] = {
        {InitialFen, PHASE_OPENING},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 14", PHASE_OPENING},     // ply 27
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 14", PHASE_MIDDLE_GAME}, // 28
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1", PHASE_OPENING},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1", PHASE_MIDDLE_GAME},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1", PHASE_MIDDLE_GAME},
        // Ten pieces other than pawns, kings counted, then nine.
        {"r2qk2r/pppppppp/8/8/8/8/PPPPPPPP/RN1QK1NR w - - 0 20", PHASE_MIDDLE_GAME},
        {"r2qk2r/pppppppp/8/8/8/8/PPPPPPPP/R2QK1NR w - - 0 20", PHASE_ENDGAME},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", PHASE_ENDGAME},
    };
    for (const Case& test : cases)
        EXPECT_EQ(ComputeGamePhase(LoadTestPosition(test.fen)), test.phase) << test.fen;

    // A castled side is past the opening whatever the move number.
    Position castled        = LoadTestPosition(InitialFen);
    castled.castling[BLACK] = CASTLE_DONE;
    EXPECT_EQ(ComputeGamePhase(castled), PHASE_MIDDLE_GAME);
}

} // namespace
