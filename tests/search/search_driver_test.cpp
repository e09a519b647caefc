#include "search/search_driver.h"
#include "frontend/engine_search.h"
#include "frontend/thinking_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "frontend/engine.h"
#include "frontend/search_poll.h"
#include "rules/game_record.h"
#include "search/search_state.h"
#include "support/engine_fixture.h"
#include "support/search_fixture.h"
#include "support/test_positions.h"

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Ra8 mates.
constexpr char MateInOne[] = "6k1/8/6K1/8/8/8/8/R7 w - - 0 80";
// Ra7 (or Rb7) and the other rook mates on the back rank next move.
constexpr char MateInTwo[] = "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";

TEST(SearchDriver, StopsOnAMateOnceTheDepthCanNoLongerFindAShorterOne) {
    struct Case {
        std::int32_t score;
        int          root_depth;
        int          stop;
    };
    const Case cases[] = {
        {MateScore - 1, 1, 1},                        // mate in one stops at once
        {1 - MateScore, 1, 1},                        // and so does being mated in one
        {-MateScore, 1, 1},                           // mated at the root
        {MateScore - 3, 5, 0},                        // mate in two: at depth 6
        {MateScore - 3, 6, 1}, {MateScore - 4, 5, 0}, // mated in two
        {MateScore - 4, 6, 1}, {3 - MateScore, 6, 1},
        {MateScore - 5, 6, 0},                        // mate in three: at depth 7
        {MateScore - 5, 7, 1}, {MateBand, 64, 0},     // the band's edge is no mate
        {-MateBand, 64, 0},    {MateBand + 1, 64, 0}, // a mate in 500 moves never stops the search
        {315, 64, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldStopOnMate(c.score, c.root_depth), c.stop)
            << c.score << " at " << c.root_depth;
}

TEST(SearchDriver, ShowsMatesAsDistanceFrom32768) {
    struct Case {
        std::int32_t score, shown;
    };
    const Case cases[] = {
        {MateScore - 1, 32767},
        {MateScore - 4, 32764},
        {2 - MateScore, -32766},
        {-MateScore, -32768},
        {MateBand, MateBand},
        {-MateBand, -MateBand},
        {MateBand + 1, MateBand + 1 - 899'967'232},
        {-31, -31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownScore(c.score), c.shown) << c.score;
}

class SearchDriverTest : public SearchTest {
  protected:
    // Think on the game position with thinking output on; the standard output it wrote.
    std::string ThinkAndCapture(const char* fen, int max_depth, int* result, Move* move) {
        StartGame(fen, max_depth);
        Game().post_thinking = 1;
        testing::internal::CaptureStdout();
        *result = Think(Game(), move);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(SearchDriverTest, GameEndsAtTheRootAreReportedWithoutAMove) {
    struct Case {
        const char* what;
        const char* fen;
        int         result;
    };
    const Case cases[] = {
        {"king and bishop against king", "8/8/4k3/8/8/2B5/8/4K3 w - - 0 1", RESULT_NO_MATERIAL},
        {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", RESULT_STALEMATE},
        {"White is mated", "8/8/8/8/8/5k2/6q1/6K1 w - - 0 1", RESULT_BLACK_MATES},
        {"Black is mated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", RESULT_WHITE_MATES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int               result = 0;
        Move              move   = NoMove;
        const std::string output = ThinkAndCapture(c.fen, 10, &result, &move);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(output, "") << "no thinking line, no move";
        EXPECT_EQ(Game().record.position.ply, LoadTestPosition(c.fen).ply) << "nothing played";
        if (c.result == RESULT_NO_MATERIAL) {
            EXPECT_EQ(Worker().node_count + Worker().quiescent_node_count, 0u);
        }
    }
}

TEST_F(SearchDriverTest, AMateInOneStopsTheFirstIterationAndShowsAs32767) {
    int               result = 0;
    Move              move   = NoMove;
    const std::string output = ThinkAndCapture(MateInOne, 20, &result, &move);
    EXPECT_EQ(result, RESULT_WHITE_MATES);
    EXPECT_EQ(Worker().root_depth, 1);
    EXPECT_TRUE(Contains(output, "\n1 32767 ")) << output;
    EXPECT_TRUE(Contains(output, "move A1A8\n")) << output;
    EXPECT_FALSE(Contains(output, "\n2 ")) << output;
}

TEST_F(SearchDriverTest, InAnalysisAMateNeitherEndsTheSearchNorIsPlayed) {
    StartGame(MateInOne, 10);
    Game().analyzing = 1;
    PostCommand(*engine_, CMD_SYNC, 1); // taken by the first poll: the analysis ends there
    Move move = NoMove;
    testing::internal::CaptureStdout();
    const int         result = Think(Game(), &move);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, RESULT_STOPPED);
    EXPECT_GT(Worker().root_depth, 1);
    EXPECT_FALSE(Contains(output, "move ")) << output;
    EXPECT_EQ(Game().record.position.ply, LoadTestPosition(MateInOne).ply);
}

TEST_F(SearchDriverTest, AMateInTwoIsPlayedAfterTheSixthIteration) {
    int               result = 0;
    Move              move   = NoMove;
    const std::string output = ThinkAndCapture(MateInTwo, 20, &result, &move);
    EXPECT_EQ(result, RESULT_CONTINUE);
    EXPECT_EQ(Worker().root_depth, 6);
    EXPECT_TRUE(Contains(output, "\n6 32765 ")) << output;
    EXPECT_FALSE(Contains(output, "\n7 ")) << output;
    const std::string played = MoveText(LoadTestPosition(MateInTwo), move);
    EXPECT_TRUE(played == "a2a7" || played == "b1b7") << played;
    EXPECT_EQ(Game().ponder_move_known, 1) << "the mated side's reply is expected";
}

TEST_F(SearchDriverTest, ASearchToAFixedDepthIsTheSameEveryTime) {
    constexpr char fen[] =
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
    std::uint64_t nodes[2];
    Move          moves[2];
    for (int run = 0; run < 2; ++run) {
        StartGame(fen, 5);
        Game().post_thinking = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Think(Game(), &moves[run]), RESULT_CONTINUE);
        testing::internal::GetCapturedStdout();
        nodes[run] = Worker().node_count + Worker().quiescent_node_count;
        EXPECT_EQ(Worker().root_depth, 6) << "the iteration after the limit";
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(moves[0], moves[1]);
}

TEST_F(SearchDriverTest, AMoveNowBeforeAnyRootMoveIsSearchedStillPlaysALegalMove) {
    // `?` taken by the first poll of the search, while the root moves are first ordered:
    // no root move is searched, and the root has moves, so this is no stalemate.
    constexpr char fen[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    StartGame(fen, 10);
    GameState& game = Game();
    PrepareGameSearch(game, game.record.position);
    game.worker.poll_counter = PollInterval;
    PostCommand(*engine_, CMD_MOVE_NOW, 0);
    Move move = NoMove;
    testing::internal::CaptureStdout();
    const int         result = RunGameSearch(game, &move, PURPOSE_GAME, false);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, RESULT_CONTINUE);
    EXPECT_TRUE(Contains(output, "move ")) << output;
    EXPECT_NE(TestMoveLegality(LoadTestPosition(fen), move & ~Move(MOVE_GIVES_CHECK)), NoMove);
}

TEST_F(SearchDriverTest, PondersOnlyOnALegalGuessFromTheEnginesOwnPosition) {
    // The engine, White, has just moved; whatever Black plays, Re8 mates, so the ponder
    // search ends in its first iteration with that reply.
    constexpr char fen[] = "7k/5ppp/8/8/8/8/1B6/1B2R1K1 b - - 0 1";
    const Position root  = LoadTestPosition(fen);
    struct Case {
        const char* what;
        Move        guess;         // the expected reply, NoMove when none is known
        int         left_status;   // search_status left by the search before
        bool        game_moved_on; // the opponent's move is already in the game
        int         result;
        const char* hint;
    };
    const Case cases[] = {
        {"a guess from the table or a short search", NoMove, 0, false, RESULT_PONDER_REPLY,
         "Hint: "},
        {"after a search that ran out of time", NoMove, 3, false, RESULT_PONDER_REPLY, "Hint: "},
        {"the expected reply", FindMove(root, "h7h6"), 0, false, RESULT_PONDER_REPLY, "Hint: h6\n"},
        {"an expected reply that is no move here", ComposeMove(SQ_E1, SQ_E8), 0, false,
         RESULT_STOPPED, nullptr},
        {"the game moved on", NoMove, 0, true, RESULT_STOPPED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartGame(fen, 64);
        GameState& game           = Game();
        game.post_thinking        = 1;
        game.worker.search_status = c.left_status;
        game.ponder_move_known    = c.guess != NoMove;
        game.ponder_move          = c.guess;
        if (c.game_moved_on) {
            Move reply = FindMove(root, "h7h6");
            ASSERT_EQ(PlayCandidateMove(game.record, &reply), RESULT_CONTINUE);
        }
        const Position before = game.record.position;
        Move           move   = NoMove;
        testing::internal::CaptureStdout();
        const int         result = Ponder(game, &move);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(PositionDifferences(before, game.record.position), "") << "pondering plays nothing";
        if (c.hint) {
            EXPECT_TRUE(Contains(output, c.hint)) << output;
            EXPECT_EQ(MoveText(game.worker.search_position, move), "e1e8");
        } else {
            EXPECT_EQ(output, "");
        }
    }
}

// The windows of every iteration, read from the log, against the aspiration rule: after
// an iteration that ends with s, (s - 300, s + 300); a fail low returns the alpha it was
// given and is searched again below it, a fail high above it, and a failure both ways
// opens the window.
struct WindowCounts {
    int iterations = 0, fail_lows = 0, fail_highs = 0, reopened = 0;
};

WindowCounts CheckAspirationWindows(const std::string& log) {
    const std::regex events("Iterate: Ply (\\d+)/\\d+, Alpha (-?\\d+), Beta (-?\\d+)\n"
                            "|Ply \\d+/\\d+ move failed low, score (-?\\d+)\n"
                            "|Ply \\d+/\\d+ move \\S+ failed high, score (-?\\d+)\n"
                            "|   (-?\\d+)\nHash Hits");
    WindowCounts     counts;
    std::int32_t     alpha = -Infinity, beta = Infinity, entry_alpha = 0;
    int              state = 0; // 1 failed high, 2 failed low
    for (std::sregex_iterator it(log.begin(), log.end(), events), end; it != end; ++it) {
        const std::smatch& m = *it;
        if (m[1].matched) {
            EXPECT_EQ(std::stoi(m[2]), alpha) << "iteration " << m[1];
            EXPECT_EQ(std::stoi(m[3]), beta) << "iteration " << m[1];
            entry_alpha = std::stoi(m[2]);
        } else if (m[4].matched) {
            const std::int32_t score = std::stoi(m[4]);
            EXPECT_EQ(score, entry_alpha) << "a fail low returns the alpha it was given";
            ++counts.fail_lows;
            alpha = -Infinity;
            if (state == 1) {
                beta = Infinity;
                ++counts.reopened;
            } else {
                state = 2;
                beta  = score;
            }
        } else if (m[5].matched) {
            const std::int32_t score = std::stoi(m[5]);
            ++counts.fail_highs;
            beta = Infinity;
            if (state == 2) {
                alpha = -Infinity;
                ++counts.reopened;
            } else {
                state = 1;
                alpha = score;
            }
        } else {
            const std::int32_t score = std::stoi(m[6]);
            ++counts.iterations;
            state = 0;
            alpha = score - 300;
            beta  = score + 300;
        }
    }
    return counts;
}

// Thinking lines: depth, score, centiseconds, nodes and the line, then " ++" after a
// fail high and " --" after a fail low.
struct ThinkingCounts {
    int malformed = 0, failed_high = 0, failed_low = 0;
};

ThinkingCounts CheckThinkingLines(const std::string& output) {
    const std::regex thinking("\\d+ -?\\d+ \\d+ \\d+( \\S+)*?( \\+\\+| --)?");
    ThinkingCounts   counts;
    std::size_t      start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        if (line.rfind("move ", 0) == 0 || line.rfind("Logging initialized", 0) == 0) continue;
        std::smatch match;
        if (!std::regex_match(line, match, thinking)) {
            ADD_FAILURE() << "not a thinking line: " << line;
            ++counts.malformed;
        } else if (match[2] == " ++") {
            ++counts.failed_high;
        } else if (match[2] == " --") {
            ++counts.failed_low;
        }
    }
    return counts;
}

TEST_F(SearchDriverTest, IterationsSearchInsideAnAspirationWindowAndWidenItOnFailure) {
    struct Case {
        const char* fen;
        int         depth;
    };
    const Case cases[] = {
        // A tactic whose gain the early iterations miss: later ones fail high.
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 6},
        {MateInTwo, 10},
        // Whatever Black plays, Re8 mates: the second iteration sees it and fails low.
        {"7k/5ppp/8/8/8/8/1B6/1B2R1K1 b - - 0 1", 4},
    };
    WindowCounts total;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const std::size_t    offset   = LogFileSize();
        int                  result   = 0;
        Move                 move     = NoMove;
        const std::string    output   = ThinkAndCapture(c.fen, c.depth, &result, &move);
        const WindowCounts   windows  = CheckAspirationWindows(LogTextFrom(offset));
        const ThinkingCounts thinking = CheckThinkingLines(output);
        EXPECT_GT(windows.iterations, 0);
        EXPECT_EQ(thinking.failed_high, windows.fail_highs);
        EXPECT_EQ(thinking.failed_low, windows.fail_lows);
        total.fail_lows += windows.fail_lows;
        total.fail_highs += windows.fail_highs;
    }
    EXPECT_GT(total.fail_lows, 0);
    EXPECT_GT(total.fail_highs, 0);
}

} // namespace
