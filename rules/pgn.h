// Game files in PGN: reading the games of a file as people and programs write them, and
// writing a game back with the engine's annotations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "rules/move_gen.h"
#include "rules/position.h"

struct PgnTag {
    std::string name;
    std::string value;
    int         line = 0;   // where it stands in the file; 0 for a tag set afterwards
};

// One move of a game's main line and what follows it up to the next one.
struct PgnMove {
    Move             move;   // the legal move, with its check and en passant bits
    std::string      text;   // as written, without move number and annotations
    std::vector<int> nags;   // $n and the symbols !, ?, !!, ??, !?, ?! as their numbers
    // Comments and variations as they stand in the file, in order: "{comment}",
    // ";comment" (to the line end) and "(variation)".
    std::vector<std::string> notes;
    int                      line;
};

struct PgnGame {
    std::vector<PgnTag>      tags;
    std::vector<std::string> intro;   // comments before the first move, as notes are
    Position                 start;   // the initial position or the FEN tag's
    std::vector<PgnMove>     moves;
    std::string              result;     // "1-0", "0-1", "1/2-1/2", "*"; empty when none was given
    std::string              text;       // the game as it stands in the file (line ends as LF)
    int                      line = 0;   // where the game begins
    // Empty when the game was read; otherwise what is wrong and the line where it is.
    std::string error;
    int         error_line = 0;
    std::string error_move;   // the move the error is about, as written; empty for others
};

struct PgnFile {
    std::vector<PgnGame> games;
    // Empty when the file holds PGN; otherwise why it does not ("empty file", ...).
    std::string error;
};

// Reads every game of a file's contents. A game with a fault keeps its text and gets its
// error; the games after it are read on.
PgnFile ReadPgn(const std::string& contents);
// The games of a text already normalised, its first line numbered `first_line`; with
// `pgn_like`, whether it holds any tag pair, move number or result.
std::vector<PgnGame> ReadPgnGames(const std::string& text, int first_line, bool* pgn_like);

// A game file read one game's text at a time, so that a file of any size takes the memory
// of its largest game only. The split falls where ReadPgn would begin the next game: at a
// line opening with a tag pair after move text.
struct PgnStream {
    std::FILE*  file       = nullptr;
    std::size_t game_limit = std::size_t(4) << 20;   // bytes of a game kept
    int         lines      = 0;                      // read so far
    bool        ended      = false;
    bool        failed     = false;   // a read error ended it
    bool        binary     = false;   // a NUL byte before any tag pair: no game file at all
    // The reading's own state.
    char          buffer[1 << 16];
    std::size_t   at = 0, filled = 0;
    std::uint64_t bytes       = 0;
    bool          skip_lf     = false;
    bool          too_long    = false;
    bool          line_closed = false;   // the last line read had its line end
    bool          has_pending = false;
    std::string   pending;
};
struct PgnGameText {
    std::string text;   // its lines, each ending in LF, blank lines before it dropped
    int         line      = 0;       // where it begins in the file
    bool        too_large = false;   // longer than the limit: `text` holds its start only
};
// The next game's text; false when the stream holds no more.
bool ReadPgnGameText(PgnStream& stream, PgnGameText& game);

// A move as PGN writes it, for the position it is played in: SAN with or without check
// marks, "0-0" for castling, "e8Q" and "e8=Q", a trailing "e.p.", annotation symbols.
enum PgnMoveReading : int { PGN_MOVE_UNREADABLE = 0, PGN_MOVE_ILLEGAL = 1, PGN_MOVE_READ = 2 };
int ReadPgnMove(const std::string& text, const Position& position, Move* move);

// The value of a tag, or `fallback` when the game has none.
std::string TagValue(const PgnGame& game, const std::string& name,
                     const std::string& fallback = "");
void        SetTag(PgnGame& game, const std::string& name, const std::string& value);

// Writes a game in export form: its tags, a blank line, the move text wrapped at 79
// columns with the result at its end, and a blank line. `extra[i]` holds items written
// right after the annotations of move i, as notes are ("{...}" or "(...)"), and `closing`
// the texts of comments written before the result; both may be empty.
std::string WritePgnGame(const PgnGame& game, const std::vector<std::vector<std::string>>& extra,
                         const std::vector<std::string>& closing);

// The SAN text of a line of moves from a position, with move numbers, as a variation's
// contents ("12. Nf3 e5 13. d4"); the first move may carry one comment after it.
std::string WriteMoveLine(const Position& start, const Move* moves, int count,
                          const std::string& first_comment);
