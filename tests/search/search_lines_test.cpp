// Searches for several lines and among listed root moves, through the job a quiet search
// takes: the lines are different moves, best first, the move played is the first line's,
// and no move outside the list is ever searched.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/engine.h"
#include "frontend/engine_search.h"
#include "rules/game_record.h"
#include "rules/notation.h"
#include "search/search_threads.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

constexpr char MiddleGame[] = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
// Ra8 mates; every other move is quiet.
constexpr char BackRankMate[] = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
// Two king moves and two pawn moves.
constexpr char FourMoves[] = "7k/8/8/8/8/8/P7/K7 w - - 0 1";

class SearchLinesTest : public SearchTest {
  protected:
    void TearDown() override {
        SetSearchThreadCount(1);
        SearchTest::TearDown();
    }
    // A quiet search of `fen` to `depth` for `lines` lines among `listed` (none: all).
    int Search(const char* fen, int depth, int lines, std::initializer_list<const char*> listed, Move* move,
               bool restrict = false) {
        StartGame(fen, depth);
        SearchJob job{};
        job.purpose    = PURPOSE_COMMAND_LINE;
        job.max_depth  = depth;
        job.line_count = lines;
        if (restrict || listed.size() > 0) {
            const Position root = LoadTestPosition(fen);
            job.root_moves.count = 0;
            for (const char* text : listed) {
                Move listed_move = NoMove;
                EXPECT_TRUE(ParseUserMove(text, root, &listed_move) && FindLegalMove(root, &listed_move)) << text;
                job.root_moves.moves[job.root_moves.count++] = listed_move;
            }
        }
        *move = NoMove;
        return SearchQuietly(Game(), job, 0, move);
    }
    std::string FirstMove(int line) {
        const SearchLine& kept = Worker().lines[line];
        return kept.length > 0 ? MoveText(LoadTestPosition(fen_), kept.moves[0]) : "";
    }
    const char* fen_ = MiddleGame;
};

TEST_F(SearchLinesTest, ThreeLinesAreThreeMovesBestFirstWithOneOrFourThreads) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        ASSERT_EQ(SetSearchThreadCount(threads), threads);
        Move move = NoMove;
        ASSERT_EQ(Search(MiddleGame, 6, 3, {}, &move), RESULT_CONTINUE);
        ASSERT_EQ(Worker().line_total, 3);
        std::set<std::string> firsts;
        for (int i = 0; i < 3; ++i) {
            firsts.insert(FirstMove(i));
            if (i > 0) {
                EXPECT_LE(Worker().lines[i].score, Worker().lines[i - 1].score);
            }
            EXPECT_GE(Worker().lines[i].length, 2) << "line " << i << " goes on from the table";
        }
        EXPECT_EQ(firsts.size(), 3u);
        EXPECT_EQ(move, Worker().lines[0].moves[0]);
        EXPECT_EQ(Worker().finished_score, Worker().lines[0].score);
    }
}

TEST_F(SearchLinesTest, MoreLinesThanMovesGiveOneLinePerMove) {
    fen_      = FourMoves;
    Move move = NoMove;
    ASSERT_EQ(Search(FourMoves, 4, 6, {}, &move), RESULT_CONTINUE);
    ASSERT_EQ(Worker().line_total, 4);
    EXPECT_EQ((std::set<std::string>{FirstMove(0), FirstMove(1), FirstMove(2), FirstMove(3)}).size(), 4u);
}

TEST_F(SearchLinesTest, OnlyListedRootMovesAreSearched) {
    fen_ = BackRankMate;
    Move move = NoMove;
    // The mate left out: the best of the rest is played.
    ASSERT_EQ(Search(BackRankMate, 4, 1, {"h2h3", "g2g4"}, &move), RESULT_CONTINUE);
    const std::string played = MoveText(LoadTestPosition(BackRankMate), move);
    EXPECT_TRUE(played == "h2h3" || played == "g2g4") << played;

    // As many lines as listed moves, each from the list.
    ASSERT_EQ(Search(BackRankMate, 4, 3, {"h2h3", "Ra8"}, &move), RESULT_CONTINUE);
    ASSERT_EQ(Worker().line_total, 2);
    EXPECT_EQ(FirstMove(0), "a1a8");
    EXPECT_EQ(FirstMove(1), "h2h3");
}

TEST_F(SearchLinesTest, AnEmptyListSearchesNothingAndJudgesNothing) {
    Move move = NoMove;
    EXPECT_EQ(Search(BackRankMate, 4, 1, {}, &move, true), RESULT_CONTINUE);
    EXPECT_EQ(move, NoMove);
    EXPECT_EQ(Worker().root_move_count, 0);
}

}   // namespace
