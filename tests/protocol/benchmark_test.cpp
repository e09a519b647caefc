// `bench` typed at the engine in the middle of a game: the benchmark's node count is the
// recorded signature whatever the table size and the game, nothing it searches is
// announced as a move, and a new game follows. Slow: it runs the whole benchmark.
#include <fstream>
#include <regex>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;

std::string RecordedSignature() {
    std::ifstream file(TOLVAR_SIGNATURE_FILE);
    std::string   nodes;
    file >> nodes;
    return nodes;
}

TEST(ProtocolBenchSlow, ConsoleBenchGivesTheSignatureAndLeavesANewGame) {
    EngineProcess           engine;
    protocol::LaunchOptions options;
    options.files.push_back({"tolvar.ini", "HashSize:2\n"});
    ASSERT_TRUE(engine.StartReady(options));
    ASSERT_TRUE(engine.Send("xboard"));
    ASSERT_TRUE(engine.ExpectLine(""));
    ASSERT_TRUE(engine.Send("force"));
    ASSERT_TRUE(engine.Send("d4"));
    ASSERT_TRUE(engine.Send("d5"));
    ASSERT_TRUE(engine.ExpectNothingPrinted());
    ASSERT_TRUE(engine.Send("bench"));

    const std::regex total("([0-9]+) nodes [0-9]+ nps");
    std::string      nodes;
    for (;;) {
        const std::optional<std::string> line = engine.ReadLine(300000);
        ASSERT_TRUE(line.has_value()) << "no total line";
        EXPECT_NE(line->rfind("move ", 0), 0u) << *line;
        std::smatch match;
        if (std::regex_match(*line, match, total)) {
            nodes = match[1].str();
            break;
        }
        EXPECT_EQ(line->rfind("depth ", 0), 0u) << *line;
    }
    EXPECT_EQ(nodes, RecordedSignature());

    // The game before the benchmark is gone: e2e4 is White's move again, and the engine
    // answers it as in any new game.
    ASSERT_TRUE(engine.Send("sd 2"));
    ASSERT_TRUE(engine.Send("e2e4"));
    for (;;) {
        const std::optional<std::string> line = engine.ReadLine();
        ASSERT_TRUE(line.has_value()) << "no reply to e2e4";
        if (line->rfind("move ", 0) == 0) break;
        EXPECT_NE(line->rfind("Illegal", 0), 0u) << *line;
    }
    EXPECT_TRUE(engine.Quit());
}

}   // namespace
