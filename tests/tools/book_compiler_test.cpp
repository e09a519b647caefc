// The book compiler as the build runs it: sources in a scratch directory, the program
// started with its command line, its exit status, messages and output bytes checked.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "rules/pgn.h"
#include "support/test_positions.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What one run of the program leaves behind. The two texts are copies read after the process
// ended, so a result stays valid when a later run overwrites the capture files.
struct RunResult {
    int         status;   // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Each test gets a scratch directory of its own, created in SetUp and deleted with its contents in
// TearDown, so file names may repeat between tests. Within one test the names are shared: a second
// Compile under the same name replaces both the source and the book.
class BookCompilerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolvar-book-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds
        // the real directory name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        // With an error code the removal cannot throw, so a failed clean-up does not fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::string Path(const std::string& name) const { return directory_ + "/" + name; }

    // The temporary stream is destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path goes to a program run. Binary mode keeps the line ends as
    // given.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    // Runs the compiler through the shell and waits for it. Only the program and capture paths are
    // quoted here: `arguments` is pasted in as it stands, so callers put single quotes around
    // their own paths.
    RunResult Run(const std::string& arguments) const {
        const std::string out     = Path("stdout.txt");
        const std::string err     = Path("stderr.txt");
        const std::string command = std::string("'") + TOLVAR_BOOK_COMPILER + "' " + arguments +
                                    " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not an exit status, and has to be unpacked before it
        // can be compared with 0 or 1.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(out), ReadText(err)};
    }

    // Compiles one text source named NAME.txt into NAME.bin.
    RunResult Compile(const std::string& name, const std::string& source,
                      const std::string& flags = "") const {
        // NAME matters beyond the file name: "tbclassc" makes the output tbclassc.bin, which
        // switches the compiler to the tournament form.
        Write(name + ".txt", source);
        return Run("compile '" + Path(name + ".bin") + "' '" + Path(name + ".txt") + "' " + flags);
    }

    // A file that cannot be opened reads as no bytes, so tests assert the exit status before they
    // compare books.
    Bytes Book(const std::string& name) const {
        std::ifstream file(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    static std::string ReadText(const std::string& path) {
        std::ifstream     file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string directory_;
};

// A line of `count` knight moves that shuffle back and forth from the initial position.
std::string KnightShuffle(int count) {
    // Four plies bring both knights home, so the cycle can be repeated to any length and every
    // move stays legal. A count of 5 gives "Nf3 Nf6 Ng1 Ng8 Nf3".
    static const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::string              line;
    for (int k = 0; k < count; ++k) line += std::string(k ? " " : "") + cycle[k % 4];
    return line + "\n";
}

// `name` serves both as the failure trace and as the base name of the source and the book.
struct LayoutCase {
    const char* name;
    const char* source;
    Bytes       bytes;
};

// Squares in the book numbering: a1 0, e2 12, e4 28, e7 52, g1 6, f3 21, c7 50, ...
TEST_F(BookCompilerTest, WritesEntriesInPreOrderWithTheirBits) {
    // Worked example: c7c5 goes from 50 (0x32) to 34 (0x22). It ends its line (0x80) and is the
    // last reply to e4 (0x40), so the first byte is 0xF2; the "?" leaves 0x40 out of the second,
    // which stays 0x22. Castling is stored as the king's move, e1g1 as 4 and 6, and en passant
    // with the square the pawn lands on.
    const LayoutCase cases[] = {
        {"tree",
         "e4 e5 Nf3\n"
         "e4 c5?\n"
         "d4\n",
         {0x0C, 0x5C,      // e2e4: has children, not the last first move
          0x34, 0x64,      // e7e5: has children, c5 follows
          0xC6, 0x55,      // g1f3: end of line, last alternative
          0xF2, 0x22,      // c7c5: end of line, last alternative, not playable
          0xCB, 0x5B}},    // d2d4: end of line, last first move
        {"castling",
         "Nf3 Nf6 g3 g6 Bg2 Bg7 O-O O-O\n",
         {0x46, 0x55, 0x7E, 0x6D, 0x4E, 0x56, 0x76, 0x6E, 0x45, 0x4E, 0x7D, 0x76,   // only moves
          0x44, 0x46,      // e1g1
          0xFC, 0x7E}},    // e8g8: end of line
        {"en_passant",
         "1. e4 Nf6 2. e5 d5 3. exd6\n",
         {0x4C, 0x5C, 0x7E, 0x6D, 0x5C, 0x64, 0x73, 0x63,
          0xE4, 0x6B}},    // e5xd6
    };
    for (const LayoutCase& test : cases) {
        SCOPED_TRACE(test.name);
        const RunResult result = Compile(test.name, test.source);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Book(std::string(test.name) + ".bin"), test.bytes);
    }
}

// The plain book serves as the reference: the tournament form must be the same bytes plus one
// entry, whether the output name or the flag asks for it.
TEST_F(BookCompilerTest, TournamentBookEndsWithASpareEntry) {
    const std::string source = "e4 e5\nd4 d5\n";
    ASSERT_EQ(Compile("main", source).status, 0);
    Bytes expected = Book("main.bin");
    expected.push_back(0xFF);
    expected.push_back(0xFF);

    ASSERT_EQ(Compile("tbclassc", source).status, 0);
    EXPECT_EQ(Book("tbclassc.bin"), expected);
    ASSERT_EQ(Compile("other", source, "--tournament").status, 0);
    EXPECT_EQ(Book("other.bin"), expected);

    // Read as the loader reads it, the tournament book holds the same lines.
    const RunResult dump = Run("dump '" + Path("tbclassc.bin") + "'");
    // The name tbclassc.bin makes dump overwrite the last two bytes as well. They fall on the
    // spare entry; without it the closing d5 would be lost.
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, "1. e4 e5\n1. d4 d5\n");
}

TEST_F(BookCompilerTest, DumpPrintsTheTreeBackAndRecompilesToTheSameBytes) {
    // Seven lines go in and five come out, because two are prefixes of others: the repeated Bb5
    // line, and the first c5 line, which the later one extends with cxd4.
    const std::string source =
        "# comments, move numbers, blank lines and marks\n"
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6   # the main line\n"
        "\n"
        "1.e4 c5 2.Nf3 d6 3.d4\n"
        "e4 e5 Nf3 Nf6\n"
        "1. e4 e5 2. Nf3 Nc6 3. Bb5   # a prefix of a longer line adds nothing\n"
        "d4 Nf6 c4 e6 Nc3 Bb4 Qc2 O-O a3 Bxc3+ Qxc3\n"
        "1. e4 c5 2. Nf3 d6? 3. d4 cxd4?   # a later mark keeps d6 out too\n"
        "Nf3 d5 g3 Nf6 Bg2 e6 O-O Be7 d3 O-O Nbd2\n";
    // The order is that of the tree, not of the source: the Nf6 line comes third in the source but
    // prints second, since everything below e5 is written before c5. The mark on d6 comes from the
    // later line alone and sticks to the shared move.
    const std::string expected =
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6\n"
        "1. e4 e5 2. Nf3 Nf6\n"
        "1. e4 c5 2. Nf3 d6? 3. d4 cxd4?\n"
        "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. Qc2 O-O 5. a3 Bxc3+ 6. Qxc3\n"
        "1. Nf3 d5 2. g3 Nf6 3. Bg2 e6 4. O-O Be7 5. d3 O-O 6. Nbd2\n";
    ASSERT_EQ(Compile("book", source).status, 0);
    const RunResult dump = Run("dump '" + Path("book.bin") + "'");
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, expected);

    // The dump has to carry the order of alternatives and the "?" marks, or the second book would
    // differ in its bits.
    ASSERT_EQ(Compile("again", dump.out).status, 0);
    EXPECT_EQ(Book("again.bin"), Book("book.bin"));
}

TEST_F(BookCompilerTest, TheRepertoireRoundTrips) {
    for (const char* name : {"super", "tbclassc"}) {
        SCOPED_TRACE(name);
        const std::string source = std::string(TOLVAR_DATA_DIR) + "/" + name + ".txt";
        // Every pass writes to this same path, because the base name decides whether tbclassc is
        // compiled and dumped as a tournament book.
        const std::string book   = Path(std::string(name) + ".bin");
        RunResult         result = Run("compile '" + book + "' '" + source + "'");
        ASSERT_EQ(result.status, 0) << result.err;
        // Warnings go to stderr too, so an empty text also shows that no line was cut at a
        // promotion and no game skipped.
        EXPECT_EQ(result.err, "");
        const Bytes first = Book(std::string(name) + ".bin");

        // The same bytes every time, and once more through the dump.
        result = Run("compile '" + book + "' '" + source + "'");
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(Book(std::string(name) + ".bin"), first);
        const RunResult dump = Run("dump '" + book + "'");
        ASSERT_EQ(dump.status, 0) << dump.err;
        Write("dump.txt", dump.out);
        result = Run("compile '" + book + "' '" + Path("dump.txt") + "'");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Book(std::string(name) + ".bin"), first);
    }
}

TEST_F(BookCompilerTest, BadMovesAreReportedWithFileAndLineAndFailTheBuild) {
    const std::string text = Path("bad.txt");
    const std::string pgn  = Path("bad.pgn");
    struct BadCase {
        const char* file;
        const char* source;
        std::string message;
    };
    const BadCase cases[] = {
        {"bad.txt", "e4 e5\ne4 e5 Ke3 Nc6\n", text + ":2: bad move 'Ke3'"},
        {"bad.txt", "# first line\n\nd4 xx d5\n", text + ":3: bad move 'xx'"},
        {"bad.txt", "e4 e5 Nf3 Nc6 Bc4 Nf6 0-0\n", text + ":1: bad move '0-0'"},
        {"bad.txt", "e4xyz\n", text + ":1: bad move 'e4xyz'"},
        {"bad.txt", "d4 d5 Nf3 Nf6 Nd2\n", text + ":1: bad move 'Nd2'"},   // b1 or f3
        {"bad.pgn", "[Event \"x\"]\n\n1. e4 e5 {a comment\nover two lines} 2. Nf3\nNc6 3. Bb6 *\n",
         pgn + ":5: bad move 'Bb6'"},
        {"bad.pgn", "[Event \"x\"]\n\n1. e4 e5 {never closed\n", pgn + ":3: unclosed comment"},
        {"bad.pgn", "e4 e5\n",
         "book_compiler: " + pgn + ": not a PGN file (no tag pairs, move numbers or results)"},
    };
    for (const BadCase& test : cases) {
        SCOPED_TRACE(test.source);
        Write(test.file, test.source);
        // A book from an earlier build must not survive a failed one, so each case starts with an
        // old output file that the run has to delete.
        Write("out.bin", "stale");
        const RunResult result = Run("compile '" + Path("out.bin") + "' '" + Path(test.file) + "'");
        EXPECT_NE(result.status, 0);
        // The added line end makes the match cover the message to its end, so extra text after it
        // fails the test.
        EXPECT_NE(result.err.find(test.message + "\n"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(Path("out.bin")));
    }

    // Every bad line is reported, not only the first.
    Write("two.txt", "e4 e9\nd4 d5\nc4 Nf3\n");
    const RunResult result = Run("compile '" + Path("out.bin") + "' '" + Path("two.txt") + "'");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(":1: bad move 'e9'"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(":3: bad move 'Nf3'"), std::string::npos) << result.err;
}

// The limit is tested from both sides: 200 moves without branches make 200 entries of 2 bytes and
// can be dumped again, 201 are refused.
TEST_F(BookCompilerTest, RefusesLinesDeeperThanTheLookupStores) {
    RunResult result = Compile("deep", KnightShuffle(200));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Book("deep.bin").size(), 400u);
    const RunResult dump = Run("dump '" + Path("deep.bin") + "'");
    ASSERT_EQ(dump.status, 0) << dump.err;

    // The short first line is valid, which shows that the error names the line that is too deep
    // and that one such line costs the whole book.
    result = Compile("deeper", "e4 e5\n" + KnightShuffle(201));
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find(Path("deeper.txt") + ":2: line deeper than 200 moves"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(Path("deeper.bin")));

    // --plies cuts every line, as for whole games.
    result = Compile("cut", KnightShuffle(201), "--plies 4");
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(Compile("short", KnightShuffle(4)).status, 0);
    EXPECT_EQ(Book("cut.bin"), Book("short.bin"));
}

// An entry holds two squares and nothing that names the promoted piece, so the line has to stop
// there. This is only a warning: the moves before it are kept, those after it are dropped unread
// by the replay.
TEST_F(BookCompilerTest, CutsALineBeforeItsPromotion) {
    const RunResult result =
        Compile("promotion", "e4 d5\ne4 d5 exd5 c6 dxc6 Nf6 cxb7 Nbd7 bxa8=Q Qc7 Qxa7\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(Path("promotion.txt") +
                              ":2: warning: line cut before the promotion 'bxa8=Q'"),
              std::string::npos)
        << result.err;
    ASSERT_EQ(Compile("plain", "e4 d5 exd5 c6 dxc6 Nf6 cxb7 Nbd7\n").status, 0);
    EXPECT_EQ(Book("promotion.bin"), Book("plain.bin"));
}

TEST_F(BookCompilerTest, ReadsTheMainLinesOfPgnGames) {
    // Only the main line may reach the book: the nested variations and the comment with a bracket
    // and semicolon in it must leave no moves. $1 and "!" leave a move playable, while "?" and $2
    // keep it out of the candidates.
    Write("games.pgn",
          "[Event \"Club\"]\n"
          "[White \"A\"]\n"
          "\n"
          "1. e4 e5 {Open game; (not a variation)} 2. Nf3 (2. f4 exf4 (2... d5)) 2... Nc6 $1\n"
          "3. Bb5 a6? 4. Ba4 $2 Nf6! 1-0\n"
          "\n"
          "[Event \"Set up\"]\n"
          "[FEN \"8/8/8/4k3/8/8/8/4K3 w - - 0 1\"]\n"
          "\n"
          "1. Kd2 Kd4\n"   // no result: the next tags end the game
          "\n"
          "[Event \"Second\"]\n"
          "% an escaped line\n"
          "1.d4 Nf6 ; rest of the line\n"
          "2.c4 e6 1/2-1/2\n");
    RunResult result = Run("compile '" + Path("pgn.bin") + "' '" + Path("games.pgn") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(":8: warning: game set up from another position, skipped"),
              std::string::npos)
        << result.err;

    // The same two lines as plain text, with a "?" where the games have a "?" or $2. Comparing
    // bytes checks the marks along with the moves.
    ASSERT_EQ(Compile("text", "e4 e5 Nf3 Nc6 Bb5 a6? Ba4? Nf6\nd4 Nf6 c4 e6\n").status, 0);
    EXPECT_EQ(Book("pgn.bin"), Book("text.bin"));
}

// Read as the game reader reads it: a bracket inside a tag value ends no tag.
TEST_F(BookCompilerTest, ReadsPgnTagsAsTheGameReaderDoes) {
    const std::string games = "[White \"a ] b\"]\n\n1. e4 e5 *\n";
    Write("tag.pgn", games);
    const RunResult result = Run("compile '" + Path("tag.bin") + "' '" + Path("tag.pgn") + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(Compile("text", "e4 e5\n").status, 0);
    EXPECT_EQ(Book("tag.bin"), Book("text.bin"));

    // ReadPgn now runs inside the test process, which does not share the tables that the compiler
    // builds for itself at start.
    PrepareEngineTables();
    const PgnFile file = ReadPgn(games);
    ASSERT_EQ(file.games.size(), 1u);
    EXPECT_EQ(file.games[0].error, "");
    EXPECT_EQ(TagValue(file.games[0], "White"), "a ] b");
}

// The first book repeats e2e4 when Black is to move, so no legal move matches. In the second both
// moves are legal, but neither has the end-of-line bit 0x80, so the entries run out inside a line.
TEST_F(BookCompilerTest, DumpRejectsBooksItCannotReplay) {
    struct DumpCase {
        const char* name;
        Bytes       bytes;
    } cases[] = {
        {"illegal", {0x0C, 0x5C, 0xCC, 0x5C}},   // e2e4 e2e4
        {"open_line", {0x0C, 0x5C, 0x34, 0x64}},   // no end of line
    };
    for (const DumpCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::ofstream(Path(test.name), std::ios::binary)
            .write(reinterpret_cast<const char*>(test.bytes.data()),
                   std::streamsize(test.bytes.size()));
        const RunResult result = Run("dump '" + Path(test.name) + "'");
        // Exactly 1, since a wrong command line exits with 2 and would otherwise pass for a
        // rejected book.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err, "");
    }
}

}   // namespace
