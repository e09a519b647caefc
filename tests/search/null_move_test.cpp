#include "search/null_move.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/engine.h"
#include "search/hash_table.h"
#include "search/search_state.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

constexpr int Untouched = -7;

class NullMoveTest : public SearchTest {
  protected:
    // The null-move step at ply 1 on the prepared root. Returns whether the reduced
    // search ran: it sets the line length of the ply below, which nothing else touches.
    bool Pass(std::int32_t alpha, std::int32_t beta, int depth, std::int32_t* score) {
        GameState&     game      = Game();
        const Position before    = game.worker.search_position;
        game.worker.pv_length[2] = Untouched;
        *score = before.side_to_move == WHITE ? NullMoveSearch<WHITE>(game.worker, alpha, beta, 1, depth)
                                              : NullMoveSearch<BLACK>(game.worker, alpha, beta, 1, depth);
        EXPECT_EQ(PositionDifferences(before, game.worker.search_position), "");
        return game.worker.pv_length[2] != Untouched;
    }
};

TEST_F(NullMoveTest, PassesOnlyWithAPieceAndMoreThanARooksWorth) {
    struct Case {
        const char* what;
        const char* fen;
        int         last_move_real;
        bool        passes;
    };
    const Case cases[] = {
        {"queen", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1, true},
        {"rook and pawn: 600", "4k3/8/8/8/8/8/P7/3RK3 w - - 0 1", 1, true},
        {"black rook and pawn", "3rk3/p7/8/8/8/8/8/4K3 b - - 0 1", 1, true},
        {"in check", "4k3/8/8/8/8/8/4r3/Q3K3 w - - 0 1", 1, false},
        {"after a null move or at the root", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, false},
        {"king and six pawns: 600", "4k3/8/8/8/8/8/PPPPPP2/4K3 w - - 0 1", 1, false},
        {"rook: 500", "4k3/8/8/8/8/8/8/3RK3 w - - 0 1", 1, false},
        {"bishop and pawn: 425", "4k3/8/8/8/8/8/P7/3BK3 w - - 0 1", 1, false},
        {"black rook: 500", "3rk3/8/8/8/8/8/8/Q3K3 b - - 0 1", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrepareRoot(c.fen).last_move_real = c.last_move_real;
        std::int32_t score                = 0;
        EXPECT_EQ(Pass(-300, 300, 240, &score), c.passes);
        if (!c.passes) {
            EXPECT_EQ(score, -300);
        }
    }
}

TEST_F(NullMoveTest, TheOpponentMovesInThePositionWithoutEnPassantAndAllIsRestored) {
    // Black to move after 1.e4, with an en passant square and a half-move clock to restore.
    constexpr char fen[]    = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 3 1";
    constexpr char passed[] = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 4 1";

    struct Case {
        int  depth;
        bool main_search; // the reduced search is AlphaBeta at depth 0, not Quiesce
    };
    for (const Case c : {Case{179, false}, Case{180, true}}) {
        SCOPED_TRACE(c.depth);
        PrepareRoot(fen).last_move_real = 1;
        ClearTable();
        std::int32_t score = 0;
        EXPECT_TRUE(Pass(-50, 50, c.depth, &score));
        EXPECT_EQ(Worker().node_count > 0, c.main_search);

        // The node below the pass stored its result under the key of the passed position.
        const Position expected = LoadTestPosition(passed);
        std::int32_t   stored   = 0;
        int            threat   = Untouched;
        Move           move     = NoMove;
        ProbeHashTable(expected, 0, 2, -Infinity, Infinity, &stored, &threat, &move, Worker().table);
        EXPECT_EQ(threat != Untouched, c.main_search) << "entry for the passed position";
    }
}

} // namespace
