#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "support/test_positions.h"

namespace {

std::string PseudoLegalText(const Position& position) {
    MoveList  list;
    const int count = GeneratePseudoLegalMoves(position, list);
    return MoveListText(position, list, count);
}

std::string LegalText(const Position& position) {
    MoveList  list;
    const int count = GenerateLegalMoves(position, list);
    return MoveListText(position, list, count);
}

std::vector<Move> LegalMoves(const Position& position) {
    MoveList  list;
    const int count = GenerateLegalMoves(position, list);
    return {list.moves, list.moves + count};
}

// The generated order is part of the behaviour: the search and the notation see it.
TEST(GenerationOrder, Table) {
    const struct {
        const char* fen;
        bool        legal;
        std::string expected;
    } cases[] = {
        {InitialFen, true,
         "b1c3 b1a3 g1h3 g1f3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 "
         "g2g4 h2h3 h2h4"},
        // Promotions: straight ahead, then towards the h-file, then towards the a-file.
        {"k4r1n/6P1/8/8/8/8/8/K7 w - - 0 1", true,
         "a1a2 a1b2 a1b1 g7g8q g7g8r g7g8b g7g8n g7h8q g7h8r g7h8b g7h8n g7f8q g7f8r g7f8b "
         "g7f8n"},
        {"k7/8/8/8/8/8/1p6/N1R4K b - - 0 1", true,
         "a8b8 a8b7 a8a7 b2b1q b2b1r b2b1b b2b1n b2c1q b2c1r b2c1b b2c1n b2a1q b2a1r b2a1b "
         "b2a1n"},
        // Both en passant captures come last, the one from the a-file side first.
        {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", true,
         "e1e2 e1f2 e1f1 e1d1 e1d2 d5d6 f5f6 d5e6 f5e6"},
        {"4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1", true,
         "e8f8 e8f7 e8e7 e8d7 e8d8 d4d3 f4f3 d4e3 f4e3"},
        // Castling comes first, kingside before queenside; sliders walk their rays in order.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false,
         "e1g1 e1c1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 a1b1 a1c1 a1d1 e1e2 e1f2 e1f1 e1d1 e1d2 "
         "h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1g1 h1f1"},
        // Pawns: single and double step from the home rank, blocked double step.
        {"4k3/8/8/8/4n3/8/P3P3/4K3 w - - 0 1", false, "e1f2 e1f1 e1d1 e1d2 a2a3 a2a4 e2e3"},
    };
    for (const auto& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        EXPECT_EQ(c.legal ? LegalText(position) : PseudoLegalText(position), c.expected) << c.fen;
    }
}

TEST(Castling, ConditionsOnCheckAndAttackedSquares) {
    const struct {
        const char* fen;
        const char* pseudo_legal;   // castling words present among the pseudo-legal moves
        const char* legal;          // and among the legal ones
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "KQ", "KQ"},
        {"4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", "", ""},       // in check: none
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "Q", "Q"},      // f1 attacked
        {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "KQ", "Q"},    // only g1 attacked
        {"2r1k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "KQ", "K"},    // only c1 attacked
        {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "KQ", "KQ"},   // b1 may be attacked
        {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "K", "K"},      // d1 attacked
        {"4k3/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", "", ""},       // blocked
        {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", "Q", "Q"},        // rights
        {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "KQ", "KQ"},
        {"r3k2r/8/8/8/1B6/8/8/4K3 b kq - 0 1", "Q", "Q"},   // f8 attacked
        {"r3k2r/8/8/8/8/7B/8/4K3 b kq - 0 1", "KQ", "K"},   // only c8 attacked
    };
    for (const auto& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        auto           words    = [&](const MoveList& list, int count) {
            std::string found;
            for (int i = 0; i < count; ++i) {
                if (list.moves[i] & MOVE_CASTLE_KING) found += 'K';
                if (list.moves[i] & MOVE_CASTLE_QUEEN) found += 'Q';
            }
            return found;
        };
        MoveList list;
        EXPECT_EQ(words(list, GeneratePseudoLegalMoves(position, list)), c.pseudo_legal) << c.fen;
        EXPECT_EQ(words(list, GenerateLegalMoves(position, list)), c.legal) << c.fen;
    }
}

// Words as TestMoveLegality returns them: 0 illegal, with bit 3 when giving check.
TEST(TestMoveLegality, IllegalMovesAndCheckBits) {
    const struct {
        const char* fen;
        const char* move;
        int         legal;
        int         check;
    } cases[] = {
        // En passant that empties the king's rank: both pawns leave it.
        {"8/8/8/K2Pp2r/8/8/8/7k w - e6 0 1", "d5e6", 0, 0},
        {"8/8/8/8/k2Pp2R/8/8/7K b - d3 0 1", "e4d3", 0, 0},
        // The same capture uncovering the rook on the enemy king instead.
        {"8/8/8/R2Pp2k/8/8/8/4K3 w - e6 0 1", "d5e6", 1, 1},
        // A pinned piece may move along the pin but not off it.
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", 1, 0},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e7", 1, 1},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", 0, 0},
        {"4k3/8/8/8/8/8/3b4/4K3 w - - 0 1", "e1e2", 1, 0},
        {"4k3/8/8/8/8/8/3b4/4K3 w - - 0 1", "e1d2", 1, 0},
        {"4k3/8/8/8/8/5b2/8/4K3 w - - 0 1", "e1e2", 0, 0},   // king into the bishop's line
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1d1", 0, 0},    // along the rook's rank
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1", 0, 0},    // away on the same rank
        // Discovered check by the mover's own bishop, and by its rook.
        {"8/7k/8/8/8/3N4/8/KB6 w - - 0 1", "d3b4", 1, 1},
        {"8/7k/8/8/8/3N4/8/KB6 w - - 0 1", "d3f2", 1, 1},
        {"7k/8/8/8/8/6p1/7P/K6R w - - 0 1", "h2g3", 1, 1},
        {"7k/8/8/8/8/6p1/7P/K6R w - - 0 1", "h2h3", 1, 0},
        // Promotions: along the back rank, and through the square the pawn left.
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", 1, 1},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", 1, 1},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", 1, 0},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", 1, 0},
        {"7r/6P1/8/4k3/8/8/8/K7 w - - 0 1", "g7h8q", 1, 1},
        {"7r/6P1/8/4k3/8/8/8/K7 w - - 0 1", "g7h8b", 1, 1},
        {"7r/6P1/8/4k3/8/8/8/K7 w - - 0 1", "g7h8r", 1, 0},
        // Direct checks by pawn, knight and slider; a blocked slider gives none.
        {"8/8/3k4/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 1, 1},
        {"8/8/3k4/8/8/8/8/1N2K3 w - - 0 1", "b1c3", 1, 0},
        {"8/8/3k4/8/8/2N5/8/4K3 w - - 0 1", "c3b5", 1, 1},
        {"8/8/3k4/8/8/8/3P4/Q3K3 w - - 0 1", "a1a3", 1, 1},
        {"8/8/3k4/3p4/8/8/8/3RK3 w - - 0 1", "d1d4", 1, 0},
        // Castling words carry the check bit through the rook.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, 1},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 1, 1},
        {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", "e8c8", 1, 1},
        {"r3k3/8/8/8/8/8/8/2K5 b q - 0 1", "e8c8", 1, 0},
        // In check: only moves that answer it.
        {"4k3/8/8/8/8/5n2/8/R3K3 w - - 0 1", "a1a8", 0, 0},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1e2", 1, 0},
        {"4k3/8/8/8/1b6/8/8/R3K3 w - - 0 1", "a1a5", 0, 0},
        {"4k3/8/8/8/1b6/8/8/3RK3 w - - 0 1", "d1d2", 1, 0},
        {"4k3/8/8/8/1b6/8/8/3RK3 w - - 0 1", "d1d3", 0, 0},
        {"4k3/8/8/8/1b6/8/3R4/4K3 w - - 0 1", "d2d3", 0, 0},   // pinned, not in check
    };
    for (const auto& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        const Move     move     = FindMove(position, c.move);
        ASSERT_NE(move, NoMove) << c.fen << " " << c.move;
        EXPECT_EQ(move & MOVE_GIVES_CHECK, 0u) << "generated moves carry no check bit";
        const Move result = TestMoveLegality(position, move);
        EXPECT_EQ(result != NoMove, c.legal == 1) << c.fen << " " << c.move;
        if (c.legal) {
            EXPECT_EQ(result, move | (c.check ? Move(MOVE_GIVES_CHECK) : 0))
                << c.fen << " " << c.move;
        }
        // The legal generator agrees with the single test.
        bool listed = false;
        for (Move legal : LegalMoves(position))
            if ((legal & ~MOVE_GIVES_CHECK) == move) listed = (legal == result);
        EXPECT_EQ(listed, c.legal == 1) << c.fen << " " << c.move;
    }
    // A check bit already present stays.
    const Position position = LoadTestPosition("8/8/3k4/8/8/8/8/1N2K3 w - - 0 1");
    const Move     move     = FindMove(position, "b1c3");
    EXPECT_EQ(TestMoveLegality(position, move | MOVE_GIVES_CHECK), move | MOVE_GIVES_CHECK);
}

TEST(GenerateLegalMoves, MateAndStalemateBothGiveNoMoves) {
    const Position mate =
        LoadTestPosition("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    const Position stalemate = LoadTestPosition("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    MoveList       list;
    EXPECT_EQ(GenerateLegalMoves(mate, list), 0);
    EXPECT_EQ(mate.in_check, 1);
    EXPECT_EQ(GenerateLegalMoves(stalemate, list), 0);
    EXPECT_EQ(stalemate.in_check, 0);
    EXPECT_GT(GeneratePseudoLegalMoves(stalemate, list), 0);
}

TEST(TestMoveLegality, LeavesThePositionUnchanged) {
    for (const char* fen :
         {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1",
          "4k3/8/8/8/1b6/8/3R4/4K3 w - - 0 1", "k7/6P1/8/8/8/8/8/K6r w - - 0 1"}) {
        const Position position = LoadTestPosition(fen);
        Position       before;
        std::memcpy(&before, &position, sizeof before);
        MoveList  list;
        const int count = GeneratePseudoLegalMoves(position, list);
        for (int i = 0; i < count; ++i) {
            (void)TestMoveLegality(position, list.moves[i]);
            ASSERT_EQ(std::memcmp(&before, &position, sizeof before), 0) << fen;
        }
        // The trial move itself restores the position byte for byte.
        Position trial;
        std::memcpy(&trial, &position, sizeof trial);
        for (int i = 0; i < count; ++i) {
            TrialRecord record{};
            MakeTrialMove(trial, list.moves[i], record);
            EXPECT_EQ(trial.side_to_move, position.side_to_move ^ 1);
            EXPECT_EQ(trial.ep_square, 0);
            UnmakeTrialMove(trial, list.moves[i], record);
            ASSERT_EQ(std::memcmp(&before, &trial, sizeof before), 0)
                << fen << " " << MoveText(position, list.moves[i]);
        }
    }
}

// The fast path reasons about lines; a full make of the move is the plain answer to
// compare with, over positions reached by random play from varied starts.
TEST(TestMoveLegality, AgreesWithMakingTheMoveAcrossRandomPlay) {
    const char* starts[] = {
        InitialFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/PPP4k/8/8/8/8/4Kppp/8 w - - 0 1",
        "4k3/8/8/2PpP3/8/8/8/R3K3 w Q d6 0 1",
    };
    std::mt19937 random(12345);
    int          tested = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 20; ++game) {
            Position position = LoadTestPosition(fen);
            for (int ply = 0; ply < 80; ++ply) {
                MoveList          list;
                const int         count = GeneratePseudoLegalMoves(position, list);
                std::vector<Move> expected_legal;
                for (int i = 0; i < count; ++i) {
                    const Move move = list.moves[i];
                    Position   made = position;
                    UndoRecord undo;
                    Move       word = move;
                    MakeMove(made, undo, &word, 0);
                    const int  mover    = position.side_to_move;
                    const bool illegal  = IsKingAttacked(made, mover);
                    const bool checking = IsKingAttacked(made, mover ^ 1);
                    const Move expected =
                        illegal ? NoMove : (move | (checking ? Move(MOVE_GIVES_CHECK) : 0));
                    ASSERT_EQ(TestMoveLegality(position, move), expected)
                        << WriteFen(position) << " " << MoveText(position, move);
                    if (expected) expected_legal.push_back(expected);
                    ++tested;
                }
                const std::vector<Move> legal = LegalMoves(position);
                ASSERT_EQ(legal, expected_legal) << WriteFen(position);
                if (legal.empty()) break;
                Move       move = legal[random() % legal.size()];
                UndoRecord undo;
                ASSERT_EQ(MakeMove(position, undo, &move, 1), 1);
                BuildPieceLists(position);   // as the game record does after each move
            }
        }
    }
    EXPECT_GT(tested, 50000);
}

// A placement that set-up would refuse (too much material), White to move.
Position PlaceByHand(const char* placement) {
    PrepareEngineTables();
    Position position;
    std::memset(&position, 0, sizeof position);
    int square = 112;
    for (const char* c = placement; *c; ++c) {
        if (*c == '/')
            square -= 24;
        else if (*c >= '1' && *c <= '8')
            square += *c - '0';
        else
            position.board[square++] = std::int8_t(std::strchr(PieceLetters, *c) - PieceLetters);
    }
    for (int s = 0; s < 128; ++s) {
        if (position.board[s] == WHITE_KING) position.king_square[WHITE] = s;
        if (position.board[s] == BLACK_KING) position.king_square[BLACK] = s;
    }
    position.ply = 1;
    BuildPieceLists(position);
    position.in_check = IsKingAttacked(position, WHITE) ? 1 : 0;
    return position;
}

// Set-up allows up to 16 pieces per colour; the fullest positions found stay far below
// the list's capacity, and the list is never written past its end.
TEST(GeneratePseudoLegalMoves, CrowdedPositionsStayInsideTheList) {
    struct Guarded {
        MoveList      list;
        std::uint32_t guard[64];
    };
    auto generate = [](const Position& position, Guarded& guarded) {
        std::memset(&guarded, 0xA5, sizeof guarded);
        const int count = GeneratePseudoLegalMoves(position, guarded.list);
        EXPECT_LE(count, MoveListCapacity);
        for (std::uint32_t word : guarded.guard)
            EXPECT_EQ(word, 0xA5A5A5A5u);
        return count;
    };
    Guarded guarded;
    // The most legal moves known in a reachable position.
    const Position record =
        LoadTestPosition("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1");
    generate(record, guarded);
    EXPECT_EQ(GenerateLegalMoves(record, guarded.list), 218);
    // The fullest placements a search over accepted material found.
    EXPECT_EQ(
        generate(LoadTestPosition("R2Q1K1k/1Q4RB/4Q3/2Q4Q/Q4Q2/3Q4/1Q4R1/R6R w - - 0 1"), guarded),
        220);
    EXPECT_EQ(generate(PlaceByHand("1QQ1QQ2/7k/Q7/Q5QK/3Q4/1Q3Q2/Q6Q/2Q1QQ2"), guarded), 227);
}

}   // namespace
