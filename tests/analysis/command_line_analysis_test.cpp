// `tolvar annotate` and `tolvar epd` as a user runs them: files in a scratch directory,
// the program started with its command line at fixed low depths, its exit status, its
// messages and its output read back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/annotate.h"
#include "analysis/evaluation_plot.h"
#include "rules/pgn.h"
#include "search/search_state.h"
#include "support/test_positions.h"

namespace {

// Both texts are read from files after the program has ended, so they hold its complete output,
// byte for byte.
struct RunResult {
    int         status;   // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Reads in binary mode, so that carriage returns and NUL bytes survive. A file that cannot be
// opened gives an empty string and no error, so a caller that needs the file must check the
// contents.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Gives each test a scratch directory of its own: Write puts the inputs there, Run starts the
// program inside it, and ReadText with Path fetches what it left. The directory goes again after
// the test, whether it passed or failed.
class CommandLineAnalysisTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
        // string and is copied to directory_ only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolvar-analysis-XXXXXX").string();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no command runs without
        // its directory.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // The test process itself parses games and moves with the engine's code, apart from the
        // program it starts, so it needs the tables too.
        PrepareEngineTables();
    }
    void TearDown() override {
        // With an error code the removal reports a failure instead of throwing, so a leftover
        // directory does not fail a test that passed.
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::string Path(const std::string& name) const { return directory_ + "/" + name; }
    // The temporary stream closes at the end of the statement, so the text is on file before a
    // following Run starts the program. An existing file of that name is replaced.
    void        Write(const std::string& name, const std::string& text) const {
               std::ofstream(Path(name), std::ios::binary) << text;
    }

    // Runs the engine in the scratch directory, so that any file it wrote would show there.
    RunResult Run(const std::string& arguments, const std::string& input = "/dev/null") const {
        // The cd comes first, so the redirections and a plain input name are resolved in the
        // scratch directory. Each run overwrites stdout.txt and stderr.txt of the run before. The
        // default input is at its end at once, so a program that reads it cannot wait for a
        // terminal.
        const std::string command = "cd '" + directory_ + "' && '" + TOLVAR_BINARY + "' " +
                                    arguments + " >stdout.txt 2>stderr.txt <" + input;
        // std::system returns a wait status, not an exit code: an exit with 2 has to be unpacked
        // by WEXITSTATUS before it can be compared with 2.
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadText(Path("stdout.txt")),
                ReadText(Path("stderr.txt"))};
    }

    std::string directory_;
};

// A small XML checker: every element closed in order, attributes quoted, only the five
// predefined entities. Enough for the documents we write.
bool IsWellFormedXml(const std::string& text, std::string& why) {
    // Names of the elements still open, innermost last; a closing tag must match the last one.
    std::vector<std::string> open;
    bool                     root_seen = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            static const std::regex entity("&(amp|lt|gt|quot|apos);");
            // match_continuous ties the match to position i. Without it a correct entity further
            // on would excuse a bare ampersand here.
            if (!std::regex_search(text.begin() + std::ptrdiff_t(i), text.end(), entity,
                                   std::regex_constants::match_continuous)) {
                why = "bad entity at " + std::to_string(i);
                return false;
            }
            // Steps over the ampersand alone; the rest of the entity is then read as ordinary
            // text, which also catches an entity outside the root.
            ++i;
            continue;
        }
        if (text[i] != '<') {
            // The cast matters for bytes from 0x80 up: isspace must not be given a negative char.
            if (open.empty() && !std::isspace((unsigned char)text[i])) {
                why = "text outside the root at " + std::to_string(i);
                return false;
            }
            ++i;
            continue;
        }
        // Takes the next '>' as the end of the tag. One inside an attribute value would cut the
        // tag within its quotes, and the element pattern below would then refuse it.
        const std::size_t close = text.find('>', i);
        if (close == std::string::npos) {
            why = "unclosed markup";
            return false;
        }
        std::string tag = text.substr(i + 1, close - i - 1);
        i               = close + 1;
        // The XML declaration opens no element and needs no closing.
        if (tag.front() == '?') continue;
        if (tag.front() == '/') {
            // For "</svg>" the tag is "/svg", so "svg" is compared with the innermost open name.
            // In "<a><b></a>" the name a meets b on top and is refused.
            if (open.empty() || open.back() != tag.substr(1)) {
                why = "</" + tag.substr(1) + "> closes nothing open";
                return false;
            }
            open.pop_back();
            continue;
        }
        // A self-closing element loses its slash here, so one pattern serves both forms; it is not
        // put on the stack later, as nothing will close it.
        const bool empty = tag.back() == '/';
        if (empty) tag.pop_back();
        // A name, then attributes each preceded by a blank and set in double quotes, without a raw
        // '<' in the value. Names start with a letter, so XML comments and DOCTYPE lines are
        // refused as bad tags.
        static const std::regex element(R"(([A-Za-z][\w-]*)(\s+[\w:-]+="[^"<]*")*\s*)");
        std::smatch             match;
        if (!std::regex_match(tag, match, element)) {
            why = "bad tag <" + tag + ">";
            return false;
        }
        // Has to come before root_seen is set, or the first element would be taken for a second
        // root.
        if (open.empty() && root_seen) {
            why = "a second root";
            return false;
        }
        root_seen = true;
        if (!empty) open.push_back(match[1].str());
    }
    // Text without any element fails as well, but leaves why as the caller passed it. A plot file
    // that was not written therefore shows up as a failure with an empty reason.
    if (!open.empty()) why = "<" + open.back() + "> never closed";
    return open.empty() && root_seen;
}

// Counts the points of the evaluation curve, which are separated by blanks: "0,5 1,4 2,6" gives 3.
// Returns -1 when there is no such polyline, so that case differs from a curve without points.
int PolylinePoints(const std::string& svg) {
    static const std::regex polyline(R"re(<polyline id="evaluation"[^>]* points="([^"]*)")re");
    std::smatch             match;
    if (!std::regex_search(svg, match, polyline)) return -1;
    std::istringstream points(match[1].str());
    int                count = 0;
    for (std::string point; points >> point;)
        ++count;
    return count;
}

// 13... Qg5 leaves the queen to the bishop (the first game starts at move 12, past the
// opening); the second game has an illegal move; the third is a short sound one.
constexpr char Games[] =
    "[Event \"Blunder\"]\n[White \"Wanda\"]\n[Black \"Boris\"]\n[Result \"1-0\"]\n"
    "[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 12\"]\n\n"
    "12. e4 e6 13. d4 Qg5 {threatens mate?} 14. Bxg5 f6 15. Be3 1-0\n\n"
    "[Event \"Broken\"]\n\n1. e4 e5\n2. Ke3 Nc6 *\n\n"
    "[Event \"Third\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1... Kd7 2. e4 "
    "*\n";

TEST_F(CommandLineAnalysisTest, AnnotatesEveryMoveMarksTheBlunderAndKeepsTheRest) {
    Write("games.pgn", Games);
    // The plots option names a directory that does not exist yet, so the run has to make it.
    const RunResult run = Run("annotate games.pgn --depth 4 --output out.pgn --plot plots");
    EXPECT_EQ(run.status, 1) << run.err;   // the broken game fails the run
    EXPECT_NE(run.err.find("games.pgn:13: game 2: illegal move 'Ke3'"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");

    // The source text and the output go through the same reader, so moves can be compared one by
    // one and copied games by their raw text.
    const PgnFile input  = ReadPgn(Games);
    const PgnFile output = ReadPgn(ReadText(Path("out.pgn")));
    ASSERT_EQ(output.error, "");
    ASSERT_EQ(output.games.size(), 3u);
    // Index 1 is the broken game, which is checked separately below.
    for (const std::size_t g : {0u, 2u}) {
        const PgnGame& game = output.games[g];
        SCOPED_TRACE(g);
        ASSERT_EQ(game.error, "");
        EXPECT_EQ(TagValue(game, "Annotator"), "Tolvar 1.0.4");
        // Must stop the test on a difference, since the loop indexes both move lists with the same
        // i.
        ASSERT_EQ(game.moves.size(), input.games[g].moves.size());
        for (std::size_t i = 0; i < game.moves.size(); ++i) {
            EXPECT_EQ(game.moves[i].move, input.games[g].moves[i].move) << i;
            ASSERT_FALSE(game.moves[i].notes.empty()) << i;
            // The evaluation is always the first note: pawns with two decimals or a mate count,
            // then an optional number and an optional verdict. Both {[%eval 0.35]} and {[%eval
            // #-2,4] blunder} match.
            EXPECT_TRUE(std::regex_match(game.moves[i].notes[0],
                                         std::regex(R"(\{\[%eval (-?\d+\.\d\d|#-?\d+)(,\d+)?\]( blunder| mistake| inaccuracy)?\})")))
                << game.moves[i].notes[0];
        }
    }
    // Moves are counted in half-moves from 0: e4, e6, d4, Qg5, so 13... Qg5 has index 3 and
    // White's move before it index 2.
    const PgnGame& blunder = output.games[0];
    EXPECT_EQ(blunder.moves[3].nags, std::vector<int>{4});   // 13... Qg5??
    // The order of the notes is fixed: the evaluation, then the better variation, then what the
    // game itself held.
    ASSERT_GE(blunder.moves[3].notes.size(), 3u);
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test;
    // the result 0 means the note starts so.
    EXPECT_EQ(blunder.moves[3].notes[1].rfind("(13... ", 0), 0u) << blunder.moves[3].notes[1];
    EXPECT_EQ(blunder.moves[3].notes[2], "{threatens mate?}");   // the game's own comment kept
    EXPECT_EQ(blunder.moves[2].nags, std::vector<int>{});
    // The summary for both players hangs on the last move as its last note.
    std::string summary = blunder.moves.back().notes.back();
    std::replace(summary.begin(), summary.end(), '\n', ' ');   // wrapped at its blanks
    EXPECT_NE(summary.find("Black (Boris): average centipawn loss"), std::string::npos) << summary;
    EXPECT_NE(summary.find("1 blunder"), std::string::npos);
    EXPECT_EQ(blunder.result, "1-0");
    // The broken game as it stood.
    EXPECT_EQ(output.games[1].text, input.games[1].text);
    // Reading the output again finds the same illegal move, which shows that the broken game was
    // not repaired or shortened.
    EXPECT_EQ(output.games[1].error.find("illegal move 'Ke3'"), 0u);

    // One plot a game annotated, well-formed, one point a move, the blunder marked.
    EXPECT_FALSE(std::filesystem::exists(Path("plots/game-002.svg")));
    // Plots are numbered by the game's place in the input, so the broken second game leaves a gap.
    // The counts are half-moves: seven in the first game, two in the third.
    for (const auto& [name, moves] :
         {std::pair{"plots/game-001.svg", 7}, std::pair{"plots/game-003.svg", 2}}) {
        const std::string svg = ReadText(Path(name));
        std::string       why;
        EXPECT_TRUE(IsWellFormedXml(svg, why)) << name << ": " << why;
        EXPECT_EQ(PolylinePoints(svg), moves) << name;
    }
    const std::string first = ReadText(Path("plots/game-001.svg"));
    EXPECT_NE(first.find("<title>Wanda - Boris, 1-0</title>"), std::string::npos);
    EXPECT_NE(first.find("class=\"blunder\""), std::string::npos);
    // Nothing else written: no log file in the working directory.
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
        EXPECT_NE(entry.path().filename().string().rfind("tolvar-", 0), 0u) << entry.path();
}

// 20. Nxe5 gives the queen for a mate that a search of three plies does not see (it
// prefers 20. O-O); 20... Bxd1 takes the queen and is mated, where 20... dxe5 loses a
// pawn; 21. Bxf7+ and 22. Nd5# alone keep the win. The second game's first five moves,
// which a search of three plies dislikes (2... d5, 3. Ke2 and 5. g4 lose 80 to 170
// centipawns by it), are the opening's; 6. f3 is not.
constexpr char MarkGames[] =
    "[Event \"Sacrifice\"]\n[SetUp \"1\"]\n"
    "[FEN \"rn1qkbnr/ppp2p1p/3p2p1/4p3/2B1P1b1/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 20\"]\n\n"
    "20. Nxe5 Bxd1 21. Bxf7+ Ke7 22. Nd5# 1-0\n\n"
    "[Event \"Opening\"]\n\n1. e4 c6 2. c4 d5 3. Ke2 dxe4 4. Qa4 Nf6 5. g4 Bxg4+ 6. f3 *\n";

TEST_F(CommandLineAnalysisTest, MarksAreConfirmedLossesAndTheOpeningHasNone) {
    Write("marks.pgn", MarkGames);
    const RunResult run = Run("annotate marks.pgn --depth 3 --output out.pgn");
    ASSERT_EQ(run.status, 0) << run.err;
    const PgnFile output = ReadPgn(ReadText(Path("out.pgn")));
    ASSERT_EQ(output.error, "");
    ASSERT_EQ(output.games.size(), 2u);
    // Looks for one mark among several, for moves that may carry others beside it.
    const auto has = [](const PgnMove& move, int nag) {
        return std::find(move.nags.begin(), move.nags.end(), nag) != move.nags.end();
    };
    const std::vector<PgnMove>& sacrifice = output.games[0].moves;
    ASSERT_EQ(sacrifice.size(), 5u);
    for (const int nag : {2, 4, 6})
        EXPECT_FALSE(has(sacrifice[0], nag)) << nag << " " << sacrifice[0].notes[0];   // 20. Nxe5
    EXPECT_EQ(sacrifice[1].nags, std::vector<int>{4});   // 20... Bxd1??
    // Guards the index below: a move marked as a blunder must have a variation after its
    // evaluation.
    ASSERT_GE(sacrifice[1].notes.size(), 2u);
    EXPECT_EQ(sacrifice[1].notes[1].rfind("(20... dxe5", 0), 0u) << sacrifice[1].notes[1];
    // Code 8 marks an only move. It is sought with has, since the move may bear a second mark.
    EXPECT_TRUE(has(sacrifice[2], 8));   // 21. Bxf7+, the only move
    EXPECT_TRUE(has(sacrifice[4], 8));   // 22. Nd5#
    // The mate is on the board, so no moves remain to be counted.
    EXPECT_EQ(sacrifice[4].notes[0], "{[%eval #0]}");

    const std::vector<PgnMove>& opening = output.games[1].moves;
    ASSERT_EQ(opening.size(), 11u);
    // Five moves by each side make the ten half-moves of the opening. Index 10 is 6. f3, which
    // lies past it and is left unjudged here.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(opening[i].nags, std::vector<int>{}) << i;
        EXPECT_EQ(opening[i].notes.size(), 1u) << i;   // the evaluation, no variation
    }
}

TEST_F(CommandLineAnalysisTest, AnnotateWritesToStandardOutputAndProgressToStandardError) {
    Write("one.pgn", "[Event \"E\"]\n\n1. e4 e5 *\n");
    // Without an output option the games go to standard output, so messages there would spoil the
    // file; progress is expected on the error stream.
    const RunResult run = Run("annotate one.pgn --depth 2");
    EXPECT_EQ(run.status, 0) << run.err;
    const PgnFile output = ReadPgn(run.out);
    ASSERT_EQ(output.games.size(), 1u);
    EXPECT_EQ(output.games[0].moves.size(), 2u);
    // Two half-moves are reported as one move, in the singular.
    EXPECT_NE(run.err.find("game 1/1: 1 move in"), std::string::npos) << run.err;
}

TEST_F(CommandLineAnalysisTest, AnnotateGivesAClearMessageForFilesItCannotUse) {
    Write("empty.pgn", "");
    Write("text.pgn", "Dear club members, the next meeting is on Friday.\n");
    struct Case {
        const char* arguments;
        int         status;
        const char* message;
    };
    // Status 1 stands for a file that cannot be used, 2 for a wrong command line. The empty file
    // returns 1 by itself but 2 together with a bad option, so the options are checked before the
    // file is read.
    const Case cases[] = {
        {"annotate missing.pgn", 1, "tolvar annotate: missing.pgn: no such file"},
        {"annotate empty.pgn", 1, "tolvar annotate: empty.pgn: empty file"},
        {"annotate text.pgn", 1, "tolvar annotate: text.pgn: not a PGN file"},
        {"annotate", 2, "no game file given"},
        {"annotate empty.pgn --depth 0", 2, "--depth needs a whole number from 1 to 64"},
        {"annotate empty.pgn --movetime", 2, "--movetime needs a whole number"},
        {"annotate empty.pgn --frobnicate", 2, "unknown option --frobnicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status);
        // The message may stand anywhere in the error output, so other text around it does not
        // matter here.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Both commands read their options alike; only annotate writes files.
TEST_F(CommandLineAnalysisTest, BadUsageIsReportedWithTheCommandsUsage) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    // None of the named files exists, yet the expected complaint is about usage, so the options
    // must be judged before a file is opened. The bounds are tried just outside: 0 and 257 threads
    // for 1 to 256, depth 65 for a largest depth of 64. The value 1s fails because the whole text
    // has to be a number.
    const Case cases[] = {
        {"epd", "tolvar epd: no suite file given\nusage: tolvar epd SUITE.epd"},
        {"epd a.epd b.epd", "tolvar epd: one suite file only"},
        {"epd a.epd --output out.pgn", "tolvar epd: unknown option --output"},
        {"epd a.epd --threads 0", "tolvar epd: --threads needs a whole number from 1 to 256"},
        {"epd a.epd --movetime 1s", "tolvar epd: --movetime needs a whole number from 1 to 86400000"},
        {"annotate a.pgn b.pgn", "tolvar annotate: one game file only\nusage: tolvar annotate GAMES.pgn"},
        {"annotate a.pgn --threads 257", "tolvar annotate: --threads needs a whole number from 1 to 256"},
        {"annotate a.pgn --depth 65", "tolvar annotate: --depth needs a whole number from 1 to 64"},
        {"annotate a.pgn --plot", "tolvar annotate: --plot needs a path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, 2);
        // Here the message has to open the error output, so nothing may be printed before it.
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST_F(CommandLineAnalysisTest, EpdSolvesEasyTacticsAndReportsBadRecords) {
    Write("suite.epd", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id \"back rank\";\r\n"
                       "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1 bm Rxd5; id \"hanging; queen\";\n"
                       "\n"
                       "this is not a record\n"
                       "4k3/8/2p5/3p4/8/8/8/3QK3 w - - am Qxd5; id \"defended pawn\";\n"
                       "4k3/8/8/8/8/8/8/4K3 w - - bm Qh5; id \"no queen\";\n"
                       "4k3/8/8/8/8/8/8/4K3 w - - id \"nothing asked\";\n"
                       "2k5/8/1K6/8/8/8/8/7R w - - dm 2; id \"mate in two\";\n"
                       "2k5/8/1K6/8/8/8/8/7R w - - dm 1; id \"no mate in one\";\n");
    // A single thread at a fixed depth keeps the depths and scores compared below from varying
    // between runs.
    const RunResult run = Run("epd suite.epd --depth 4 --threads 1");
    EXPECT_EQ(run.status, 1);   // bad records were skipped
    // A mate in one is found in the first iteration, so the depth reached and the depth it was
    // solved from are both 1. Times vary and are matched by their form only.
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex(R"((^|\n)back rank: Rd8# solved \(bm Rd8#\) score #1 depth 1, \d+\.\d\d s; )"
                            R"(solved from depth 1, \d+\.\d\d s\n)")))
        << run.out;
    // Splitting the record at every semicolon would cut this id after "hanging".
    EXPECT_NE(run.out.find("hanging; queen: Rxd5 solved"), std::string::npos) << run.out;
    // An am record is solved by any move but the one named, so the pattern leaves the move open.
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex(R"(\ndefended pawn: \S+ solved \(am Qxd5\))")))
        << run.out;
    // Any mate of the length counts, whichever move gives it; a longer one does not.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\nmate in two: R\w+ solved \(dm 2\) score #2 )")))
        << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\nno mate in one: \S+ not solved \(dm 1\) )")))
        << run.out;
    // The text ends in a newline at size - 1. Searching back from size - 2 finds the one before
    // it, and the next character starts the last line. Of the five good records, the mate in one
    // is the one not solved.
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "4/5 solved\n");
    EXPECT_NE(run.err.find("suite.epd:4: bad record, skipped"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("suite.epd:6: bad record, skipped: illegal move 'Qh5' in 'bm'"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("suite.epd:7: bad record, skipped: no 'bm', 'am' or 'dm' operation"),
              std::string::npos)
        << run.err;

    // A suite that cannot be opened ends with the same status as bad records, so the message has
    // to tell the two apart.
    const RunResult missing = Run("epd nowhere.epd");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nowhere.epd: no such file"), std::string::npos);
}

TEST(AnnotationJudgementTest, MarksFollowTheDropOfTheExpectedScore) {
    // An even score is worth half a point, and a mate is worth exactly 1 or 0 whatever its length;
    // ordinary scores lie between.
    EXPECT_DOUBLE_EQ(ExpectedScore(0), 0.5);
    EXPECT_DOUBLE_EQ(ExpectedScore(MateScore - 3), 1.0);
    EXPECT_DOUBLE_EQ(ExpectedScore(3 - MateScore), 0.0);
    EXPECT_GT(ExpectedScore(100), 0.55);
    EXPECT_LT(ExpectedScore(100), 0.65);
    struct Case {
        std::int32_t before, after;
        int          nag;
    };
    // Both scores are from the mover's view, and the drop in expected score decides, not the
    // centipawns. Losing 200 from an even position is a mistake (2), while losing 400 from 800 is
    // an inaccuracy (6). Falling from -900 to -2000 costs nothing more, as the game was as good as
    // lost, and a mate in five plies turned into one in nine remains a certain win.
    const Case cases[] = {
        {0, -10, 0},
        {30, -60, 6},
        {0, -120, 6},
        {0, -200, 2},
        {0, -300, 4},
        {0, -900, 4},
        {500, 450, 0},
        {800, 400, 6},
        {800, 300, 2},
        {-900, -2000, 0},
        {MateScore - 5, 0, 4},
        {150, 3 - MateScore, 4},
        {MateScore - 5, MateScore - 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgementNag(ExpectedScore(c.before) - ExpectedScore(c.after)), c.nag)
            << c.before << " -> " << c.after;

    EXPECT_EQ(EvaluationText(35), "0.35");
    EXPECT_EQ(EvaluationText(-120), "-1.20");
    EXPECT_EQ(EvaluationText(-0), "0.00");
    // Mates are counted in moves, not plies, rounded up: 5 plies make (5 + 1) / 2 = 3 moves.
    EXPECT_EQ(EvaluationText(MateScore - 5), "#3");
    // The side to move is mated after 4 plies, thus in 2 moves by the opponent, and the minus sign
    // shows who loses.
    EXPECT_EQ(EvaluationText(-(MateScore - 4)), "#-2");
    EXPECT_EQ(EvaluationText(-MateScore), "#0");
}

// Every byte sequence is well-formed UTF-8: no stray continuation bytes, no cut
// sequences, no overlong forms.
bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        // Sequence length by lead byte. Stray continuation bytes (80 to BF), C0 and C1, which
        // could only begin overlong forms, and F5 upwards get 0 and are refused below.
        const std::size_t   n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                : c >= 0xF0 && c <= 0xF4                   ? 4
                                                                           : 0;
        // The length test comes before the loop, which would otherwise read past the end of a cut
        // sequence.
        if (n == 0 || i + n > text.size()) return false;
        // Continuation bytes have the top bits 10. For C3 B6 the lead byte gives n = 2, and B6 &
        // C0 is 80, so the pair passes.
        for (std::size_t k = 1; k < n; ++k)
            if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

TEST_F(CommandLineAnalysisTest, WriteFailuresEndTheRunWithTheirReason) {
    Write("games.pgn", Games);
    Write("suite.epd", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#;\n");
    struct Case {
        const char* arguments;
        const char* message;
    };
    // On Linux, /dev/full can be opened but fails each write for want of space, so the failure
    // appears while writing or closing, not on opening.
    const Case cases[] = {
        {"annotate games.pgn --depth 1 --output /dev/full",
         "tolvar annotate: cannot write /dev/full: No space left on device"},
        {"annotate games.pgn --depth 1 >/dev/full", "tolvar annotate: cannot write standard output: "},
        {"epd suite.epd --depth 1 >/dev/full", "tolvar epd: cannot write standard output: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Run cannot be used here: it appends its own redirection of standard output, and as the
        // last one that would override the case's /dev/full.
        const std::string command = "cd '" + directory_ + "' && '" + TOLVAR_BINARY + "' " +
                                    c.arguments + " 2>stderr.txt </dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        EXPECT_NE(ReadText(Path("stderr.txt")).find(c.message), std::string::npos)
            << ReadText(Path("stderr.txt"));
    }
    // A reader that goes away: the write fails instead of the process dying of the signal.
    std::string many;
    // Enough games that the program still has output to write after the reader has taken its one
    // byte and gone.
    for (int i = 0; i < 200; ++i)
        many += "[Event \"E\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n";
    Write("many.pgn", many);
    // The status of a pipeline is that of its last command, head, so the program's own status is
    // saved to a file inside the parentheses.
    const std::string command = "cd '" + directory_ + "' && ( '" + TOLVAR_BINARY +
                                "' annotate many.pgn --depth 1 2>stderr.txt; echo $? >status.txt )"
                                " | head -c 1 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A process ended by the broken pipe signal would leave 141 here (128 + 13); 1 shows that it
    // handled the failed write itself.
    EXPECT_EQ(ReadText(Path("status.txt")), "1\n");
    EXPECT_NE(ReadText(Path("stderr.txt")).find("cannot write standard output: Broken pipe"),
              std::string::npos)
        << ReadText(Path("stderr.txt"));
}

TEST_F(CommandLineAnalysisTest, InputsThatAreNoGameFilesAreRefusedInOneLine) {
    // The literal is split after \x7f because the E would be read as another hex digit. The given
    // length is needed too, as a plain C string would end at the first zero byte.
    Write("binary.pgn", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 12) + std::string(5000, '\0'));
    struct Case {
        const char* arguments;
        const char* message;
    };
    // /dev/zero has no end, so a program that tried to read it whole would not return; it has to
    // be refused by its file type.
    const Case cases[] = {
        {"annotate /dev/zero", "tolvar annotate: /dev/zero: not a regular file\n"},
        {"annotate binary.pgn", "tolvar annotate: binary.pgn: not a PGN file (it holds binary data)\n"},
        {"epd /dev/zero", "tolvar epd: /dev/zero: not a regular file\n"},
        {"epd binary.pgn", "tolvar epd: binary.pgn: not an EPD file (it holds binary data)\n"},
        {"annotate . --output x.pgn", "tolvar annotate: .: is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, 1);
        // The whole error output is compared, so a second line or a usage text after the message
        // would fail.
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CommandLineAnalysisTest, AGameWithANulByteIsReportedAndTheOthersAnnotated) {
    // The explicit length keeps the string from ending at the NUL byte in the middle of the second
    // game.
    Write("nul.pgn", std::string("[Event \"A\"]\n\n1. e4 e5 *\n\n[Event \"B\"]\n\n1. d4 \0 d5 *\n\n"
                                 "[Event \"C\"]\n\n1. c4 *\n",
                                 70));
    const RunResult run = Run("annotate nul.pgn --depth 1 --output out.pgn");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("nul.pgn:5: game 2: holds NUL bytes"), std::string::npos) << run.err;
    const PgnFile output = ReadPgn(ReadText(Path("out.pgn")));
    ASSERT_EQ(output.error, "");
    ASSERT_EQ(output.games.size(), 3u);
    EXPECT_EQ(TagValue(output.games[0], "Annotator"), "Tolvar 1.0.4");
    // The game with the NUL byte gets no Annotator tag, as it was passed through and not
    // annotated.
    EXPECT_EQ(TagValue(output.games[1], "Annotator"), "");
    EXPECT_EQ(output.games[1].moves.size(), 2u);
    EXPECT_EQ(TagValue(output.games[2], "Annotator"), "Tolvar 1.0.4");
}

// The output may name the input: the file is replaced once the run ends, and the games
// left out of the run stay in it as they were.
TEST_F(CommandLineAnalysisTest, AnOutputNamingTheInputReplacesItWholeAtTheEnd) {
    Write("games.pgn", Games);
    // The broken second game lies outside the chosen range, so it is not judged and the run can
    // succeed.
    const RunResult run = Run("annotate games.pgn --depth 2 --games 3 --output games.pgn");
    EXPECT_EQ(run.status, 0) << run.err;
    const PgnFile input  = ReadPgn(Games);
    const PgnFile output = ReadPgn(ReadText(Path("games.pgn")));
    ASSERT_EQ(output.games.size(), 3u);
    // Raw text is compared, so even a change of spacing in the games not chosen would show.
    EXPECT_EQ(output.games[0].text, input.games[0].text);
    EXPECT_EQ(output.games[1].text, input.games[1].text);
    EXPECT_EQ(TagValue(output.games[2], "Annotator"), "Tolvar 1.0.4");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
        files.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    // Beside the result, just the two files Run itself writes are left: no temporary or backup
    // file remains.
    EXPECT_EQ(files, (std::vector<std::string>{"games.pgn", "stderr.txt", "stdout.txt"}));

    // A failing run leaves the input as it was.
    Write("games.pgn", Games);
    // A file the program refuses, named as input and output at once: a program that opened its
    // output early would already have emptied it.
    Write("binary.pgn", std::string(100, '\0'));
    EXPECT_EQ(Run("annotate binary.pgn --output binary.pgn").status, 1);
    EXPECT_EQ(ReadText(Path("binary.pgn")), std::string(100, '\0'));
}

// The game's own marks and comments stay; ours are replaced, not added to.
TEST_F(CommandLineAnalysisTest, AnnotatingAnAnnotatedFileGivesTheSameFile) {
    Write("games.pgn", "[Event \"Own marks\"]\n[White \"Wanda\"]\n[Black \"Boris\"]\n[SetUp \"1\"]\n"
                       "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 12\"]\n\n"
                       "12. e4 e6 13. d4!? {my idea} Qg5 14. Bxg5 f6 (14... Ne7 15. Bxe7) 15. Be3 *\n\n"
                       "[Event \"One move\"]\n\n1. e4 *\n");
    // Both runs need the same depth, since different evaluations would change the text for reasons
    // unrelated to the second pass.
    ASSERT_EQ(Run("annotate games.pgn --depth 3 --output once.pgn").status, 0);
    ASSERT_EQ(Run("annotate once.pgn --depth 3 --output twice.pgn").status, 0);
    const std::string once = ReadText(Path("once.pgn"));
    // Equal byte for byte: marks, variations or summaries added a second time would make the
    // second file longer.
    EXPECT_EQ(ReadText(Path("twice.pgn")), once);

    const PgnFile output = ReadPgn(once);
    ASSERT_EQ(output.games.size(), 2u);
    const PgnGame& game = output.games[0];
    // Code 5 is "!?", the player's own mark, which has to survive in full and without company.
    EXPECT_EQ(game.moves[2].nags, std::vector<int>{5});   // 13. d4!? as the game had it
    EXPECT_NE(std::find(game.moves[2].notes.begin(), game.moves[2].notes.end(), "{my idea}"),
              game.moves[2].notes.end());
    EXPECT_EQ(game.moves[3].nags, std::vector<int>{4});   // 13... Qg5?? ours
    EXPECT_NE(game.moves[3].notes[0].find("] blunder}"), std::string::npos) << game.moves[3].notes[0];
    // Index 5 is 14... f6, where the game's own variation hangs. The notes are copied because
    // joining the wrapped lines changes them.
    std::vector<std::string> notes = game.moves[5].notes;   // wrapped at their blanks
    for (std::string& note : notes)
        std::replace(note.begin(), note.end(), '\n', ' ');
    EXPECT_NE(std::find(notes.begin(), notes.end(), "(14... Ne7 15. Bxe7)"), notes.end());
    // A side without a move has no average loss.
    EXPECT_NE(once.find("Black: no moves judged."), std::string::npos) << once;

    // Games carrying our summary are copied as they stand when asked to.
    Write("more.pgn", once + "[Event \"New\"]\n\n1. d4 d5 *\n");
    const RunResult run = Run("annotate more.pgn --depth 3 --skip-annotated");
    EXPECT_EQ(run.status, 0) << run.err;
    // The copied part is compared as raw text: reformatting by the skipping run would show here
    // even if the moves were the same.
    EXPECT_EQ(run.out.substr(0, once.size()), once);
    EXPECT_EQ(ReadPgn(run.out).games.size(), 3u);
    EXPECT_EQ(TagValue(ReadPgn(run.out).games[2], "Annotator"), "Tolvar 1.0.4");
}

TEST_F(CommandLineAnalysisTest, StandardInputOptionFormsAndGameRanges) {
    Write("games.pgn", Games);
    // The dash stands for standard input, which Run connects to the file. The options use the form
    // with an equals sign, unlike the other tests.
    const RunResult run = Run("annotate - --depth=1 --games=2-3", "games.pgn");
    EXPECT_EQ(run.status, 1);   // game 2 is the broken one
    const PgnFile output = ReadPgn(run.out);
    // Written to standard output, the result holds just the games of the range; the broken one
    // among them is still passed on.
    ASSERT_EQ(output.games.size(), 2u);
    EXPECT_EQ(TagValue(output.games[0], "Event"), "Broken");
    EXPECT_EQ(TagValue(output.games[1], "Event"), "Third");
    // Line and game numbers count from the start of the input, not of the range: the first game
    // chosen is still game 2.
    EXPECT_NE(run.err.find("standard input:13: game 2: illegal move 'Ke3'"), std::string::npos)
        << run.err;

    // A range without an end runs to the last game, which is the third of three.
    EXPECT_EQ(ReadPgn(Run("annotate games.pgn --depth 1 --games 3-").out).games.size(), 1u);
    // A range that runs backwards is a usage error with status 2, not an empty choice.
    const RunResult bad = Run("annotate games.pgn --games 3-2");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--games needs game numbers"), std::string::npos);
}

TEST_F(CommandLineAnalysisTest, HelpIsPrintedWithoutStartingTheEngine) {
    for (const char* arguments : {"--help", "annotate --help", "epd --help"}) {
        SCOPED_TRACE(arguments);
        const RunResult run = Run(arguments);
        EXPECT_EQ(run.status, 0);
        // Help that was asked for is a result, so it goes to standard output with status 0, where
        // a usage error writes to the error stream with status 2.
        EXPECT_EQ(run.out.rfind("usage: tolvar ", 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
        EXPECT_EQ(entry.path().extension(), ".txt") << entry.path();   // no log file
}

// Ctrl-C: the game being annotated is finished and written, then the run ends.
TEST_F(CommandLineAnalysisTest, AnInterruptEndsTheRunAfterTheCurrentGame) {
    std::string many;
    // Enough games that the interrupt falls in the middle of the run. If the program finished
    // before it, there would be nothing to stop, and the checks below would fail.
    for (int i = 0; i < 12; ++i)
        many += "[Event \"E\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n\n";
    Write("many.pgn", many);
    // The shell starts the program in the background to learn its process id, and wait then yields
    // its exit status. A shell without job control starts background commands with the interrupt
    // ignored, so the program has to install a handler of its own. The two seconds leave time for
    // at least one game to be completed.
    const std::string command = "cd '" + directory_ + "' && { '" + TOLVAR_BINARY +
                                "' annotate many.pgn --movetime 150 --output out.pgn "
                                "2>stderr.txt & pid=$!; sleep 2; kill -INT $pid; wait $pid; "
                                "echo $? >status.txt; }";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // 130 is 128 + 2, the shell convention for an end by an interrupt, here returned by a program
    // that still wrote its output.
    EXPECT_EQ(ReadText(Path("status.txt")), "130\n");
    const std::string err = ReadText(Path("stderr.txt"));
    std::smatch       stopped;
    // The message gives the last game done and the range with which the user can go on; the first
    // number is checked against the output.
    ASSERT_TRUE(std::regex_search(err, stopped, std::regex(R"(stopped after game (\d+); --games (\d+)- goes on)")))
        << err;
    const PgnFile output = ReadPgn(ReadText(Path("out.pgn")));
    ASSERT_EQ(output.error, "");
    // The file must hold just the games reported as done, without a half-annotated one at the end.
    EXPECT_EQ(output.games.size(), std::size_t(std::stoi(stopped[1].str())));
    EXPECT_LT(output.games.size(), 12u);
    for (const PgnGame& game : output.games)
        EXPECT_EQ(TagValue(game, "Annotator"), "Tolvar 1.0.4");
}

TEST(EvaluationPlotTest, AnyTagBytesGiveAValidDocument) {
    struct Case {
        std::string raw, utf8;
    };
    // Text that is UTF-8 already stays as it is; otherwise each byte is taken as one Windows-1252
    // character. F6 becomes C3 B6, 80 becomes the euro sign E2 82 AC, and a lone C3 becomes C3 83.
    const Case cases[] = {
        {"J\xf6rg M\xfcller", "J\xc3\xb6rg M\xc3\xbcller"},   // Latin-1
        {"\x80 \x96", "\xe2\x82\xac \xe2\x80\x93"},            // Windows-1252's own
        {"Zo\xc3\xa9", "Zo\xc3\xa9"},                          // UTF-8 kept
        {"\xc3", "\xc3\x83"},                                  // a cut sequence
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                      // an overlong form
        {"\xed\xa0\xbf", "\xc3\xad\xc2\xa0\xc2\xbf"},          // a surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsUtf8(c.raw), c.utf8) << c.raw;
    // A text of exactly the limit is not cut.
    EXPECT_EQ(Shortened("Anand", 5), "Anand");
    // The limit counts characters, not bytes, and the ellipsis must fit within it; no blank is
    // left before the ellipsis.
    EXPECT_EQ(Shortened("J\xc3\xb6rg M\xc3\xbcller", 6), "J\xc3\xb6rg\xe2\x80\xa6");

    // The title mixes Latin-1 bytes, the characters XML reserves and a control character. The
    // points carry a score, a mark and a label, with mates for both sides.
    const std::string svg =
        WriteEvaluationPlot("\xe9t\xe9 <&> \x01", {{30, 6, "1. e4"}, {-MateScore + 3, 4, "1... f6"},
                                                  {MateScore - 2, 0, "2. Qh5+"}},
                            1, false);
    std::string why;
    EXPECT_TRUE(IsWellFormedXml(svg, why)) << why;
    EXPECT_TRUE(IsUtf8(svg));
    // The reserved characters appear as entities and the control character is dropped, since XML
    // 1.0 does not allow it even in escaped form.
    EXPECT_NE(svg.find("<title>\xc3\xa9t\xc3\xa9 &lt;&amp;&gt; </title>"), std::string::npos);
    EXPECT_NE(svg.find("class=\"inaccuracy\""), std::string::npos);
    EXPECT_NE(svg.find("class=\"blunder\""), std::string::npos);
    // Mates are shown as mates, with their length, each side's run labelled once.
    EXPECT_NE(svg.find(">#-2</text>"), std::string::npos) << svg;
    // MateScore - 2 is two plies, (2 + 1) / 2 = 1 move; the label above comes from three plies
    // against the side, (3 + 1) / 2 = 2.
    EXPECT_NE(svg.find(">#1</text>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("class=\"white-area\""), std::string::npos);
    EXPECT_NE(svg.find("class=\"black-area\""), std::string::npos);

    // In a long game, a run of mates broken for one ply gets one label, not two on top of
    // each other; a run on the other edge gets its own.
    std::vector<PlotPoint> points(120, PlotPoint{20, 0, "move"});
    // Points 100 and 102 are mates for one side with an ordinary score between them, so they
    // should share a label. Point 110 is a mate for the other side and gets the second one.
    points[100].score = MateScore - 11;
    points[101].score = 1400;
    points[102].score = MateScore - 11;
    points[110].score = 3 - MateScore;
    const std::string  long_game = WriteEvaluationPlot("Long", points, 1, false);
    int                labels    = 0;
    // The step past each match keeps find from returning the same place for ever.
    for (std::size_t at = 0; (at = long_game.find("class=\"mate-label\"", at)) != std::string::npos; ++at)
        ++labels;
    EXPECT_EQ(labels, 2);
}

TEST_F(CommandLineAnalysisTest, PlotsOfLatinOneGamesAreValidAndFitTheirNames) {
    // The file is written in Latin-1. The literal is split after \xdf and \xe4 because the letters
    // that follow, e and c, would be read as further hex digits.
    Write("latin.pgn", "[White \"J\xf6rg M\xfcller-Wei\xdf" "enb\xe4" "ck von Hohenzollern-Sigmaringen\"]\n"
                       "[Black \"Zo\xe9\"]\n\n1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n");
    ASSERT_EQ(Run("annotate latin.pgn --depth 3 --plot plots").status, 0);
    const std::string svg = ReadText(Path("plots/game-001.svg"));
    std::string       why;
    EXPECT_TRUE(IsWellFormedXml(svg, why)) << why;
    EXPECT_TRUE(IsUtf8(svg));
    // White's name is cut to 32 characters with the ellipsis included, counted as characters
    // although several take two bytes in UTF-8. Black's short name stays whole.
    EXPECT_NE(svg.find("<title>J\xc3\xb6rg M\xc3\xbcller-Wei\xc3\x9f" "enb\xc3\xa4" "ck von "
                       "Hohe\xe2\x80\xa6 - Zo\xc3\xa9, 1-0</title>"),
              std::string::npos)
        << svg.substr(0, 600);
    // The game ends in 4. Qxf7#, and the plot has to mark that mate.
    EXPECT_NE(svg.find("class=\"mate\""), std::string::npos);
}

}   // namespace
