#include "search/quiescence.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/engine.h"
#include "frontend/search_poll.h"
#include "hashing/hash_codes.h"
#include "search/evaluation.h"
#include "search/search_driver.h"
#include "search/search_state.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

// A middle game with captures several plies deep for both sides.
constexpr char Busy[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

class QuiescenceTest : public SearchTest {
  protected:
    std::int32_t StandPat() { return Evaluate(Worker().search_position, Worker().phase); }

    // Quiesce on the prepared root, checking that it leaves the position as it found it
    // and never counts main-search nodes.
    std::int32_t Search(std::int32_t alpha, std::int32_t beta, int ply = 1) {
        const Position     before = Worker().search_position;
        const std::int32_t score  = Quiesce(Worker(), alpha, beta, ply);
        EXPECT_EQ(PositionDifferences(before, Worker().search_position), "");
        EXPECT_EQ(Worker().node_count, 0u);
        return score;
    }
};

// Each position has one capture for the side to move and none after it, so the count of
// captures made shows whether the filter let it through.
TEST_F(QuiescenceTest, SearchesOnlyCapturesOfPiecesRankingAtLeastAsHighAsTheCapturer) {
    struct Case {
        const char* what;
        const char* fen;
        int         searched;
    };
    const Case cases[] = {
        {"queen takes pawn", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", 0},
        {"queen takes queen", "4k3/8/8/3q4/8/8/8/3QK3 w - - 0 1", 1},
        {"rook takes pawn", "4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", 0},
        {"rook takes knight", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", 0},
        {"rook takes rook", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", 1},
        {"knight takes pawn", "4k3/8/8/3p4/8/2N5/8/4K3 w - - 0 1", 0},
        {"knight takes bishop", "4k3/8/8/3b4/8/2N5/8/4K3 w - - 0 1", 1},
        {"bishop takes knight", "4k3/8/8/3n4/8/1B6/8/4K3 w - - 0 1", 1},
        {"bishop takes rook", "4k3/8/8/3r4/8/1B6/8/4K3 w - - 0 1", 1},
        {"pawn takes queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 1},
        {"king takes rook", "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", 1},
        {"black queen takes pawn", "4k3/8/8/3q4/8/8/3P4/4K3 b - - 0 1", 0},
        {"black pawn takes knight", "4k3/8/8/3p4/4N3/8/8/4K3 b - - 0 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrepareRoot(c.fen);
        const std::int32_t stand = StandPat();
        const std::int32_t score = Search(-Infinity, Infinity);
        EXPECT_EQ(Worker().quiescent_node_count, std::uint64_t(c.searched));
        if (c.searched == 0) {
            EXPECT_EQ(score, stand);
        }
    }
}

TEST_F(QuiescenceTest, StandPatDecidesBeforeAnyCapture) {
    // White can take the queen, but the evaluation alone already answers the window.
    constexpr char fen[] = "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1";
    PrepareRoot(fen);
    const std::int32_t stand = StandPat();

    struct Case {
        const char*  what;
        std::int32_t alpha, beta;
        int          ply;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"stand pat reaches beta", stand - 1, stand, 1, stand},
        {"stand pat above beta", stand - 50, stand - 10, 1, stand},
        {"ply 63, stand pat inside the window", stand - 50, stand + 50, 63, stand},
        {"ply 63, alpha above the stand pat", stand + 10, stand + 50, 63, stand + 10},
        {"ply 63, stand pat reaches beta", stand - 50, stand, 63, stand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Worker().quiescent_node_count = 0;
        EXPECT_EQ(Search(c.alpha, c.beta, c.ply), c.expected);
        EXPECT_EQ(Worker().quiescent_node_count, 0u);
    }
    // At ply 62 the capture is still searched.
    Worker().quiescent_node_count = 0;
    EXPECT_EQ(Search(stand - 50, stand + 50, 62), stand + 50);
    EXPECT_EQ(Worker().quiescent_node_count, 1u);
}

TEST_F(QuiescenceTest, ACapturableKingReturnsBetaAfterTheStandPatTest) {
    // Black's king stands in the rook's line with White to move: the move before was
    // illegal. Set-up refuses such a position, so the side is changed afterwards.
    Position position     = LoadTestPosition("4k3/8/8/8/8/8/3P4/4RK2 b - - 0 1");
    position.side_to_move = WHITE;
    position.in_check     = 0;
    position.hash         = ComputePositionHash(position);
    PrepareSearch(Worker(), position);
    const std::int32_t stand = StandPat();
    struct Case {
        std::int32_t alpha, beta, expected;
    };
    const Case cases[] = {
        {-Infinity, Infinity, Infinity},
        {stand + 100, stand + 200, stand + 200},
        {stand - 200, stand - 100, stand}, // the stand pat already reaches beta
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Search(c.alpha, c.beta), c.expected) << c.alpha << " " << c.beta;
        EXPECT_EQ(Worker().quiescent_node_count, 0u);
    }
}

TEST_F(QuiescenceTest, APromotingCaptureIsSearchedAsFourPromotionsQueenFirst) {
    // g7xh8 is the only capture; Black has none afterwards.
    constexpr char fen[] = "7r/6P1/8/8/8/8/8/K6k w - - 0 1";
    PrepareRoot(fen);
    const std::int32_t best = Search(-Infinity, Infinity);
    EXPECT_EQ(Worker().quiescent_node_count, 4u);

    // Only the queen promotion reaches a beta between what a lone rook and a lone queen
    // are worth: searched first, it ends the node after one capture.
    PrepareRoot(fen);
    const int          phase = Worker().phase;
    const std::int32_t queen = -Evaluate(LoadTestPosition("7Q/8/8/8/8/8/8/K6k b - - 0 1"), phase);
    const std::int32_t rook  = -Evaluate(LoadTestPosition("7R/8/8/8/8/8/8/K6k b - - 0 1"), phase);
    EXPECT_EQ(best, queen);
    const std::int32_t beta = (queen + rook) / 2;
    ASSERT_GT(beta, rook);
    EXPECT_EQ(Search(beta - 1, beta), beta);
    EXPECT_EQ(Worker().quiescent_node_count, 1u);
}

TEST_F(QuiescenceTest, EnPassantCapturesComeFromBothSidesAndLast) {
    struct Case {
        const char* fen;
        int         searched;
    };
    const Case both_sides[] = {
        {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", 2},
        {"4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", 2},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 1},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", 1},
    };
    for (const Case& c : both_sides) {
        PrepareRoot(c.fen);
        Search(-Infinity, Infinity);
        EXPECT_EQ(Worker().quiescent_node_count, std::uint64_t(c.searched)) << c.fen;
    }

    // b4xc5 wins a pawn for good; e5xd6 is met by c7xd6. With beta just above the stand
    // pat, b4xc5 cuts the node off only if it is searched before the en passant capture.
    PrepareRoot("4k3/2p5/8/2ppP3/1P6/8/8/4K3 w - d6 0 1");
    const std::int32_t stand = StandPat();
    EXPECT_GE(Search(stand, stand + 50), stand + 50);
    EXPECT_EQ(Worker().quiescent_node_count, 1u);
}

TEST_F(QuiescenceTest, AStopLeavesThePositionAsItWasAndReturnsZero) {
    for (int nodes_before_stop : {1, 3, 8}) {
        SCOPED_TRACE(nodes_before_stop);
        PrepareRoot(Busy);
        PostCommand(*engine_, CMD_MOVE_NOW, 0);
        // The poll acts on the next call once the counter has reached the interval.
        Worker().poll_counter = PollInterval - nodes_before_stop;
        EXPECT_EQ(Search(-Infinity, Infinity), 0);
        EXPECT_EQ(Worker().search_status, 3);
        EXPECT_GT(Worker().quiescent_node_count, 0u);
    }
}

} // namespace
