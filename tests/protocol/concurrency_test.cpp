// Console commands and moves sent while the engine thread is busy: the game must come out
// whole, with every engine move played exactly once into the position it was found for.
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "support/protocol_harness.h"
#include "support/test_positions.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;

// The game as the front end sees it: the start position and the moves announced so far.
struct TrackedGame {
    Position position = LoadTestPosition(protocol::kStartFen);

    // Plays the move of every "move X" line; false when a move does not read as legal.
    bool PlayAnnounced(const std::vector<std::string>& lines) {
        static const std::regex move_line(R"(move (\S+))");
        for (const std::string& line : lines) {
            std::smatch match;
            if (!std::regex_match(line, match, move_line)) continue;
            Move move = NoMove;
            if (!ParseUserMove(match[1].str().c_str(), position, &move) || !FindLegalMove(position, &move)) {
                ADD_FAILURE() << "not a legal move here: " << line << " in " << WriteFen(position);
                return false;
            }
            UndoRecord undo;
            MakeMove(position, undo, &move, 0);
        }
        return true;
    }
    std::string Fen() const { return WriteFen(position); }
};

// The FEN line of the board display.
std::string ShownFen(EngineProcess& engine) {
    std::vector<std::string> lines = engine.Collect("board");
    return lines.size() == 18 ? lines[14] : "(no board display)";
}

std::uint64_t PerftCount(const std::vector<std::string>& lines) {
    static const std::regex perft_line(R"(perft : (\d+) nodes found for depth .*)");
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, perft_line)) return std::stoull(match[1].str());
    }
    ADD_FAILURE() << "no perft line";
    return 0;
}

TEST(ProtocolConcurrency, PerftAndPerfDuringASearchLeaveTheGameWhole) {
    PrepareEngineTables();
    constexpr std::uint64_t kStartPerft4 = 206603;   // plies 1 to 4 together
    for (const char* command : {"perft 4", "perf"}) {
        SCOPED_TRACE(command);
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        engine.Collect("protover 2");
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"nopost", {}}, {"st 1", {}}}));
            TrackedGame game;
            ASSERT_TRUE(engine.Send("go"));
            ASSERT_TRUE(engine.Send(command));
            // perf takes seconds on a slow build: wait for its last line without the
            // barrier's time limit, then let the barrier (answered after the engine's
            // move) collect the rest.
            std::vector<std::string> printed;
            const std::regex         last_line(R"((perft : |Generated and made).*)");
            while (printed.empty() || !std::regex_match(printed.back(), last_line)) {
                std::optional<std::string> line = engine.ReadLine(120000);
                ASSERT_TRUE(line) << "no output of " << command;
                printed.push_back(*line);
            }
            std::vector<std::string> rest;
            ASSERT_TRUE(engine.Sync(&rest));
            printed.insert(printed.end(), rest.begin(), rest.end());
            ASSERT_TRUE(game.PlayAnnounced(printed));
            ASSERT_NE(game.Fen(), protocol::kStartFen) << "the engine did not move";
            EXPECT_EQ(ShownFen(engine), game.Fen());
            if (std::string(command) == "perft 4") {
                // Counted on the position before or after the engine's move, never on a
                // position being changed under it.
                const std::uint64_t counted = PerftCount(printed);
                const std::uint64_t after   = PerftCount(engine.Collect("perft 4"));
                EXPECT_TRUE(counted == kStartPerft4 || counted == after) << counted;
            }
        }
        EXPECT_TRUE(engine.Quit());
    }
}

TEST(ProtocolConcurrency, MovesSentAtOnceInAnalysisModeArePlayedInOrder) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"force", {}}, {"nopost", {}}}));
        for (const char* line : {"analyze", "e2e4", "e7e5", "g1f3", "exit"}) ASSERT_TRUE(engine.Send(line));
        ASSERT_TRUE(engine.ExpectNothingPrinted());
        EXPECT_EQ(ShownFen(engine), "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
    }
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolConcurrency, BoardWhileTheEngineMovesShowsAWholePosition) {
    PrepareEngineTables();
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    engine.Collect("protover 2");
    ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"nopost", {}}, {"sd 1", {}}}));
    TrackedGame game;
    static const std::regex result_line(R"((1-0|0-1|1/2-1/2) \{.*\})");
    for (int ply = 0; ply < 30; ++ply) {
        SCOPED_TRACE(ply);
        const std::string before = game.Fen();
        ASSERT_TRUE(engine.Send("go"));
        std::vector<std::string> board = engine.Collect("board");
        ASSERT_GE(board.size(), 18u);
        ASSERT_TRUE(game.PlayAnnounced(board));
        // The display comes before or after the move line, and shows that position.
        bool shown = false;
        for (const std::string& line : board) shown = shown || line == before || line == game.Fen();
        EXPECT_TRUE(shown) << "neither " << before << " nor " << game.Fen();
        bool ended = false;
        for (const std::string& line : board) ended = ended || std::regex_match(line, result_line);
        if (ended) break;
    }
    EXPECT_EQ(ShownFen(engine), game.Fen());
    EXPECT_TRUE(engine.Quit());
}

}  // namespace
