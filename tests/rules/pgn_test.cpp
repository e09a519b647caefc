/*
 * Feeds PGN text to the reader and compares moves, comments, errors and line numbers with what is
 * expected. One table of cases serves two tests: the first reads each text whole, and the second
 * puts it in a temporary file, takes it out game by game and requires the same games. Further
 * tests cover streams without games, a size limit, the place of comments and variations, and input
 * that is no PGN. The writer is tested by a round trip: its output is read again and compared.
 * Main lines are compared as SAN, obtained by replaying the stored moves.
 */
#include "rules/pgn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rules/make_move.h"
#include "rules/notation.h"
#include "support/test_positions.h"

namespace {

// The SAN of a game's main line, blank-separated.
std::string MainLine(const PgnGame& game) {
    // SAN depends on the position before the move, for captures, checks and ambiguity, so each
    // move is turned into text first and made afterwards. MakeMove gets the address of a copy,
    // which leaves the game's own move untouched. A move it refuses ends the line with a marker
    // that matches no expected text.
    std::string line;
    Position    position = game.start;
    for (const PgnMove& played : game.moves) {
        char san[SanBufferLength];
        MoveToSan(san, position, played.move);
        if (!line.empty()) line += ' ';
        line += san;
        Move       move = played.move;
        UndoRecord undo;
        if (!MakeMove(position, undo, &move, 1)) return line + " <unplayable>";
    }
    return line;
}

struct ReaderCase {
    const char* name;
    std::string text;
    // Checked before indexing with game, which has to be smaller than this.
    std::size_t games;   // in the file
    std::size_t game;    // the one checked
    const char* moves;   // its main line as SAN
    const char* error;   // part of its error, "" when it must read cleanly
    // Counted from 1 over the whole text, and compared just when error is not empty; clean cases
    // carry 0.
    int         error_line;
};

// Built on the first call and then shared by reference between the whole-text test and the stream
// test, so a new case is run through both.
const std::vector<ReaderCase>& ReaderCases() {
    static const std::vector<ReaderCase> cases = {
        {"tags, brace and line comments",
         "[Event \"E\"]\n[White \"A \\\"Q\\\" B\"]\n\n{intro} 1. e4 {c} e5 ; to the end\n2. Nf3 "
         "1-0\n",
         1, 0, "e4 e5 Nf3", "", 0},
        {"annotations", "1. e4! $1 e5?! 2. Nf3 !? Nc6 $14 *", 1, 0, "e4 e5 Nf3 Nc6", "", 0},
        {"nested variations",
         "1. e4 (1. d4 d5 (1... Nf6 2. c4 {a (b}) 2. c4) e5 (1... c5) 2. Nf3 *", 1, 0, "e4 e5 Nf3",
         "", 0},
        {"move numbers with dots and glued", "1.e4 1...e5 2. Nf3 2... Nc6 3 Bb5 *", 1, 0,
         "e4 e5 Nf3 Nc6 Bb5", "", 0},
        {"escape lines", "%a program's line\n[Event \"E\"]\n% another\n1. d4 *", 1, 0, "d4", "", 0},
        {"set-up position",
         "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1... Kd7 2. e4 *", 1, 0,
         "Kd7 e4", "", 0},
        {"checks, e.p. and its glued form",
         "[FEN \"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2\"]\n\n2. exd6 e.p. Kd7 3. Kd2 Kxd6 *\n"
         "[FEN \"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2\"]\n\n2. exd6e.p. *",
         2, 1, "exd6", "", 0},
        {"castling with letters and zeros", "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 O-O *",
         1, 0, "e4 e5 Nf3 Nc6 Bc4 Bc5 O-O Nf6 d3 O-O", "", 0},
        {"promotions with and without =",
         "[FEN \"8/4P3/8/8/8/8/k6p/4K3 w - - 0 1\"]\n\n1. e8Q h1=Q+ 2. Kd2 *", 1, 0,
         "e8=Q h1=Q+ Kd2", "", 0},
        {"CRLF and a byte-order mark", "\xEF\xBB\xBF[Event \"E\"]\r\n\r\n1. e4 e5\r\n2. Nf3 *\r\n",
         1, 0, "e4 e5 Nf3", "", 0},
        {"many games, one without a result",
         "[Event \"1\"]\n\n1. e4 *\n\n[Event \"2\"]\n\n1. d4 d5\n\n[Event \"3\"]\n\n1. c4 *", 3, 1,
         "d4 d5", "", 0},
        {"a line comment that opens like a variation", "1. e4 ;(1. d4\ne5 *", 1, 0, "e4 e5", "", 0},
        {"quotes left unescaped in a tag", "[White \"\"Mirage\"\"]\n[Black \"B\"]\n\n1. e4 *", 1, 0,
         "e4", "", 0},
        {"a closing bracket inside a tag value", "[White \"a ] b\"]\n\n1. e4 *", 1, 0, "e4", "", 0},
        {"check and mate marks", "1. f3 e5 2. g4 Qh4# 0-1", 1, 0, "f3 e5 g4 Qh4#", "", 0},
        // Faults: the game keeps its text and the next one is read on.
        {"unclosed comment", "[Event \"1\"]\n\n1. e4 {never closed\ne5\n\n[Event \"2\"]\n\n1. d4 *",
         2, 0, "e4", "unclosed comment", 3},
        {"game after an unclosed comment",
         "[Event \"1\"]\n\n1. e4 {never closed\ne5\n\n[Event \"2\"]\n\n1. d4 *", 2, 1, "d4", "", 0},
        {"unclosed variation", "1. e4 e5\n2. Nf3 (2. Nc3 Nf6 *", 1, 0, "e4 e5 Nf3",
         "unclosed variation", 2},
        {"unmatched parenthesis", "1. e4 ) e5 *", 1, 0, "e4", "unmatched ')'", 1},
        {"variation before any move", "(1. d4) 1. e4 *", 1, 0, "",
         "variation before the first move", 1},
        {"bad tag", "[Event \"E]\n[Site \"S\"]\n\n1. e4 *\n\n[Event \"2\"]\n\n1. d4 *", 2, 0, "",
         "bad tag pair", 1},
        {"bad FEN tag", "[FEN \"8/8/8/8 w - - 0 1\"]\n\n1. e4 *", 1, 0, "", "bad FEN tag", 1},
        {"SetUp without FEN", "[SetUp \"1\"]\n\n1. e4 *", 1, 0, "e4", "SetUp tag without a FEN tag",
         1},
        {"illegal move", "[Event \"E\"]\n\n1. e4 e5\n2. Ke3 Nc6 *", 1, 0, "e4 e5",
         "illegal move 'Ke3'", 4},
        {"ambiguous move", "[FEN \"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1\"]\n\n1. Nd2 *", 1, 0, "",
         "illegal move 'Nd2'", 3},
        {"unreadable move", "1. e4 Zz9 2. Nf3 *", 1, 0, "e4", "unreadable move 'Zz9'", 1},
        {"move after the result",
         "[Event \"E\"]\n\n1. e4 e5 1-0 2. Nf3\n\n[Event \"2\"]\n\n1. d4 *", 2, 0, "e4 e5",
         "'2.' after the result", 3},
        {"game after a move after the result",
         "[Event \"E\"]\n\n1. e4 e5 1-0 2. Nf3\n\n[Event \"2\"]\n\n1. d4 *", 2, 1, "d4", "", 0},
        {"comments around the tags",
         "{before} [Event \"1\"]\n{between}\n[Site \"S\"]\n\n1. e4 * {after}\n{and more}\n"
         "[Event \"2\"] 1. d4 *", 2, 1, "d4", "", 0},
        {"a comment holding a line that opens with a bracket",
         "[Event \"1\"]\n\n1. e4 {see\n[1] the notes} e5 *\n\n[Event \"2\"]\n\n1. d4 *", 2, 0,
         "e4 e5", "", 0},
    };
    return cases;
}

TEST(PgnReaderTest, ReadsWhatPeopleAndProgramsWriteAndNamesEachFault) {
    PrepareEngineTables();
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        const PgnFile file = ReadPgn(c.text);
        // Faults inside a game belong to that game; the error of the file stays empty even for the
        // faulty cases.
        EXPECT_EQ(file.error, "");
        ASSERT_EQ(file.games.size(), c.games);
        const PgnGame& game = file.games[c.game];
        EXPECT_EQ(MainLine(game), c.moves);
        if (*c.error) {
            // A substring search, so the message may say more than the table lists.
            EXPECT_NE(game.error.find(c.error), std::string::npos) << game.error;
            EXPECT_EQ(game.error_line, c.error_line);
            EXPECT_FALSE(game.text.empty());
        } else {
            EXPECT_EQ(game.error, "");
        }
    }
}

// Read one game at a time from a file, every case gives the games the whole file gives.
TEST(PgnReaderTest, AStreamReadsTheGamesTheWholeFileHolds) {
    PrepareEngineTables();
    for (const ReaderCase& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), file);
        // Going from writing to reading on one C stream needs a repositioning call, and reading
        // has to begin at the first byte.
        std::rewind(file);
        auto stream  = std::make_unique<PgnStream>();
        stream->file = file;
        std::vector<PgnGame> streamed;
        PgnGameText          chunk;
        while (ReadPgnGameText(*stream, chunk)) {
            EXPECT_FALSE(chunk.too_large);
            // The chunk's starting line is passed on so that line numbers count from the top of
            // the file. Without it the second game's line and error_line would differ from those
            // of the whole-file read compared below.
            for (PgnGame& game : ReadPgnGames(chunk.text, chunk.line, nullptr))
                streamed.push_back(std::move(game));
        }
        // The test opened the file and closes it, after the last read through the stream.
        std::fclose(file);
        const PgnFile whole = ReadPgn(c.text);
        // Stops the test on a mismatch, as the loop below indexes both lists with the same number.
        ASSERT_EQ(streamed.size(), whole.games.size());
        for (std::size_t g = 0; g < streamed.size(); ++g) {
            EXPECT_EQ(streamed[g].text, whole.games[g].text) << g;
            EXPECT_EQ(streamed[g].line, whole.games[g].line) << g;
            EXPECT_EQ(streamed[g].error, whole.games[g].error) << g;
            EXPECT_EQ(streamed[g].error_line, whole.games[g].error_line) << g;
            EXPECT_EQ(MainLine(streamed[g]), MainLine(whole.games[g])) << g;
        }
    }
}

// Files that hold no game: nothing read, and nothing read past the buffer's end.
TEST(PgnReaderTest, AStreamOfNoGamesEndsAtOnce) {
    // An empty file, a lone byte-order mark, blank space, and a mark followed by a newline. The
    // first call already has to return false, and such input must not be classed as binary.
    for (const std::string text : {"", "\xEF\xBB\xBF", "\n\r\n \t\n", "\xEF\xBB\xBF\n"}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        auto stream  = std::make_unique<PgnStream>();
        stream->file = file;
        PgnGameText chunk;
        EXPECT_FALSE(ReadPgnGameText(*stream, chunk)) << text;
        EXPECT_FALSE(stream->binary);
        std::fclose(file);
    }
}

TEST(PgnReaderTest, AStreamHoldsAGameUpToItsLimit) {
    std::string text = "[Event \"long\"]\n\n1. e4 {" + std::string(5000, 'x') + "} e5 *\n\n" +
                       "[Event \"short\"]\n\n1. d4 *\n";
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    auto stream        = std::make_unique<PgnStream>();
    stream->file       = file;
    // The first game holds a comment of 5000 characters and so exceeds this limit, while the
    // second fits easily.
    stream->game_limit = 1000;
    PgnGameText chunk;
    ASSERT_TRUE(ReadPgnGameText(*stream, chunk));
    // An oversized game still makes the call return true, with the flag set and the text no longer
    // than the limit. The remainder has to be skipped, or the next call would deliver the rest of
    // the comment instead of the second game.
    EXPECT_TRUE(chunk.too_large);
    EXPECT_LE(chunk.text.size(), 1000u);
    ASSERT_TRUE(ReadPgnGameText(*stream, chunk));
    EXPECT_FALSE(chunk.too_large);
    EXPECT_EQ(chunk.line, 5);
    EXPECT_EQ(chunk.text, "[Event \"short\"]\n\n1. d4 *\n");
    EXPECT_FALSE(ReadPgnGameText(*stream, chunk));
    std::fclose(file);
}

TEST(PgnReaderTest, KeepsTagsCommentsAnnotationsAndVariationsWhereTheyStand) {
    PrepareEngineTables();
    const PgnFile file =
        ReadPgn("[Event \"Club \\\"A\\\"\"]\n[Result \"1-0\"]\n\n{before} 1. e4 $1 {after e4} "
                "(1. d4 {x} d5) e5?! 2. Nf3 ; rest\n1-0\n");
    ASSERT_EQ(file.games.size(), 1u);
    const PgnGame& game = file.games[0];
    ASSERT_EQ(game.tags.size(), 2u);
    // Tag values are stored with their escapes resolved, whereas comments and variations below
    // keep their delimiters.
    EXPECT_EQ(game.tags[0].value, "Club \"A\"");
    EXPECT_EQ(game.tags[1].line, 2);
    EXPECT_EQ(game.result, "1-0");
    ASSERT_EQ(game.intro.size(), 1u);
    EXPECT_EQ(game.intro[0], "{before}");
    ASSERT_EQ(game.moves.size(), 3u);
    EXPECT_EQ(game.moves[0].nags, std::vector<int>{1});
    // Notes hang on the move they follow, in the order of the text. The variation is kept as one
    // raw string, including the comment nested in it.
    EXPECT_EQ(game.moves[0].notes, (std::vector<std::string>{"{after e4}", "(1. d4 {x} d5)"}));
    // The suffix "?!" is stored as its standard numeric glyph 6, in the same list that takes "$1".
    EXPECT_EQ(game.moves[1].nags, std::vector<int>{6});
    EXPECT_EQ(game.moves[2].notes, std::vector<std::string>{"; rest"});
    EXPECT_EQ(game.moves[2].line, 4);
}

TEST(PgnReaderTest, TellsAnEmptyFileAndOneThatIsNotPgn) {
    PrepareEngineTables();
    EXPECT_EQ(ReadPgn("").error, "empty file");
    EXPECT_EQ(ReadPgn(" \r\n\n\t").error, "empty file");
    EXPECT_NE(ReadPgn("hello world, this is no game\n").error.find("not a PGN file"),
              std::string::npos);
    // The explicit length of 7 keeps the zero bytes; built from the pointer alone, the string
    // would end at the first of them.
    EXPECT_NE(ReadPgn(std::string("\x89PNG\0\0\0", 7)).error.find("not a PGN file"),
              std::string::npos);
}

TEST(PgnWriterTest, WritesGamesBackThatReadTheSame) {
    PrepareEngineTables();
    const std::string text = "[Event \"E\"]\n[Black \"B \\\\ C\"]\n\n{intro} 1. e4 {a comment that "
                             "is long enough to need a wrap "
                             "somewhere in the middle of it} (1. d4 d5 2. c4 ; to the line end\n) "
                             "e5 $2 2. Nf3 Nc6 3. 0-0?? *\n";
    const PgnFile     original = ReadPgn(text);
    ASSERT_EQ(original.games.size(), 1u);
    // Castling is illegal there: the file is rejected on that move, and written anew only
    // once it is mended.
    EXPECT_NE(original.games[0].error.find("illegal move '0-0?"
                                           "?'"),
              std::string::npos);
    std::string mended = text;
    mended.replace(mended.find("3. 0-0"), 6, "3. Bb5");
    const PgnFile read = ReadPgn(mended);
    ASSERT_EQ(read.games.size(), 1u);
    ASSERT_EQ(read.games[0].error, "");

    // One list of additional notes for each move; index 1 is Black's e5. The last argument holds
    // notes for the end of the game, which come back as a comment on the final move.
    std::vector<std::vector<std::string>> extra(read.games[0].moves.size());
    extra[1].push_back("{[%eval -0.25]}");
    const std::string written = WritePgnGame(read.games[0], extra, {"the end"});
    // Walks the output line by line, accepting a last line without a newline. The length excludes
    // the newline and may reach 79, which the long comment can meet just by being wrapped.
    for (std::size_t at = 0, end; at < written.size(); at = end + 1) {
        end = written.find('\n', at);
        if (end == std::string::npos) end = written.size();
        EXPECT_LE(end - at, 79u) << written.substr(at, end - at);
    }
    const PgnFile again = ReadPgn(written);
    ASSERT_EQ(again.games.size(), 1u);
    const PgnGame& game = again.games[0];
    ASSERT_EQ(game.error, "");
    EXPECT_EQ(MainLine(game), "e4 e5 Nf3 Nc6 Bb5");
    EXPECT_EQ(TagValue(game, "Black"), "B \\ C");
    EXPECT_EQ(game.intro, std::vector<std::string>{"{intro}"});
    EXPECT_EQ(game.moves[1].nags, std::vector<int>{2});
    EXPECT_EQ(game.moves[4].nags, std::vector<int>{4});
    ASSERT_EQ(game.moves[1].notes.size(), 1u);
    // The added note comes back as the sole note of e5, which had none of its own.
    EXPECT_EQ(game.moves[1].notes[0], "{[%eval -0.25]}");
    ASSERT_EQ(game.moves[0].notes.size(), 2u);
    EXPECT_EQ(game.moves[0].notes[1].front(), '(');
    // The newline has to survive inside the variation. If wrapping turned it into a blank, the
    // line comment would swallow the closing parenthesis and the moves after it.
    EXPECT_NE(game.moves[0].notes[1].find("; to the line end\n"), std::string::npos);
    EXPECT_EQ(game.moves[4].notes, std::vector<std::string>{"{the end}"});
    EXPECT_EQ(game.result, "*");

    // A comment to the line end that opens like a variation stays a comment.
    const PgnFile lookalike = ReadPgn("1. e4 ;(1. d4 \"]N 0[FE6k6) e5\ne5 *");
    ASSERT_EQ(lookalike.games.size(), 1u);
    // An empty list of additional notes is accepted even though the game has two moves.
    const PgnFile lookalike_again = ReadPgn(WritePgnGame(lookalike.games[0], {}, {}));
    ASSERT_EQ(lookalike_again.games.size(), 1u);
    EXPECT_EQ(lookalike_again.games[0].error, "");
    EXPECT_EQ(MainLine(lookalike_again.games[0]), "e4 e5");
}

}   // namespace
