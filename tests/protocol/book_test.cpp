// The engine's use of its opening book, through the protocol: book moves without a
// search, the BOOK thinking line, the three-miss rule, castling from the book, and the
// start-up codes when a book file is missing.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::FileToPlace;
using protocol::LaunchOptions;

std::string ReadFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The bytes of a book compiled from move text by the build's own compiler.
std::string CompiledBook(const std::string& text, bool tournament) {
    const std::string stem   = "book-test-" + std::to_string(getpid()) + (tournament ? "-t" : "-m");
    const std::string source = stem + ".txt", output = stem + ".bin";
    std::ofstream(source, std::ios::binary) << text;
    const std::string command = std::string("'") + TOLVAR_BOOK_COMPILER + "' compile '" + output +
                                "' '" + source + "' " + (tournament ? "--tournament" : "") +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    std::string bytes = ReadFile(output);
    std::remove(source.c_str());
    std::remove(output.c_str());
    return bytes;
}

// The random tables of the build (in the tests' working directory) and two books.
LaunchOptions WithBooks(const std::string& tournament, const std::string& main_book) {
    LaunchOptions options;
    options.files = {{"random1.bin", ReadFile("random1.bin")},
                     {"random2.bin", ReadFile("random2.bin")},
                     {"tbclassc.bin", CompiledBook(tournament, true)},
                     {"super.bin", CompiledBook(main_book, false)}};
    return options;
}

constexpr const char* kTournament = "1. d4 d5 2. c4 e6\n"
                                    "1. e4 e5 2. Nf3 Nc6 3. Bc4 Nf6 4. O-O\n";
constexpr const char* kMain = "1. Nf3 d5\n";

const protocol::TextMatch kThinking = protocol::MatchesRegex(R"(\d+ -?\d+ \d+ \d+ .*)");

// The lines printed for one `go`, up to and including the move.
std::vector<std::string> LinesOfOneMove(EngineProcess& engine) {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.Send("go"));
    while (auto line = engine.ReadLine()) {
        lines.push_back(*line);
        if (line->rfind("move ", 0) == 0) break;
    }
    return lines;
}

TEST(ProtocolBook, FirstMoveOfTheTournamentBookEveryTimeWithoutASearch) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(WithBooks(kTournament, kMain)));
    for (int game = 0; game < 3; ++game) {
        ASSERT_TRUE(engine.Send("new"));
        ASSERT_TRUE(engine.Sync());
        const std::vector<std::string> lines = LinesOfOneMove(engine);
        ASSERT_EQ(lines.size(), 2u);
        // Before `protover` the engine writes its moves in the coordinate form; the
        // BOOK line always in SAN.
        EXPECT_EQ(lines[0], "0      0       0      0  (BOOK d4)");
        EXPECT_EQ(lines[1], "move D2D4");
    }
    EXPECT_TRUE(engine.Quit());
    EXPECT_NE(protocol::FindLogRecord(engine.LogRecords(), "INFO", "Playing Book Move d4"), nullptr);
}

TEST(ProtocolBook, CastlingFromTheBookIsPlayedAsCastling) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(WithBooks(kTournament, kMain)));
    ASSERT_TRUE(RunScenario(engine, {{"protover 2", std::vector<protocol::TextMatch>(18, protocol::StartsWith("feature "))},
                                     {"new", {}},
                                     {"force", {}},
                                     {"e4", {}}, {"e5", {}}, {"Nf3", {}}, {"Nc6", {}},
                                     {"Bc4", {}}, {"Nf6", {}}}));
    const std::vector<std::string> lines = LinesOfOneMove(engine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0      0       0      0  (BOOK O-O)");
    EXPECT_EQ(lines[1], "move O-O");
    EXPECT_TRUE(engine.Quit());
}

// The normal start position in a Chess960 game is searched: the book's keys are for the
// normal game, and `new` brings the book back.
TEST(ProtocolBook, Chess960GamesStayOutOfTheBook) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(WithBooks(kTournament, kMain)));
    ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"variant fischerandom", {}}, {"sd 2", {}}}));
    std::vector<std::string> lines = LinesOfOneMove(engine);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(kThinking.Matches(lines[0])) << "searched in Chess960: " << lines[0];
    ASSERT_TRUE(RunScenario(engine, {{"new", {}}}));
    lines = LinesOfOneMove(engine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0      0       0      0  (BOOK d4)");
    EXPECT_TRUE(engine.Quit());
}

// Three searches in a row without a book move silence the book for the game: back at a
// book position the engine searches. `new` makes the book speak again.
TEST(ProtocolBook, ThreeMissesSilenceTheBookUntilANewGame) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(WithBooks(kTournament, kMain)));
    ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"sd 1", {}}}));
    for (int miss = 0; miss < 3; ++miss) {
        ASSERT_TRUE(RunScenario(engine, {{"force", {}}, {"h2h3", {}}}));
        const std::vector<std::string> lines = LinesOfOneMove(engine);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(kThinking.Matches(lines[0])) << "searched, out of book: " << lines[0];
        ASSERT_TRUE(RunScenario(engine, {{"remove", {}}}));
    }
    std::vector<std::string> lines = LinesOfOneMove(engine);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(kThinking.Matches(lines[0])) << "the book is silent: " << lines[0];
    ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"sd 1", {}}}));
    lines = LinesOfOneMove(engine);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("0      0       0      0  (BOOK ", 0), 0u) << lines[0];
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolBook, EachMissingEmptyOrUnreadableFileLogsItsCode) {
    struct Case {
        const char* title;
        const char* drop;        // file left out
        const char* empty;       // file placed empty
        const char* directory;   // a directory in the file's place
        int         code;
    };
    const Case cases[] = {
        {"no tournament book", "tbclassc.bin", nullptr, nullptr, 1},
        {"empty tournament book", nullptr, "tbclassc.bin", nullptr, 1},
        {"tournament book a directory", "tbclassc.bin", nullptr, "tbclassc.bin", 1},
        {"no random2.bin", "random2.bin", nullptr, nullptr, 2},
        {"empty random1.bin", nullptr, "random1.bin", nullptr, 2},
        {"random2.bin a directory", "random2.bin", nullptr, "random2.bin", 2},
        {"no main book", "super.bin", nullptr, nullptr, 3},
        {"main book a directory", "super.bin", nullptr, "super.bin", 3},
        {"empty main book", nullptr, "super.bin", nullptr, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        LaunchOptions options = WithBooks(kTournament, kMain);
        std::vector<FileToPlace> kept;
        for (FileToPlace& file : options.files) {
            if (c.drop && file.name == c.drop) continue;
            if (c.empty && file.name == c.empty) file.contents.clear();
            kept.push_back(file);
        }
        if (c.directory) kept.push_back({std::string(c.directory) + "/", ""});
        options.files = kept;
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady(options));
        // Without a book the engine searches the first move.
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"sd 1", {}}}));
        const std::vector<std::string> lines = LinesOfOneMove(engine);
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(kThinking.Matches(lines[0])) << lines[0];
        EXPECT_TRUE(engine.Quit());
        EXPECT_NE(protocol::FindLogRecord(engine.LogRecords(), "ERROR",
                                          "Book unavailable: Internal code " + std::to_string(c.code)),
                  nullptr);
    }
}

}  // namespace

namespace {

TEST(ProtocolBook, TheBookOptionTurnsTheBookOffAndOnAgain) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady(WithBooks(kTournament, kMain)));
    ASSERT_TRUE(RunScenario(engine, {{"protover 2", std::vector<protocol::TextMatch>(18, protocol::StartsWith("feature "))},
                                     {"option Book=0", {}}, {"new", {}}, {"sd 2", {}}}));
    std::vector<std::string> lines = LinesOfOneMove(engine);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(kThinking.Matches(lines[0])) << lines[0];
    EXPECT_EQ(lines[0].find("BOOK"), std::string::npos) << lines[0];

    ASSERT_TRUE(RunScenario(engine, {{"option Book=1", {}}, {"new", {}}}));
    lines = LinesOfOneMove(engine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0      0       0      0  (BOOK d4)");
    EXPECT_TRUE(engine.Quit());
}

}   // namespace
