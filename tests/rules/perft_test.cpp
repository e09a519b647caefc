/*
 * Counts move-tree nodes from fixed positions and compares them with known totals, which exposes
 * errors in generating, making or unmaking moves. One table of cases feeds two parameterised
 * suites, shallow and deep, through a shared check that also demands the position back unchanged.
 * A separate fixture runs the printing commands on a game's position, captures standard output and
 * matches it against a pattern, since the times and rates differ from run to run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "frontend/engine.h"
#include "frontend/diagnostics.h"
#include "rules/fen.h"
#include "support/test_positions.h"

namespace {

constexpr char Kiwipete[] = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr char Endgame[]  = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
constexpr char Promotions[] = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
// The position above with the ranks flipped and the colours swapped, including the side to move
// and the castling rights. Its counts must equal the unmirrored ones, 432070 at depth 4, so a
// difference points to code that treats the colours unequally.
constexpr char PromotionsMirrored[] =
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
constexpr char Tactical[] = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
constexpr char Middlegame[] =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// Node counts are cumulative over plies 1 to depth: the running sums of the published
// per-ply counts.
struct PerftCase {
    const char*   name;
    const char*   fen;
    int           depth;
    // For the initial position the plies hold 20, 400 and 8902 nodes, so depth 2 expects 420 and
    // depth 3 expects 9322.
    std::uint64_t nodes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PerftCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const PerftCase& c, std::ostream* out) { *out << c.name << " depth " << c.depth; }

class Perft : public testing::TestWithParam<PerftCase> {};
// Same body as Perft under another suite name, so that a test filter can select or skip the deep
// counts, which run to nearly 198 million nodes.
class PerftSlow : public testing::TestWithParam<PerftCase> {};

// The snapshot is taken with memcpy because the later memcmp looks at padding bytes too, which an
// ordinary copy need not preserve. A count that is right but leaves the position altered still
// fails.
void ExpectPerft(const PerftCase& c) {
    Position position = LoadTestPosition(c.fen);
    Position before;
    std::memcpy(&before, &position, sizeof before);
    EXPECT_EQ(CountPerftNodes(position, 0, c.depth, 0, 0), c.nodes);
    EXPECT_EQ(std::memcmp(&position, &before, sizeof position), 0);
}

TEST_P(Perft, CumulativeNodeCount) { ExpectPerft(GetParam()); }
TEST_P(PerftSlow, CumulativeNodeCount) { ExpectPerft(GetParam()); }

// GoogleTest requires names that are unique within a suite and made of letters, digits and
// underscores. The depth separates cases sharing a position, as in InitialDepth1 and
// InitialDepth4.
std::string CaseName(const testing::TestParamInfo<PerftCase>& info) {
    return std::string(info.param.name) + "Depth" + std::to_string(info.param.depth);
}

INSTANTIATE_TEST_SUITE_P(
    Published, Perft,
    testing::Values(
        PerftCase{"Initial", InitialFen, 1, 20}, PerftCase{"Initial", InitialFen, 2, 420},
        PerftCase{"Initial", InitialFen, 3, 9322}, PerftCase{"Initial", InitialFen, 4, 206603},
        PerftCase{"Kiwipete", Kiwipete, 1, 48}, PerftCase{"Kiwipete", Kiwipete, 3, 99949},
        PerftCase{"Endgame", Endgame, 5, 720879}, PerftCase{"Promotions", Promotions, 4, 432070},
        PerftCase{"PromotionsMirrored", PromotionsMirrored, 4, 432070},
        PerftCase{"Tactical", Tactical, 3, 63909}, PerftCase{"Middlegame", Middlegame, 3, 92015}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Published, PerftSlow,
                         testing::Values(PerftCase{"Initial", InitialFen, 6, 124132536},
                                         PerftCase{"Kiwipete", Kiwipete, 5, 197876242},
                                         PerftCase{"Endgame", Endgame, 6, 11750962},
                                         PerftCase{"Promotions", Promotions, 5, 16265362},
                                         PerftCase{"PromotionsMirrored", PromotionsMirrored, 5,
                                                   16265362},
                                         PerftCase{"Tactical", Tactical, 5, 92108590},
                                         PerftCase{"Middlegame", Middlegame, 4, 3986609}),
                         CaseName);

// Depth 0 yields the same 20 as depth 1 from the initial position. Where the side to move has no
// legal move the total is 0 even at depth 3, whether or not it is in check.
TEST(PerftCounts, DepthZeroCountsTheLegalMovesAndMateCountsNothing) {
    const struct {
        const char*   fen;
        int           depth;
        std::uint64_t nodes;
    } cases[] = {
        {InitialFen, 0, 20},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 3, 0},   // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0},                                  // stalemate
    };
    for (const auto& c : cases) {
        Position position = LoadTestPosition(c.fen);
        EXPECT_EQ(CountPerftNodes(position, 0, c.depth, 0, 0), c.nodes) << c.fen;
    }
}

// The commands run on the game's position, print their line and leave it as it was.
class DiagnosticsCommand : public testing::Test {
  protected:
    // Runs before each test on a new fixture object, so no test sees a position left behind by
    // another.
    void SetUp() override {
        game           = std::make_unique<GameState>();
        game->record.position = LoadTestPosition(InitialFen);
        std::memcpy(&before, &game->record.position, sizeof before);
    }
    bool Unchanged() const { return std::memcmp(&before, &game->record.position, sizeof before) == 0; }

    std::unique_ptr<GameState> game;
    Position                   before;
};

// An empty or unreadable argument means depth 0, and a leading "eval" is passed over before the
// depth is read: "eval 3" gives 9322 nodes like "3", and "eval" alone gives 20 like an empty
// argument.
TEST_F(DiagnosticsCommand, PerftPrintsCountDepthTimeAndRate) {
    const struct {
        const char* argument;
        const char* nodes;
        const char* depth;
    } cases[] = {
        {"", "20", "0"},         {"0", "20", "0"},  {"1", "20", "1"},
        {"3", "9322", "3"},      {"2", "420", "2"}, {"eval 2", "420", "2"},
        {"eval 3", "9322", "3"}, {"x", "20", "0"},  {"eval", "20", "0"},
    };
    for (const auto& c : cases) {
        // Each capture has to be ended by GetCapturedStdout before the next one starts, as
        // GoogleTest allows one at a time.
        testing::internal::CaptureStdout();
        RunPerft(game->record.position, c.argument);
        const std::string output = testing::internal::GetCapturedStdout();
        const std::regex  line(std::string("perft : ") + c.nodes + " nodes found for depth " +
                               c.depth +
                               " in [0-9]+\\.[0-9]{3} seconds \\([0-9]+\\.[0-9]{6} ps\\)\n");
        // regex_match must cover the whole output, so an additional line or a missing final
        // newline fails as well.
        EXPECT_TRUE(std::regex_match(output, line)) << "'" << c.argument << "': " << output;
        EXPECT_TRUE(Unchanged()) << c.argument;
    }
}

TEST_F(DiagnosticsCommand, PerfSlowCountsEveryGeneratedMoveInBothLines) {
    testing::internal::CaptureStdout();
    RunPerf(game->record.position);
    const std::string output = testing::internal::GetCapturedStdout();
    // The move total is fixed at 20000000 in both lines; " +" tolerates padding in front of the
    // seconds.
    const std::regex  lines(
         "Generated 20000000 moves in +[0-9]+\\.[0-9]{6} seconds \\([0-9]+ ps\\)\n"
          "Generated and made / unmade 20000000 moves in +[0-9]+\\.[0-9]{6} seconds \\([0-9]+ "
          "ps\\)\n");
    EXPECT_TRUE(std::regex_match(output, lines)) << output;
    EXPECT_TRUE(Unchanged());
}

}   // namespace
