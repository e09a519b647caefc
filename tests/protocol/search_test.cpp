// The search through the protocol: moves and thinking lines, mates, interruptions,
// analysis mode, game ends announced on `go`, the clock, and the search's log lines.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rules/make_move.h"
#include "rules/notation.h"
#include "support/protocol_harness.h"
#include "support/test_positions.h"

namespace {

using protocol::EngineProcess;
using protocol::LogRecord;
using protocol::RunScenario;
using protocol::TextMatch;
using Clock = std::chrono::steady_clock;

constexpr const char* kAfterE4Fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* kItalianFen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
constexpr const char* kKiwipeteFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* kBackRankMateFen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";      // Ra8#
constexpr const char* kMateInTwoFen    = "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1";      // Ra6
constexpr const char* kMateInThreeFen  = "6k1/8/8/4Kp1B/8/7R/8/8 w - - 0 1";       // Kf6

// A move announcement in either notation.
const TextMatch kAnyMove = protocol::MatchesRegex(R"(move \S+)");
// The time a loaded machine may add to a move beyond its allocation.
constexpr int kClockToleranceMs = 500;

// One thinking line: "depth score centiseconds nodes move..." with " ++" or " --" after
// an aspiration failure.
struct Thinking {
    int                      depth = 0;
    int                      score = 0;
    std::uint64_t            centiseconds = 0;
    std::uint64_t            nodes = 0;
    std::vector<std::string> moves;
    std::string              marker;   // "", "++" or "--"
};

std::optional<Thinking> ParseThinking(const std::string& line) {
    static const std::regex layout(R"((\d+) (-?\d+) (\d+) (\d+)((?: \S+)+))");
    std::smatch match;
    if (!std::regex_match(line, match, layout)) return std::nullopt;
    Thinking thinking;
    thinking.depth        = std::stoi(match[1].str());
    thinking.score        = std::stoi(match[2].str());
    thinking.centiseconds = std::stoull(match[3].str());
    thinking.nodes        = std::stoull(match[4].str());
    std::istringstream words(match[5].str());
    for (std::string word; words >> word;) thinking.moves.push_back(word);
    if (thinking.moves.back() == "++" || thinking.moves.back() == "--") {
        thinking.marker = thinking.moves.back();
        thinking.moves.pop_back();
    }
    if (thinking.moves.empty()) return std::nullopt;   // a line always shows its best move
    return thinking;
}

// Empty when the SAN moves replay legally from the position, each written exactly as
// the engine writes that move there; otherwise what went wrong.
std::string ReplayFault(const std::string& fen, const std::vector<std::string>& moves) {
    Position position = LoadTestPosition(fen.c_str());
    for (const std::string& text : moves) {
        Move move = NoMove;
        if (!ParseUserMove(text.c_str(), position, &move) || !FindLegalMove(position, &move))
            return "\"" + text + "\" is not a legal move";
        char san[SanBufferLength];
        MoveToSan(san, position, move);
        if (text != san) return "\"" + text + "\" is written " + san + " by the engine";
        UndoRecord undo;
        MakeMove(position, undo, &move, 0);
    }
    return {};
}

int LegalMoveCount(const std::string& fen) {
    Position position = LoadTestPosition(fen.c_str());
    MoveList list;
    return GenerateLegalMoves(position, list);
}

// Every line is a thinking line whose variation replays from one of the roots.
testing::AssertionResult AllThinkingFrom(const std::vector<std::string>& lines,
                                         const std::vector<std::string>& roots) {
    for (const std::string& line : lines) {
        std::optional<Thinking> thinking = ParseThinking(line);
        if (!thinking) return testing::AssertionFailure() << "not a thinking line: \"" << line << "\"";
        bool replays = false;
        std::string fault;
        for (const std::string& root : roots) {
            fault   = ReplayFault(root, thinking->moves);
            replays = replays || fault.empty();
        }
        if (!replays) return testing::AssertionFailure() << "\"" << line << "\" does not fit the position: " << fault;
    }
    return testing::AssertionSuccess();
}

// Reads until a "move" line; everything read, or nothing when none came in time.
std::optional<std::vector<std::string>> ReadThroughMove(EngineProcess& engine, int timeout_ms) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::optional<std::string> line = engine.ReadLine(int(std::max<long long>(left, 0)));
        if (!line) return std::nullopt;
        lines.push_back(*line);
        if (kAnyMove.Matches(*line)) return lines;
    }
}

// Lines read until the time is up.
std::vector<std::string> ReadFor(EngineProcess& engine, int milliseconds) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return lines;
        std::optional<std::string> line = engine.ReadLine(int(left));
        if (!line) return lines;
        lines.push_back(*line);
    }
}

std::vector<Thinking> ThinkingLines(const std::vector<std::string>& lines) {
    std::vector<Thinking> found;
    for (const std::string& line : lines)
        if (std::optional<Thinking> thinking = ParseThinking(line)) found.push_back(*thinking);
    return found;
}

// An engine after `protover` (moves in SAN) and `new`.
testing::AssertionResult StartInSan(EngineProcess& engine, const protocol::LaunchOptions& options = {}) {
    if (auto started = engine.StartReady(options); !started) return started;
    engine.Collect("protover 2");
    return RunScenario(engine, {{"new", {}}});
}

TEST(ProtocolSearch, GoPlaysTheSearchedMoveAndShowsThinkingOnlyWhenPosted) {
    struct Case {
        const char* setting;   // after `new`; thinking output is on after a new game
        bool        shown;
    };
    for (const Case& c : {Case{"new", true}, Case{"nopost", false}, Case{"post", true}}) {
        SCOPED_TRACE(c.setting);
        EngineProcess engine;
        ASSERT_TRUE(StartInSan(engine));
        ASSERT_TRUE(RunScenario(engine, {{"nopost", {}}, {c.setting, {}}, {"sd 4", {}},
                                         {"setboard " + std::string(kItalianFen), {}}}));
        std::vector<std::string> lines = engine.Collect("go");
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(kAnyMove.Matches(lines.back())) << lines.back();
        const std::string played = lines.back().substr(5);
        EXPECT_EQ(ReplayFault(kItalianFen, {played}), "");
        lines.pop_back();
        if (!c.shown) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(AllThinkingFrom(lines, {kItalianFen}));
        std::vector<Thinking> thinking = ThinkingLines(lines);
        ASSERT_EQ(thinking.size(), lines.size());
        for (std::size_t i = 1; i < thinking.size(); ++i) {
            EXPECT_GE(thinking[i].depth, thinking[i - 1].depth);
            EXPECT_GE(thinking[i].centiseconds, thinking[i - 1].centiseconds);
            EXPECT_GE(thinking[i].nodes, thinking[i - 1].nodes);
        }
        // The last line closes the deepest iteration, and its line starts with the move.
        EXPECT_EQ(thinking.back().depth, 4);
        EXPECT_EQ(thinking.back().marker, "");
        EXPECT_EQ(thinking.back().moves.front(), played);
        EXPECT_TRUE(engine.Quit());
    }
}

TEST(ProtocolSearch, MatesAreFoundPlayedAndStopTheDeepening) {
    struct Case {
        const char* fen;
        const char* move;
        int         shown_score;   // 32,768 - plies to the mate, negative for the mated side
        int         last_depth;    // the iteration after which the deepening stops
        const char* result;        // the game end the move makes, if it ends the game
    };
    const Case cases[] = {
        {kBackRankMateFen, "Ra8#", 32767, 1, "1-0 {White mates}"},
        // A mate with the move that completes the fifty moves stands.
        {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 99 80", "Ra8#", 32767, 1, "1-0 {White mates}"},
        // Mates in two and three moves stop four iterations after their length in moves.
        {kMateInTwoFen, "Ra6", 32765, 6, nullptr},
        {"r7/8/8/8/8/1p6/PP6/KBk5 b - - 0 1", "Ra3", 32765, 6, nullptr},
        {kMateInThreeFen, "Kf6", 32763, 7, nullptr},
        // Mated in one whatever it plays: the first iteration that sees it stops.
        {"k7/7p/1K6/8/8/8/8/6R1 b - - 0 1", "Kb8", -32766, 2, nullptr},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // A minute per move: only the mate can end these searches in time.
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"st 60", {}}, {std::string("setboard ") + c.fen, {}}}));
        std::vector<std::string> lines = engine.Collect("go");
        std::vector<std::string> expected_tail = {std::string("move ") + c.move};
        if (c.result) expected_tail.push_back(c.result);
        ASSERT_GE(lines.size(), expected_tail.size() + 1);
        EXPECT_TRUE(std::equal(expected_tail.begin(), expected_tail.end(), lines.end() - expected_tail.size()))
            << lines.back();
        lines.resize(lines.size() - expected_tail.size());
        EXPECT_TRUE(AllThinkingFrom(lines, {c.fen}));
        std::vector<Thinking> thinking = ThinkingLines(lines);
        ASSERT_FALSE(thinking.empty());
        EXPECT_EQ(thinking.back().score, c.shown_score);
        EXPECT_EQ(thinking.back().marker, "");
        EXPECT_EQ(thinking.back().moves.front(), c.move);
        EXPECT_EQ(thinking.back().depth, c.last_depth);
        // The mating line is shown in full, down to the mate.
        if (c.shown_score > 0) {
            EXPECT_EQ(thinking.back().moves.back().back(), '#');
        }
    }
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolSearch, PingDuringASearchIsAnsweredAfterTheMove) {
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    ASSERT_TRUE(RunScenario(engine, {{"nopost", {}}, {"st 1", {}}}));
    // Every ping is answered, in order, after the move.
    ASSERT_TRUE(engine.SendRaw("go\nping 7\nping 8\nping 9\n"));
    EXPECT_TRUE(engine.ExpectLines({kAnyMove, "pong 7", "pong 8", "pong 9"}, 1000 + kClockToleranceMs + 1000));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolSearch, MoveNowPlaysTheBestMoveShownSoFar) {
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    ASSERT_TRUE(RunScenario(engine, {{"st 60", {}}, {"setboard " + std::string(kKiwipeteFen), {}}}));
    ASSERT_TRUE(engine.Send("go"));
    std::vector<std::string> lines = ReadFor(engine, 700);
    ASSERT_TRUE(engine.Send("?"));
    std::optional<std::vector<std::string>> rest = ReadThroughMove(engine, 1500);
    ASSERT_TRUE(rest) << "no move within 1.5 s of `?`";
    lines.insert(lines.end(), rest->begin(), rest->end() - 1);
    EXPECT_TRUE(AllThinkingFrom(lines, {kKiwipeteFen}));
    std::vector<Thinking> thinking = ThinkingLines(lines);
    ASSERT_FALSE(thinking.empty());
    EXPECT_EQ(rest->back(), "move " + thinking.back().moves.front());
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolSearch, GoInAFinishedOrDeadDrawnGameAnnouncesItsResult) {
    struct Case {
        const char* fen;
        const char* result;   // null: the game goes on and the engine moves
    };
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0 {White mates}"},
        {"8/8/8/8/8/6k1/6q1/7K w - - 0 1", "0-1 {Black mates}"},
        {"k7/8/1Q6/8/8/8/8/K7 b - - 0 1", "1/2-1/2 {Stalemate}"},
        {"k7/8/8/8/8/8/8/KR6 w - - 100 80", "1/2-1/2 {50 moves draw rule}"},
        {"8/8/8/3k4/8/8/8/KB6 w - - 0 1", "1/2-1/2 {Draw due to insufficient material}"},
        {"8/8/8/3k4/8/8/8/KB6 b - - 0 1", "1/2-1/2 {Draw due to insufficient material}"},
        {"8/8/8/3k4/8/8/8/K1n5 w - - 0 1", "1/2-1/2 {Draw due to insufficient material}"},
        {"8/8/8/3k4/8/8/8/K7 w - - 0 1", "1/2-1/2 {Draw due to insufficient material}"},
        {"2b5/8/8/3k4/8/8/8/K4B2 w - - 0 1", "1/2-1/2 {Draw due to insufficient material}"},
        // Enough to play on: two knights, a pawn, two bishops of one side, and a minor
        // piece each unless both are bishops on one colour of squares (mate can still
        // happen, so front ends forfeit a claim there).
        {"8/8/8/3k4/8/8/8/K1n2B2 w - - 0 1", nullptr},
        {"8/8/8/3k4/8/8/8/K1n2N2 w - - 0 1", nullptr},
        {"3b4/8/8/3k4/8/8/8/K4B2 w - - 0 1", nullptr},
        {"8/8/8/3k4/8/8/8/K5NN w - - 0 1", nullptr},
        {"8/8/8/3k4/8/8/P7/K7 w - - 0 1", nullptr},
        {"8/8/8/3k4/8/8/8/KBB5 w - - 0 1", nullptr},
        {"k7/8/8/8/8/8/8/KR6 w - - 98 80", nullptr},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        // Thinking output stays on: a finished game shows no thinking either.
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"sd 2", {}}, {std::string("setboard ") + c.fen, {}}}));
        if (c.result) {
            EXPECT_TRUE(RunScenario(engine, {{"go", {c.result}}}));
            continue;
        }
        std::vector<std::string> lines = engine.Collect("go");
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(kAnyMove.Matches(lines.back())) << lines.back();
        lines.pop_back();
        EXPECT_TRUE(AllThinkingFrom(lines, {c.fen}));
    }
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolSearch, PerftWithTheEvaluationCountsTheSameNodes) {
    const std::regex count_line(R"(perft : (\d+) nodes found for depth 3 in .*)");
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    for (const char* fen : {protocol::kStartFen, kKiwipeteFen, kItalianFen}) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"force", {}}, {std::string("setboard ") + fen, {}}}));
        std::string counts[2];
        for (int with_eval = 0; with_eval < 2; ++with_eval) {
            std::vector<std::string> lines = engine.Collect(with_eval ? "perft eval 3" : "perft 3");
            std::smatch match;
            ASSERT_EQ(lines.size(), 1u);
            ASSERT_TRUE(std::regex_match(lines[0], match, count_line)) << lines[0];
            counts[with_eval] = match[1].str();
        }
        EXPECT_EQ(counts[0], counts[1]);
    }
    EXPECT_TRUE(engine.Quit());
}

// --- Analysis mode ----------------------------------------------------------------

struct Status {
    std::uint64_t centiseconds = 0;
    std::uint64_t nodes = 0;
    int           depth = 0;
    int           left = 0;
    int           total = 0;
    std::string   move;
};

std::optional<Status> ParseStatus(const std::string& line) {
    static const std::regex layout(R"(stat01: (\d+) (\d+) (\d+) (-?\d+) (\d+) (\S+))");
    std::smatch match;
    if (!std::regex_match(line, match, layout)) return std::nullopt;
    return Status{std::stoull(match[1].str()), std::stoull(match[2].str()), std::stoi(match[3].str()),
                  std::stoi(match[4].str()), std::stoi(match[5].str()), match[6].str()};
}

// Asks for a status line: the only line besides thinking lines of the root, and it
// describes a search of that root.
std::optional<Status> RequestStatus(EngineProcess& engine, const std::string& root) {
    std::vector<std::string> lines = engine.Collect(".");
    std::vector<std::string> thinking;
    std::optional<Status>    status;
    for (const std::string& line : lines) {
        if (std::optional<Status> parsed = ParseStatus(line)) {
            EXPECT_FALSE(status) << "a second status line: " << line;
            status = parsed;
        } else {
            thinking.push_back(line);
        }
    }
    EXPECT_TRUE(AllThinkingFrom(thinking, {root}));
    if (!status) {
        ADD_FAILURE() << "no stat01 line after `.`";
        return std::nullopt;
    }
    EXPECT_GE(status->depth, 1);
    EXPECT_EQ(status->total, LegalMoveCount(root));
    EXPECT_GE(status->left, 1);
    EXPECT_LE(status->left, status->total);
    EXPECT_GT(status->nodes, 0u);
    EXPECT_EQ(ReplayFault(root, {status->move}), "") << "stat01 names " << status->move;
    return status;
}

TEST(ProtocolAnalysis, ShowsThinkingAndStatusButNeverMoves) {
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    ASSERT_TRUE(RunScenario(engine, {{"setboard " + std::string(kBackRankMateFen), {}}, {"post", {}}}));
    // The barrier is answered while the analysis runs.
    std::vector<std::string> lines = engine.Collect("analyze");
    std::vector<std::string> more  = ReadFor(engine, 600);
    lines.insert(lines.end(), more.begin(), more.end());
    // A mate in one neither stops the analysis nor is played.
    EXPECT_TRUE(AllThinkingFrom(lines, {kBackRankMateFen}));
    std::vector<Thinking> thinking = ThinkingLines(lines);
    ASSERT_FALSE(thinking.empty());
    EXPECT_GT(thinking.back().depth, 1);
    EXPECT_EQ(thinking.back().score, 32767);

    // `?` has no move to hurry: the analysis goes on.
    std::optional<Status> first = RequestStatus(engine, kBackRankMateFen);
    EXPECT_TRUE(AllThinkingFrom(engine.Collect("?"), {kBackRankMateFen}));
    std::optional<Status> second = RequestStatus(engine, kBackRankMateFen);
    ASSERT_TRUE(first && second);
    EXPECT_GE(second->nodes, first->nodes);
    EXPECT_GE(second->centiseconds, first->centiseconds);

    // `exit` ends the analysis: silence, no status, and the position as it was.
    EXPECT_TRUE(AllThinkingFrom(engine.Collect("exit"), {kBackRankMateFen}));
    EXPECT_TRUE(engine.ExpectNoOutputFor(300));
    EXPECT_TRUE(RunScenario(engine, {{".", {}}}));
    std::vector<std::string> board = engine.Collect("board");
    ASSERT_EQ(board.size(), 18u);
    EXPECT_EQ(board[14], kBackRankMateFen);
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolAnalysis, MovesUndoAndSetboardRestartItOnTheNewPosition) {
    struct Step {
        std::string send;
        std::string root;   // the position analysed afterwards
    };
    const std::string mate_after_rook = "6k1/R4ppp/8/8/8/8/8/6K1 b - - 1 1";
    const Step steps[] = {
        {"e2e4", kAfterE4Fen},
        {"undo", protocol::kStartFen},
        {"setboard " + std::string(kBackRankMateFen), kBackRankMateFen},
        {"a1a7", mate_after_rook},
        {"undo", kBackRankMateFen},
        {"setboard " + std::string(kKiwipeteFen), kKiwipeteFen},
        {"new", protocol::kStartFen},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    ASSERT_TRUE(RunScenario(engine, {{"post", {}}}));
    engine.Collect("analyze");
    std::string root = protocol::kStartFen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.send);
        // Lines up to the barrier may still come from the search of the old position;
        // after it, every line is about the new one.
        EXPECT_TRUE(AllThinkingFrom(engine.Collect(step.send), {root, step.root}));
        root = step.root;
        if (step.send == "new") break;   // a new game leaves analysis mode
        RequestStatus(engine, root);
        EXPECT_TRUE(AllThinkingFrom(ReadFor(engine, 300), {root}));
    }
    // After `new` the engine is idle until it is told to analyse again.
    EXPECT_TRUE(engine.ExpectNoOutputFor(300));
    EXPECT_TRUE(RunScenario(engine, {{".", {}}}));
    engine.Collect("analyze");
    RequestStatus(engine, protocol::kStartFen);
    engine.Collect("exit");
    EXPECT_TRUE(engine.ExpectNoOutputFor(300));
    EXPECT_TRUE(engine.Quit());
}

// --- The clock ----------------------------------------------------------------------

// The milliseconds each move was allocated, from the log, in the order of the moves.
std::vector<int> AllocationsLogged(const EngineProcess& engine) {
    static const std::regex allocation(R"(StartMove: Move time allocated (-?\d+))");
    std::vector<int> found;
    for (const LogRecord& record : engine.LogRecords()) {
        std::smatch match;
        if (record.kind == "INFO" && std::regex_match(record.text, match, allocation))
            found.push_back(std::stoi(match[1].str()));
    }
    return found;
}

// Sends `go` with the lines before it and returns the milliseconds until the move.
std::optional<int> TimeOneMove(EngineProcess& engine, const std::vector<std::string>& before, int limit_ms) {
    for (const std::string& line : before)
        if (!engine.Send(line)) return std::nullopt;
    const auto start = Clock::now();
    if (!engine.Send("go")) return std::nullopt;
    if (!ReadThroughMove(engine, limit_ms)) return std::nullopt;
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(ProtocolTime, TheEngineMovesWithinItsAllocation) {
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> before_each_move;
        int                      moves;
        int                      budget_ms;   // what no allocation may exceed
        int                      clock_ms;    // what all moves together must stay within; 0: no clock
    };
    const Case cases[] = {
        {{"st 1"}, {}, 2, 1000, 0},
        // The position is at move 4: 37 moves are left to the control at move 40.
        {{"level 40 1 0"}, {}, 2, 60000 / 37, 60000},
        {{"level 0 0:10 0"}, {}, 6, 10000 / 50, 10000},
        {{"level 0 0:02 0.1"}, {}, 8, 2000 / 50 + 100, 2000},
        // Less than a second left, as the front end reports before each move.
        {{"level 40 5 0"}, {"time 50", "otim 30000"}, 3, 50 * 10, 0},
        {{"level 0 0:30 2"}, {"time 90"}, 3, 90 * 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.front() + (c.before_each_move.empty() ? "" : ", " + c.before_each_move.front()));
        EngineProcess engine;
        ASSERT_TRUE(StartInSan(engine));
        ASSERT_TRUE(RunScenario(engine, {{"nopost", {}}, {"setboard " + std::string(kItalianFen), {}}}));
        for (const std::string& setting : c.settings) ASSERT_TRUE(RunScenario(engine, {{setting, {}}}));
        std::vector<int> taken;
        for (int move = 0; move < c.moves; ++move) {
            std::optional<int> ms = TimeOneMove(engine, c.before_each_move, c.budget_ms + 5000);
            ASSERT_TRUE(ms) << "no move " << move + 1;
            taken.push_back(*ms);
        }
        ASSERT_TRUE(engine.Quit());
        std::vector<int> allocated = AllocationsLogged(engine);
        ASSERT_EQ(allocated.size(), taken.size());
        int total = 0;
        for (std::size_t i = 0; i < taken.size(); ++i) {
            SCOPED_TRACE("move " + std::to_string(i + 1));
            EXPECT_GE(allocated[i], 0);
            EXPECT_LE(allocated[i], c.budget_ms);
            EXPECT_LE(taken[i], allocated[i] + kClockToleranceMs);
            total += taken[i];
        }
        if (c.clock_ms) {
            EXPECT_LT(total, c.clock_ms);
        }
    }
}

TEST(ProtocolTime, DepthLimitAndClockHoldTogether) {
    struct Case {
        std::vector<std::string> settings;
        int                      depth;      // the deepest iteration shown; 0: the clock ends it
        int                      allocation; // logged for the move
    };
    const Case cases[] = {
        // A depth limit the clock cannot allow: the clock ends the search.
        {{"level 40 0:20 0", "sd 30"}, 0, (20000 - 500) / 40},
        {{"sd 30", "level 40 0:20 0"}, 0, (20000 - 500) / 40},
        // A clock longer than the depth needs: the depth ends it.
        {{"sd 3", "st 1"}, 3, 900},
        {{"st 1", "sd 3"}, 3, 900},
        {{"sd 2", "level 40 5 0"}, 2, (300000 - 500) / 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[0] + ", " + c.settings[1]);
        EngineProcess engine;
        ASSERT_TRUE(StartInSan(engine));
        ASSERT_TRUE(RunScenario(engine, {{"post", {}}, {c.settings[0], {}}, {c.settings[1], {}}}));
        const auto start = Clock::now();
        ASSERT_TRUE(engine.Send("go"));
        std::optional<std::vector<std::string>> lines = ReadThroughMove(engine, c.allocation + 5000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        ASSERT_TRUE(lines) << "no move";
        lines->pop_back();
        std::vector<Thinking> thinking = ThinkingLines(*lines);
        ASSERT_FALSE(thinking.empty());
        if (c.depth) {
            EXPECT_EQ(thinking.back().depth, c.depth);
        } else {
            EXPECT_GT(thinking.back().depth, 2);
            EXPECT_LE(ms, c.allocation + kClockToleranceMs);
        }
        ASSERT_TRUE(engine.Quit());
        EXPECT_EQ(AllocationsLogged(engine), std::vector<int>{c.allocation});
    }
}

// Ke2 is White's only move. Under a clock it goes out after the first iteration, with
// one thinking line; a depth limit is searched to its depth, as any position is.
TEST(ProtocolTime, AForcedMoveIsAnsweredAtOnceUnderAClockAndSearchedUnderADepthLimit) {
    constexpr const char* kForcedFen = "rn2kbnr/2p1pp2/b2p2pp/p7/PpP1P3/BP4qP/R1NP2P1/3QKBNR w kq - 2 15";
    struct Case {
        std::vector<std::string> settings;
        int                      depth;   // of the last thinking line
        int                      lines;   // thinking lines; 0: any number
    };
    const Case cases[] = {
        {{"level 40 5 0"}, 1, 1},
        {{"level 0 5 2"}, 1, 1},
        {{"st 30"}, 1, 1},
        {{"sd 5"}, 5, 0},
        {{"level 40 5 0", "sd 4"}, 4, 0},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.front());
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"post", {}}}));
        for (const std::string& setting : c.settings) ASSERT_TRUE(RunScenario(engine, {{setting, {}}}));
        ASSERT_TRUE(RunScenario(engine, {{"setboard " + std::string(kForcedFen), {}}}));
        ASSERT_TRUE(engine.Send("go"));
        std::optional<std::vector<std::string>> lines = ReadThroughMove(engine, 5000);
        ASSERT_TRUE(lines) << "no move in time";
        EXPECT_EQ(lines->back(), "move Ke2");
        lines->pop_back();
        EXPECT_TRUE(AllThinkingFrom(*lines, {kForcedFen}));
        std::vector<Thinking> thinking = ThinkingLines(*lines);
        ASSERT_FALSE(thinking.empty());
        EXPECT_EQ(thinking.back().depth, c.depth);
        if (c.lines) {
            EXPECT_EQ(int(thinking.size()), c.lines);
        }
    }
    EXPECT_TRUE(engine.Quit());
}

// Below the reserve the increment keeps a clock searching: three quarters of it, held
// to half of the 300 ms left, instead of nothing at all.
TEST(ProtocolTime, AnIncrementKeepsAShortClockSearching) {
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    ASSERT_TRUE(RunScenario(engine, {{"post", {}}, {"setboard " + std::string(kItalianFen), {}},
                                     {"level 0 1 1", {}}, {"time 30", {}}, {"otim 30", {}}}));
    ASSERT_TRUE(engine.Send("go"));
    std::optional<std::vector<std::string>> lines = ReadThroughMove(engine, 5000);
    ASSERT_TRUE(lines) << "no move";
    lines->pop_back();
    std::vector<Thinking> thinking = ThinkingLines(*lines);
    ASSERT_FALSE(thinking.empty());
    EXPECT_GT(thinking.back().depth, 1);
    ASSERT_TRUE(engine.Quit());
    EXPECT_EQ(AllocationsLogged(engine), std::vector<int>{150});
}

// --- Log lines of the search -------------------------------------------------------

TEST(ProtocolSearchLog, EachIterationLogsItsContinuationAndStatistics) {
    EngineProcess engine;
    ASSERT_TRUE(StartInSan(engine));
    ASSERT_TRUE(RunScenario(engine, {{"sd 4", {}}, {"setboard " + std::string(kItalianFen), {}}}));
    std::vector<std::string> lines = engine.Collect("go");
    ASSERT_TRUE(engine.Quit());
    ASSERT_FALSE(lines.empty());
    lines.pop_back();
    // The line that closes each iteration.
    std::vector<Thinking> closing;
    for (const Thinking& thinking : ThinkingLines(lines)) {
        if (!closing.empty() && closing.back().depth == thinking.depth) closing.pop_back();
        closing.push_back(thinking);
    }
    ASSERT_EQ(closing.size(), 4u);

    const std::regex continuation(R"(PRINCIPAL CONTINUATION ((?:\S+ )*)   (-?\d+))");
    const std::regex hash_line(R"(Hash Hits (\d+), Collisions (\d+) \((\d+\.\d\d)%\), Full \d+\.\d\d%)");
    const std::regex nodes_line(R"((\d+) positions searched in \d+\.\d{6} seconds; quiescent positions (\d+))");
    const std::regex rate_line(R"(\d+ NPS; \d+ moves generated; check extensions \d+, mate extensions \d+)");
    const std::regex fail_high_line(R"((\d+\.\d\d)% first move fail high: (\d+) : (\d+))");
    const std::regex repetitions_line(R"(Active Repetition Count \d+)");
    std::vector<LogRecord> records = engine.LogRecords();
    std::size_t            found   = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::smatch match;
        if (records[i].kind != "INFO" || !std::regex_match(records[i].text, match, continuation)) continue;
        ASSERT_LT(found, closing.size());
        SCOPED_TRACE("iteration " + std::to_string(found + 1));
        const Thinking& shown = closing[found++];
        std::istringstream words(match[1].str());
        std::vector<std::string> moves;
        for (std::string word; words >> word;) moves.push_back(word);
        EXPECT_EQ(moves, shown.moves);
        EXPECT_EQ(std::stoi(match[2].str()), shown.score);

        ASSERT_LT(i + 5, records.size());
        for (std::size_t k = i + 1; k <= i + 5; ++k) EXPECT_EQ(records[k].kind, "") << records[k].line;
        ASSERT_TRUE(std::regex_match(records[i + 1].text, match, hash_line)) << records[i + 1].text;
        const double hits = std::stod(match[1].str()), collisions = std::stod(match[2].str());
        EXPECT_NEAR(std::stod(match[3].str()), hits > 0 ? collisions * 100 / hits : 0.0, 0.006);
        ASSERT_TRUE(std::regex_match(records[i + 2].text, match, nodes_line)) << records[i + 2].text;
        EXPECT_EQ(std::stoull(match[1].str()), shown.nodes);   // nothing is searched in between
        EXPECT_LE(std::stoull(match[2].str()), shown.nodes);
        EXPECT_TRUE(std::regex_match(records[i + 3].text, rate_line)) << records[i + 3].text;
        ASSERT_TRUE(std::regex_match(records[i + 4].text, match, fail_high_line)) << records[i + 4].text;
        const double first = std::stod(match[2].str()), later = std::stod(match[3].str());
        EXPECT_NEAR(std::stod(match[1].str()), first + later > 0 ? first * 100 / (first + later) : 0.0, 0.006);
        EXPECT_TRUE(std::regex_match(records[i + 5].text, repetitions_line)) << records[i + 5].text;
    }
    EXPECT_EQ(found, closing.size());
}

TEST(ProtocolSearchLog, LogFlagsAddTheirDebugLines) {
    struct Case {
        std::vector<std::string> arguments;
        bool root_moves, scores, cutoffs;
    };
    const Case cases[] = {
        {{}, false, false, false},
        {{"Log", "LOG_ROOT_MOVES"}, true, false, false},
        {{"Log", "LOG_SCORE"}, false, true, false},
        {{"Log", "LOG_CUTOFF"}, false, false, true},
        {{"Log", "LOG_PC", "Log", "LOG_NEW_SCORE"}, false, false, false},
        {{"Log", "LOG_ROOT_MOVES", "Log", "LOG_SCORE", "Log", "LOG_CUTOFF"}, true, true, true},
    };
    const std::regex initial(R"(Root Move (\S+): Initial Score -?\d+)");
    const std::regex root_move(R"(Root Move +\d+ : (\S+), score -?\d+, alpha -?\d+, beta -?\d+)");
    const std::regex root_nodes(R"( +: Nodes \d+)");
    const std::regex current(R"(Current Move: (\S+), score -?\d+, alpha -?\d+, beta -?\d+)");
    const std::regex current_nodes(R"(Nodes \d+ NPS \d+)");
    const std::regex cutoff(R"(Ply (\d+), Depth -?\d+: Fail High (-?\d+) against beta (-?\d+))");
    const std::regex root_cutoff(R"(Ply 0: Fail High (-?\d+) against beta (-?\d+))");
    // A mate in two, found with a fail high at the root in the third iteration.
    const int root_move_count = LegalMoveCount(kMateInTwoFen);
    for (const Case& c : cases) {
        std::string flags;
        for (const std::string& argument : c.arguments) flags += argument + " ";
        SCOPED_TRACE(flags);
        EngineProcess         engine;
        protocol::LaunchOptions options;
        options.arguments = c.arguments;
        ASSERT_TRUE(StartInSan(engine, options));
        ASSERT_TRUE(RunScenario(engine, {{"sd 3", {}}, {"setboard " + std::string(kMateInTwoFen), {}}}));
        std::vector<std::string> lines = engine.Collect("go");
        ASSERT_TRUE(engine.Quit());
        const int fail_highs = int(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.size() > 3 && line.compare(line.size() - 3, 3, " ++") == 0;
        }));

        int initial_lines = 0, root_lines = 0, current_lines = 0, cutoff_lines = 0, root_cutoffs = 0;
        std::vector<LogRecord> records = engine.LogRecords();
        for (std::size_t i = 0; i < records.size(); ++i) {
            const LogRecord& record = records[i];
            if (record.kind != "DEBUG") continue;
            std::smatch match;
            const std::string next = i + 1 < records.size() && records[i + 1].kind.empty() ? records[i + 1].text : "";
            if (std::regex_match(record.text, match, initial)) {
                ++initial_lines;
                EXPECT_EQ(ReplayFault(kMateInTwoFen, {match[1].str()}), "");
            } else if (std::regex_match(record.text, match, root_move)) {
                ++root_lines;
                EXPECT_EQ(ReplayFault(kMateInTwoFen, {match[1].str()}), "");
                EXPECT_TRUE(std::regex_match(next, root_nodes)) << next;
            } else if (std::regex_match(record.text, match, current)) {
                ++current_lines;
                EXPECT_EQ(ReplayFault(kMateInTwoFen, {match[1].str()}), "");
                EXPECT_TRUE(std::regex_match(next, current_nodes)) << next;
            } else if (std::regex_match(record.text, match, root_cutoff)) {
                ++root_cutoffs;
                EXPECT_GE(std::stoll(match[1].str()), std::stoll(match[2].str()));
            } else if (std::regex_match(record.text, match, cutoff)) {
                ++cutoff_lines;
                EXPECT_GE(std::stoi(match[1].str()), 1);
                EXPECT_GE(std::stoll(match[2].str()), std::stoll(match[3].str()));
            } else {
                ADD_FAILURE() << "unexpected DEBUG record: " << record.text;
            }
        }
        // The first ordering logs each root move once; every pass logs every move it searched.
        EXPECT_EQ(initial_lines, c.root_moves ? root_move_count : 0);
        EXPECT_TRUE(c.root_moves ? root_lines >= root_move_count : root_lines == 0) << root_lines;
        EXPECT_TRUE(c.scores ? current_lines >= root_move_count : current_lines == 0) << current_lines;
        if (c.scores && c.root_moves) {
            EXPECT_EQ(current_lines, root_lines);
        }
        if (c.cutoffs) {
            EXPECT_GT(cutoff_lines, 0);
            EXPECT_GT(fail_highs, 0) << "the root never failed high: pick another position";
            EXPECT_EQ(root_cutoffs, fail_highs);
        } else {
            EXPECT_EQ(cutoff_lines + root_cutoffs, 0);
        }
    }
}

}  // namespace
