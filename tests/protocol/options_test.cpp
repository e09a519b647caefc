// The settings of the front end's dialog (xboard `option`), several lines in analysis and
// in a search for a move (xboard and UCI MultiPV), and moves left out of the search
// (xboard `exclude` and `include`, UCI `go searchmoves`).
#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;
using protocol::TextMatch;
using Clock = std::chrono::steady_clock;

constexpr int kSearchTimeoutMs = 15000;
constexpr const char* kMiddleGameFen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
// Ra8 mates; every other move is quiet.
constexpr const char* kBackRankFen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
// Two king moves and two pawn moves.
constexpr const char* kFourMovesFen = "7k/8/8/8/8/8/P7/K7 w - - 0 1";

// One thinking line: its depth, score and first move.
struct Thought {
    int         depth = 0;
    int         score = 0;
    int         line  = 0;   // UCI multipv, 0 without
    std::string first;
};

std::optional<Thought> ReadXboardThought(const std::string& text) {
    static const std::regex form(R"((\d+) (-?\d+) \d+ \d+ (\S+).*)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) return std::nullopt;
    return Thought{std::stoi(parts[1]), std::stoi(parts[2]), 0, parts[3]};
}

std::optional<Thought> ReadUciThought(const std::string& text) {
    static const std::regex form(R"(info depth (\d+) seldepth \d+( multipv (\d+))? score cp (-?\d+).* pv (\S+).*)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) return std::nullopt;
    return Thought{std::stoi(parts[1]), std::stoi(parts[4]), parts[3].matched ? std::stoi(parts[3]) : 0, parts[5]};
}

// An xboard session after the handshake, thinking shown.
testing::AssertionResult StartXboard(EngineProcess& engine) {
    if (auto started = engine.StartReady(); !started) return started;
    if (auto sent = engine.Send("xboard"); !sent) return sent;
    if (auto sent = engine.Send("protover 2"); !sent) return sent;
    for (;;) {
        std::optional<std::string> line = engine.ReadLine();
        if (!line) return testing::AssertionFailure() << "no feature done=1";
        if (*line == "feature done=1") break;
    }
    return RunScenario(engine, {{"post", {}}});
}

// Reads an analysis until its first line of depth `depth` + 1: the thinking lines of
// depth `depth`, in the order shown. With `restarting`, the lines of the analysis that was
// running are skipped: the new one shows itself by a lower depth.
std::vector<Thought> AnalysisAtDepth(EngineProcess& engine, int depth, bool restarting = false) {
    std::vector<Thought> lines;
    int                  last  = 0;
    bool                 ready = !restarting;
    const auto           start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(kSearchTimeoutMs)) {
        std::optional<std::string> text = engine.ReadLine();
        if (!text) break;
        std::optional<Thought> thought = ReadXboardThought(*text);
        if (!thought) continue;
        if (thought->depth < last) {
            ready = true;
            lines.clear();
        }
        last = thought->depth;
        if (!ready) continue;
        if (thought->depth > depth) return lines;
        if (thought->depth == depth) lines.push_back(*thought);
    }
    ADD_FAILURE() << "no line deeper than " << depth;
    return lines;
}

// Different first moves, scores falling or level.
void ExpectLinesBestFirst(const std::vector<Thought>& lines, std::size_t count) {
    ASSERT_EQ(lines.size(), count);
    std::set<std::string> firsts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        firsts.insert(lines[i].first);
        if (i > 0) {
            EXPECT_LE(lines[i].score, lines[i - 1].score) << "line " << i + 1;
        }
    }
    EXPECT_EQ(firsts.size(), count);
}

TEST(ProtocolOptions, TheDialogsOptionsTakeGoodValuesAndRefuseBadOnes) {
    EngineProcess engine;
    ASSERT_TRUE(StartXboard(engine));
    const std::vector<protocol::Exchange> cases = {
        {"option MultiPV=2", {}},
        {"option MultiPV=0", {"Error (bad value): option MultiPV=0"}},
        {"option MultiPV=33", {"Error (bad value): option MultiPV=33"}},
        {"option MultiPV=two", {"Error (bad value): option MultiPV=two"}},
        {"option MultiPV", {"Error (bad value): option MultiPV"}},
        {"option Book=1", {}},
        {"option Book=2", {"Error (bad value): option Book=2"}},
        {"option Log file=1", {}},
        {"option Log file=yes", {"Error (bad value): option Log file=yes"}},
        {"option Clear Hash", {}},
        {"option Clear Hash=1", {"Error (bad value): option Clear Hash=1"}},
        {"option Hash=64", {"Error (unknown option): option Hash=64"}},
        {"option multipv=3", {"Error (unknown option): option multipv=3"}},
        {"option", {"Error (unknown option): option "}},
    };
    ASSERT_TRUE(RunScenario(engine, cases));
    // The bad values changed nothing: two lines at each depth.
    ASSERT_TRUE(RunScenario(engine, {{"setboard " + std::string(kMiddleGameFen), {}}}));
    ASSERT_TRUE(engine.Send("analyze"));
    ExpectLinesBestFirst(AnalysisAtDepth(engine, 4), 2);
    ASSERT_TRUE(engine.Send("exit"));
    ASSERT_TRUE(engine.Sync());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolOptions, TheLogOptionStopsAndRestartsTheLog) {
    EngineProcess engine;
    ASSERT_TRUE(StartXboard(engine));
    ASSERT_TRUE(RunScenario(engine, {{"option Log file=0", {}}, {"ping 71", {"pong 71"}},
                                     {"option Log file=1", {}}, {"ping 72", {"pong 72"}}}));
    ASSERT_TRUE(engine.Quit());
    const auto records = engine.LogRecords();
    EXPECT_EQ(protocol::FindLogRecord(records, "INPUT", "ping 71"), nullptr);
    EXPECT_NE(protocol::FindLogRecord(records, "INPUT", "ping 72"), nullptr);
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", "Log turned off"), nullptr);
}

TEST(ProtocolOptions, AnalysisShowsThreeLinesAndLeavesOutExcludedMoves) {
    EngineProcess engine;
    ASSERT_TRUE(StartXboard(engine));
    ASSERT_TRUE(RunScenario(engine, {{"option MultiPV=3", {}}, {"setboard " + std::string(kMiddleGameFen), {}}}));
    ASSERT_TRUE(engine.Send("analyze"));
    const std::vector<Thought> lines = AnalysisAtDepth(engine, 5);
    ExpectLinesBestFirst(lines, 3);
    ASSERT_FALSE(lines.empty());

    // The best move left out: the analysis starts again without it.
    const std::string best = lines[0].first;
    ASSERT_TRUE(engine.Send("exclude " + best));
    const std::vector<Thought> without = AnalysisAtDepth(engine, 5, true);
    EXPECT_EQ(without.size(), 3u);
    for (const Thought& line : without) EXPECT_NE(line.first, best);
    // Every move left out: nothing to show. One let in again: only it is shown.
    std::vector<std::string> printed;
    ASSERT_TRUE(engine.Send("exclude all"));
    ASSERT_TRUE(engine.Sync(&printed));
    EXPECT_TRUE(engine.ExpectNoOutputFor(300));
    ASSERT_TRUE(engine.Send("include " + best));
    const std::vector<Thought> alone = AnalysisAtDepth(engine, 4);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].first, best);
    // `include all` and a new position bring every move back.
    ASSERT_TRUE(engine.Send("include all"));
    ExpectLinesBestFirst(AnalysisAtDepth(engine, 4, true), 3);
    ASSERT_TRUE(engine.Send("exit"));
    ASSERT_TRUE(engine.Sync());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolOptions, ExcludeInForceModeShapesTheNextMoveAndIsRefusedElsewhere) {
    EngineProcess engine;
    ASSERT_TRUE(StartXboard(engine));
    const std::string setboard = "setboard " + std::string(kBackRankFen);
    ASSERT_TRUE(RunScenario(engine, {
        {"exclude e4", {"Error (not analysing nor in force mode): exclude e4"}},
        {"force", {}},
        {"sd 3", {}},
        {"nopost", {}},
        {setboard, {}},
        {"exclude Ra7", {}},
        {"exclude e4", {"Error (illegal move): exclude e4"}},
        {"exclude", {"Error (no move given): exclude "}},
        {"include Qd1", {"Error (illegal move): include Qd1"}},
        {"exclude Ra8", {}},
        {"go", {TextMatch(TextMatch::kRegex, "move (?!Ra8).*")}},
        // A new position searches every move again.
        {"force", {}},
        {setboard, {}},
        {"go", {"move Ra8#", "1-0 {White mates}"}},
        {"result 1-0 {White mates}", {}},
        {"exclude Kg8", {"Error (game over): exclude Kg8"}},
        // Every move left out of a search for a move leaves it all of them.
        {"new", {}},
        {"nopost", {}},
        {"force", {}},
        {setboard, {}},
        {"exclude all", {}},
        {"go", {"move Ra8#", "1-0 {White mates}"}},
    }));
    EXPECT_TRUE(engine.Quit());
}

// A UCI session after `uci`.
testing::AssertionResult StartUci(EngineProcess& engine) {
    if (auto started = engine.StartReady(); !started) return started;
    if (auto sent = engine.Send("uci"); !sent) return sent;
    for (;;) {
        std::optional<std::string> line = engine.ReadLine();
        if (!line) return testing::AssertionFailure() << "no uciok";
        if (*line == "uciok") return testing::AssertionSuccess();
    }
}

// The lines before the next bestmove go to `before`; the bestmove's move, or "".
std::string UciBestMove(EngineProcess& engine, std::vector<std::string>& before) {
    before.clear();
    while (std::optional<std::string> line = engine.ReadLine(kSearchTimeoutMs)) {
        if (line->rfind("bestmove ", 0) == 0) return line->substr(9, line->find(' ', 9) - 9);
        before.push_back(*line);
    }
    ADD_FAILURE() << "no bestmove";
    return "";
}

// The info lines of the last depth shown.
std::vector<Thought> LastDepth(const std::vector<std::string>& printed) {
    std::vector<Thought> thoughts;
    for (const std::string& text : printed)
        if (std::optional<Thought> thought = ReadUciThought(text)) thoughts.push_back(*thought);
    std::vector<Thought> last;
    for (const Thought& thought : thoughts)
        if (thought.depth == thoughts.back().depth) last.push_back(thought);
    return last;
}

TEST(ProtocolOptions, UciMultiPvGivesNumberedLinesAndPlaysTheFirstWithOneOrFourThreads) {
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        EngineProcess engine;
        ASSERT_TRUE(StartUci(engine));
        ASSERT_TRUE(engine.Send(std::string("setoption name Threads value ") + threads));
        ASSERT_TRUE(engine.Send("setoption name MultiPV value 3"));
        ASSERT_TRUE(engine.Send(std::string("position fen ") + kMiddleGameFen));
        ASSERT_TRUE(engine.Send("go depth 6"));
        std::vector<std::string> printed;
        const std::string        best = UciBestMove(engine, printed);
        const std::vector<Thought> last = LastDepth(printed);
        ExpectLinesBestFirst(last, 3);
        ASSERT_EQ(last.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(last[std::size_t(i)].line, i + 1);
        EXPECT_EQ(best, last[0].first);
        EXPECT_TRUE(engine.Quit());
    }
}

TEST(ProtocolOptions, UciMoreLinesThanMovesAndMultiPvOneAsBefore) {
    EngineProcess engine;
    ASSERT_TRUE(StartUci(engine));
    ASSERT_TRUE(engine.Send("setoption name MultiPV value 0"));
    EXPECT_TRUE(engine.ExpectLine("info string setoption MultiPV: bad value \"0\" ignored (1 to 32)"));
    ASSERT_TRUE(engine.Send("setoption name MultiPV value 6"));
    ASSERT_TRUE(engine.Send(std::string("position fen ") + kFourMovesFen));
    ASSERT_TRUE(engine.Send("go depth 4"));
    std::vector<std::string> printed;
    UciBestMove(engine, printed);
    ExpectLinesBestFirst(LastDepth(printed), 4);

    // One line: no multipv field, one line a depth at the end of each iteration.
    ASSERT_TRUE(engine.Send("setoption name MultiPV value 1"));
    ASSERT_TRUE(engine.Send(std::string("position fen ") + kMiddleGameFen));
    ASSERT_TRUE(engine.Send("go depth 4"));
    UciBestMove(engine, printed);
    for (const std::string& line : printed) EXPECT_EQ(line.find("multipv"), std::string::npos) << line;
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolOptions, UciSearchmovesSearchesOnlyTheLegalOnesListed) {
    EngineProcess engine;
    ASSERT_TRUE(StartUci(engine));
    ASSERT_TRUE(engine.Send(std::string("position fen ") + kBackRankFen));
    std::vector<std::string> printed;
    // The mate is not listed.
    ASSERT_TRUE(engine.Send("go depth 4 searchmoves h2h3 g2g4"));
    const std::string best = UciBestMove(engine, printed);
    EXPECT_TRUE(best == "h2h3" || best == "g2g4") << best;
    for (const std::string& line : printed)
        if (std::optional<Thought> thought = ReadUciThought(line)) {
            EXPECT_TRUE(thought->first == "h2h3" || thought->first == "g2g4") << line;
        }
    // An illegal one is named and left out; with none legal, every move is searched.
    ASSERT_TRUE(engine.Send("go depth 2 searchmoves e2e4 h2h3"));
    EXPECT_EQ(UciBestMove(engine, printed), "h2h3");
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "info string searchmoves: e2e4 is no legal move here, left out");
    ASSERT_TRUE(engine.Send("go depth 2 searchmoves e2e4"));
    EXPECT_EQ(UciBestMove(engine, printed), "a1a8");
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[1], "info string searchmoves: no legal move among them, every move searched");
    // The next go without the list searches every move.
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_EQ(UciBestMove(engine, printed), "a1a8");
    EXPECT_TRUE(engine.Quit());
}

}   // namespace
