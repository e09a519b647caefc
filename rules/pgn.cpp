#include "rules/pgn.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "rules/text_file.h"

namespace {

enum TokenKind : int {
    TOKEN_TAG,
    TOKEN_BAD_TAG,
    TOKEN_COMMENT,
    TOKEN_UNCLOSED_COMMENT,
    TOKEN_OPEN,
    TOKEN_CLOSE,
    TOKEN_NAG,
    TOKEN_MOVE_NUMBER,
    TOKEN_RESULT,
    TOKEN_WORD,
};

struct Token {
    TokenKind   kind;
    std::size_t begin;
    std::size_t end;
    int         line;
    std::string text;    // the word, the comment's contents, the tag's name
    std::string value;   // the tag's value
    int         nag = 0;
};

constexpr int WrapColumn = 79;

// Annotation symbols and the numbers PGN gives them.
struct Glyph {
    const char* text;
    int         nag;
};
constexpr Glyph Glyphs[] = {
    {"!", 1},   {"?", 2},   {"!!", 3},   {"??", 4},   {"!?", 5},  {"?!", 6},  {"=", 10},
    {"+=", 14}, {"=+", 15}, {"+/-", 16}, {"-/+", 17}, {"+-", 18}, {"-+", 19},
};

int GlyphNag(const std::string& text) {
    for (const Glyph& glyph : Glyphs)
        if (text == glyph.text) return glyph.nag;
    return 0;
}

bool IsResult(const std::string& word) {
    return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// A line that opens with a tag pair: where a comment left open must have ended.
bool LineStartsWithTag(const std::string& text, std::size_t at) {
    std::size_t i = at;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i >= text.size() || text[i] != '[') return false;
    ++i;
    const std::size_t name = i;
    while (i < text.size() && (std::isalnum((unsigned char)text[i]) || text[i] == '_'))
        ++i;
    if (i == name) return false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i < text.size() && text[i] == '"';
}

// A tag pair from `at` (the '['), on one line: 1 with name and value, 0 when malformed.
int ReadTag(const std::string& text, std::size_t at, Token& token) {
    std::size_t i      = at + 1;
    auto        blanks = [&]() {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    blanks();
    const std::size_t name = i;
    while (i < text.size() && (std::isalnum((unsigned char)text[i]) || text[i] == '_'))
        ++i;
    token.text = text.substr(name, i - name);
    blanks();
    if (token.text.empty() || i >= text.size() || text[i] != '"') return 0;
    const std::size_t value_at = ++i;
    bool              quoted   = false;
    while (i < text.size() && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
            token.value += text[i + 1];
            i += 2;
            continue;
        }
        if (text[i] == '"') {
            quoted = true;
            ++i;
            break;
        }
        token.value += text[i++];
    }
    blanks();
    if (quoted && i < text.size() && text[i] == ']') {
        token.end = i + 1;
        return 1;
    }
    // Some programs leave quotes inside a value unescaped ([White ""Mirage""]): the value
    // then runs to the first quote on the line that the closing bracket follows.
    const std::size_t line_end = std::min(text.find('\n', value_at), text.size());
    const std::size_t closing  = text.find("\"]", value_at);
    if (closing == std::string::npos || closing >= line_end) return 0;
    token.value = text.substr(value_at, closing - value_at);
    token.end   = closing + 2;
    return 1;
}

bool IsWordEnd(char c) {
    return std::isspace((unsigned char)c) || std::strchr("{}()[];$", c) != nullptr || c == '\0';
}

// Move numbers, "12." or "12...", may be written onto their move: the length of the
// number, or of dots alone, that a word opens with (0 for neither); `numbered` when digits
// were there.
std::size_t MoveNumberPrefix(const std::string& word, bool& numbered) {
    std::size_t digits = 0;
    while (digits < word.size() && std::isdigit((unsigned char)word[digits]))
        ++digits;
    std::size_t dots = digits;
    while (dots < word.size() && word[dots] == '.')
        ++dots;
    numbered = digits > 0;
    const bool prefix = (digits > 0 && (dots > digits || digits == word.size())) || (digits == 0 && dots == word.size());
    return prefix ? dots : 0;
}

// "e.p." or "ep" written after an en passant capture: no move of its own.
bool IsEnPassantMark(const std::string& word) { return word == "e.p." || word == "ep"; }

std::vector<Token> Tokenise(const std::string& text, int first_line) {
    std::vector<Token> tokens;
    std::size_t        i          = 0;
    int                line       = first_line;
    bool               line_start = true;
    auto add = [&](TokenKind kind, std::size_t begin, std::size_t end, int at, std::string body) {
        Token token{kind, begin, end, at, std::move(body), {}, 0};
        tokens.push_back(std::move(token));
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            line_start = true;
            continue;
        }
        if (std::isspace((unsigned char)c)) {
            ++i;
            continue;
        }
        const bool at_line_start = line_start;
        line_start               = false;
        const std::size_t begin  = i;
        if (at_line_start && c == '%') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '[') {
            Token tag{TOKEN_TAG, begin, begin, line, {}, {}, 0};
            if (ReadTag(text, begin, tag)) {
                i = tag.end;
                tokens.push_back(std::move(tag));
            } else {
                while (i < text.size() && text[i] != '\n' && text[i] != ']')
                    ++i;
                if (i < text.size() && text[i] == ']') ++i;
                add(TOKEN_BAD_TAG, begin, i, line, text.substr(begin, i - begin));
            }
        } else if (c == '{') {
            const int   opened = line;
            std::size_t j      = i + 1;
            bool        closed = false;
            while (j < text.size()) {
                if (text[j] == '}') {
                    closed = true;
                    break;
                }
                if (text[j] == '\n') {
                    // A game's tags on a line of their own: the comment was never closed.
                    if (LineStartsWithTag(text, j + 1)) break;
                    ++line;
                }
                ++j;
            }
            add(closed ? TOKEN_COMMENT : TOKEN_UNCLOSED_COMMENT, begin, closed ? j + 1 : j, opened,
                text.substr(i, closed ? j + 1 - i : j - i));
            i = closed ? j + 1 : j;
        } else if (c == ';') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '\n')
                ++j;
            add(TOKEN_COMMENT, begin, j, line, text.substr(i, j - i));
            i = j;
        } else if (c == '(' || c == ')') {
            add(c == '(' ? TOKEN_OPEN : TOKEN_CLOSE, begin, i + 1, line, std::string(1, c));
            ++i;
        } else if (c == '$') {
            std::size_t j   = i + 1;
            int         nag = 0;
            while (j < text.size() && std::isdigit((unsigned char)text[j]) && nag < 1000)
                nag = nag * 10 + (text[j++] - '0');
            while (j < text.size() && !IsWordEnd(text[j]))
                ++j;
            add(TOKEN_NAG, begin, j, line, text.substr(begin, j - begin));
            tokens.back().nag = nag;
            i                 = j;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket: kept as a word, which no move reading accepts.
            add(TOKEN_WORD, begin, i + 1, line, std::string(1, c));
            ++i;
        } else {
            std::size_t j = i;
            while (j < text.size() && !IsWordEnd(text[j]))
                ++j;
            std::string word = text.substr(i, j - i);
            i                = j;
            if (IsResult(word)) {
                add(TOKEN_RESULT, begin, j, line, word);
                continue;
            }
            bool numbered = false;
            if (const std::size_t prefix = MoveNumberPrefix(word, numbered); prefix > 0) {
                if (numbered)
                    add(TOKEN_MOVE_NUMBER, begin, begin + prefix, line, word.substr(0, prefix));
                word = word.substr(prefix);
                if (word.empty()) continue;
            }
            if (IsEnPassantMark(word)) continue;   // belongs to the capture before it
            if (const int nag = GlyphNag(word)) {
                add(TOKEN_NAG, begin, j, line, word);
                tokens.back().nag = nag;
                continue;
            }
            add(TOKEN_WORD, begin, j, line, word);
        }
    }
    return tokens;
}

// Splits a move word into its move and its trailing annotation symbol.
void SplitAnnotation(const std::string& word, std::string& move, int& nag) {
    std::size_t end = word.size();
    while (end > 0 && (word[end - 1] == '!' || word[end - 1] == '?'))
        --end;
    move = word.substr(0, end);
    nag  = end < word.size() ? GlyphNag(word.substr(end)) : 0;
}

bool IsChess960Name(const std::string& name) {
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return lower == "chess960" || lower == "fischerandom" || lower == "fischer random" ||
           lower == "chess 960" || lower == "frc";
}

// Reads one game from `tokens[index]` on and leaves `index` at the next game's first token.
PgnGame ReadGame(const std::string& text, const std::vector<Token>& tokens, std::size_t& index) {
    PgnGame           game;
    const std::size_t first = index;
    game.line               = tokens[first].line;
    SetStartPosition(game.start);
    Position    position        = game.start;
    bool        in_moves        = false;   // the move text has begun
    bool        ended           = false;   // the result was read
    bool        set_up          = false;   // a FEN tag was read
    bool        chess960        = false;   // a Variant tag named Chess960
    std::string fen_text;                  // the FEN tag's value
    int         depth           = 0;       // of the variation being read
    std::size_t variation_begin = 0;
    int         variation_line  = 0;
    auto        fail            = [&](int line, const std::string& message) {
        if (!game.error.empty()) return;
        game.error      = message;
        game.error_line = line;
    };
    auto last_notes = [&]() -> std::vector<std::string>& {
        return game.moves.empty() ? game.intro : game.moves.back().notes;
    };

    for (; index < tokens.size(); ++index) {
        const Token& token  = tokens[index];
        const bool   is_tag = token.kind == TOKEN_TAG || token.kind == TOKEN_BAD_TAG;
        // Tags after any move text begin the next game, with or without a result.
        if (is_tag && (in_moves || ended)) break;
        // Comments before the tags belong to the game that follows them.
        if (!is_tag && token.kind != TOKEN_COMMENT) in_moves = true;
        if (!game.error.empty()) continue;   // skipped up to the next game
        if (ended && token.kind != TOKEN_COMMENT) {
            fail(token.line, "'" + token.text + "' after the result");
            continue;
        }
        switch (token.kind) {
        case TOKEN_TAG:
            game.tags.push_back({token.text, token.value, token.line});
            if (token.text == "Variant" && IsChess960Name(token.value)) {
                // The FEN tag may come before the Variant tag: it is read again.
                chess960 = true;
                if (!set_up) {
                    SetUpPosition(InitialFen, game.start, nullptr, true);
                    position = game.start;
                    break;
                }
            }
            if (token.text == "FEN" || (token.text == "Variant" && chess960 && set_up)) {
                if (token.text == "FEN") fen_text = token.value;
                std::string reason;
                const bool rules960 = chess960 || FenNeedsChess960(fen_text.c_str());
                if (!SetUpPosition(fen_text.c_str(), game.start, &reason, rules960)) {
                    fail(token.line, "bad FEN tag: " + reason);
                    break;
                }
                position = game.start;
                set_up   = true;
            }
            break;
        case TOKEN_BAD_TAG:
            fail(token.line, "bad tag pair " + token.text);
            break;
        case TOKEN_UNCLOSED_COMMENT:
            fail(token.line, "unclosed comment");
            break;
        case TOKEN_COMMENT:
            if (depth == 0) last_notes().push_back(token.text);
            break;
        case TOKEN_OPEN:
            if (depth == 0) {
                if (game.moves.empty()) {
                    fail(token.line, "variation before the first move");
                    break;
                }
                variation_begin = token.begin;
                variation_line  = token.line;
            }
            ++depth;
            break;
        case TOKEN_CLOSE:
            if (depth == 0) {
                fail(token.line, "unmatched ')'");
                break;
            }
            if (--depth == 0)
                game.moves.back().notes.push_back(
                    text.substr(variation_begin, token.end - variation_begin));
            break;
        case TOKEN_NAG:
            if (depth == 0 && token.nag > 0 && !game.moves.empty())
                game.moves.back().nags.push_back(token.nag);
            break;
        case TOKEN_MOVE_NUMBER:
            break;
        case TOKEN_RESULT:
            if (depth > 0) {
                fail(variation_line, "unclosed variation");
                break;
            }
            game.result = token.text;
            ended       = true;
            break;
        case TOKEN_WORD: {
            if (depth > 0) break;   // variations are kept as text, not replayed
            std::string san;
            int         nag = 0;
            SplitAnnotation(token.text, san, nag);
            Move      move    = NoMove;
            const int reading = ReadPgnMove(san, position, &move);
            if (reading != PGN_MOVE_READ) {
                fail(token.line,
                     std::string(reading == PGN_MOVE_ILLEGAL ? "illegal" : "unreadable") +
                         " move '" + token.text + "'");
                game.error_move = token.text;
                break;
            }
            PgnMove played{move, san, {}, {}, token.line};
            if (nag) played.nags.push_back(nag);
            game.moves.push_back(std::move(played));
            UndoRecord undo;
            MakeMove(position, undo, &move, 0);
            break;
        }
        }
    }
    if (game.error.empty() && depth > 0) fail(variation_line, "unclosed variation");
    if (game.error.empty() && !set_up && TagValue(game, "SetUp") == "1")
        fail(game.line, "SetUp tag without a FEN tag");

    const std::size_t begin = tokens[first].begin;
    const std::size_t end   = index < tokens.size() ? tokens[index].begin : text.size();
    game.text               = text.substr(begin, end - begin);
    while (!game.text.empty() && std::isspace((unsigned char)game.text.back()))
        game.text.pop_back();
    return game;
}

// The words of the move text, joined with blanks and wrapped.
struct TextWriter {
    std::string text;
    int         column = 0;

    void Add(const std::string& item) {
        if (item.empty()) return;
        const std::size_t first_break = item.find('\n');
        const int first_length = int(first_break == std::string::npos ? item.size() : first_break);
        // A line beginning with '%' would be read as an escape line, and one beginning
        // with '[' inside a comment as the next game's tags: such a word stays on the line
        // before it.
        const bool may_break = item[0] != '%' && item[0] != '[';
        if (column > 0 && column + 1 + first_length > WrapColumn && may_break) {
            text += '\n';
            column = 0;
        } else if (column > 0) {
            text += ' ';
            ++column;
        }
        text += item;
        const std::size_t last_break = item.rfind('\n');
        column = last_break == std::string::npos ? column + int(item.size())
                                                 : int(item.size() - last_break - 1);
    }
    void EndLine() {
        if (column > 0) text += '\n';
        column = 0;
    }
};

void AddComment(TextWriter& writer, const std::string& comment) {
    if (comment.find('}') == std::string::npos) {
        // Wrapped at its blanks, which a comment may hold anywhere; kept whole where it
        // already has its own line breaks.
        if (comment.find('\n') != std::string::npos ||
            comment.size() + 2 <= std::size_t(WrapColumn)) {
            writer.Add("{" + comment + "}");
            return;
        }
        std::vector<std::string> words;
        std::size_t              at = 0;
        while (at < comment.size()) {
            const std::size_t blank = comment.find(' ', at);
            const std::size_t end   = blank == std::string::npos ? comment.size() : blank;
            if (end > at) words.push_back(comment.substr(at, end - at));
            at = end + 1;
        }
        if (words.empty()) words.push_back("");
        std::string opened = "{";
        opened += words.front();
        words.front() = std::move(opened);
        words.back() += "}";
        for (const std::string& word : words)
            writer.Add(word);
    } else {
        // Only a comment to the line end can hold a closing brace.
        writer.Add(";" + comment);
        writer.EndLine();
    }
}

// Notes are whole items: "{comment}", ";comment" or "(variation)".
void AddNote(TextWriter& writer, const std::string& note) {
    if (note.size() >= 2 && note.front() == '{' && note.back() == '}') {
        AddComment(writer, note.substr(1, note.size() - 2));
        return;
    }
    if (!note.empty() && note.front() == ';') {
        writer.Add(note);
        writer.EndLine();
        return;
    }
    if (note.empty() || note.front() != '(') {
        AddComment(writer, note);
        return;
    }
    // A variation may be wrapped at its blanks unless it holds a comment to the line end
    // or line breaks of its own.
    if (note.find(';') != std::string::npos || note.find('\n') != std::string::npos) {
        writer.Add(note);
        return;
    }
    std::size_t at = 0;
    while (at < note.size()) {
        const std::size_t blank = note.find(' ', at);
        const std::size_t end   = blank == std::string::npos ? note.size() : blank;
        if (end > at) writer.Add(note.substr(at, end - at));
        at = end + 1;
    }
}

std::string MoveNumberText(const Position& position, bool after_break) {
    const int number = (position.ply + 1) / 2;
    if (position.side_to_move == WHITE) return std::to_string(number) + ".";
    return after_break ? std::to_string(number) + "..." : "";
}

std::string EscapeTagValue(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c == '\n' ? ' ' : c;
    }
    return escaped;
}

}   // namespace

int ReadPgnMove(const std::string& text, const Position& position, Move* move) {
    std::string word = text;
    while (!word.empty() && (word.back() == '!' || word.back() == '?'))
        word.pop_back();
    if (word.size() > 4 && word.compare(word.size() - 4, 4, "e.p.") == 0)
        word.resize(word.size() - 4);
    // Castling with zeros or small letters.
    for (const char* form : {"0-0-0", "o-o-o", "0-0", "o-o"}) {
        const std::size_t length = std::strlen(form);
        if (word.compare(0, length, form) == 0) {
            word = (length == 5 ? "O-O-O" : "O-O") + word.substr(length);
            break;
        }
    }
    // A promotion letter after "=" in either case.
    const std::size_t equals = word.find('=');
    if (equals != std::string::npos && equals + 1 < word.size())
        word[equals + 1] = char(std::toupper((unsigned char)word[equals + 1]));
    if (word.empty() || word.size() > 16) return PGN_MOVE_UNREADABLE;

    Move      found   = NoMove;
    const int reading = ParseSanMove(word.c_str(), position, &found);
    if (reading == 2) {
        *move = found;
        return PGN_MOVE_READ;
    }
    // Some programs write coordinate moves (e2e4, e7e8q) into their game files.
    Move candidate = NoMove;
    if (ParseCoordinateMove(word.c_str(), position.side_to_move, &candidate)) {
        if (FindLegalMove(position, &candidate)) {
            *move = candidate;
            return PGN_MOVE_READ;
        }
        return PGN_MOVE_ILLEGAL;
    }
    return reading == 1 ? PGN_MOVE_ILLEGAL : PGN_MOVE_UNREADABLE;
}

std::vector<PgnGame> ReadPgnGames(const std::string& text, int first_line, bool* pgn_like) {
    const std::vector<Token> tokens = Tokenise(text, first_line);
    if (pgn_like) {
        *pgn_like = std::any_of(tokens.begin(), tokens.end(), [](const Token& token) {
            return token.kind == TOKEN_TAG || token.kind == TOKEN_MOVE_NUMBER ||
                   token.kind == TOKEN_RESULT;
        });
    }
    std::vector<PgnGame> games;
    std::size_t          index = 0;
    while (index < tokens.size())
        games.push_back(ReadGame(text, tokens, index));
    return games;
}

PgnFile ReadPgn(const std::string& contents) {
    PgnFile file;
    if (contents.find('\0') != std::string::npos) {
        file.error = "not a PGN file (it holds binary data)";
        return file;
    }
    bool pgn_like = false;
    file.games    = ReadPgnGames(NormaliseText(contents), 1, &pgn_like);
    if (file.games.empty()) {
        file.error = "empty file";
    } else if (!pgn_like) {
        file.error = "not a PGN file (no tag pairs, move numbers or results)";
        file.games.clear();
    }
    return file;
}

namespace {

// Whether a word gives the tokens anything: a result, a move number, or a word that is
// not dots alone or "e.p."/"ep", the same rules as Tokenise.
bool WordIsMoveText(const std::string& word) {
    if (word.empty() || IsResult(word)) return true;   // empty: a stray closing bracket
    bool numbered = false;
    if (MoveNumberPrefix(word, numbered) > 0) return numbered;
    return !IsEnPassantMark(word);
}

// A line's part of the game-splitting scan: `moves` tells whether move text (anything but
// blanks, comments, tag pairs and escape lines) has come since the last tag pair, and
// `in_comment` whether a brace comment is open.
void ScanLine(const std::string& line, bool& in_comment, bool& moves) {
    std::size_t i = 0;
    // Any white space before an escape line's '%', as the tokens have it.
    while (i < line.size() && std::isspace((unsigned char)line[i]))
        ++i;
    if (!in_comment && i < line.size() && line[i] == '%') return;
    while (i < line.size()) {
        const char c = line[i];
        if (in_comment) {
            in_comment = c != '}';
            ++i;
        } else if (c == '{') {
            in_comment = true;
            ++i;
        } else if (c == ';') {
            return;
        } else if (c == '[') {
            // A tag pair begins a game wherever it stands, as the tokens have it.
            Token tag{TOKEN_TAG, i, i, 0, {}, {}, 0};
            if (ReadTag(line, i, tag)) {
                i = tag.end;
            } else {
                while (i < line.size() && line[i] != ']')
                    ++i;
                ++i;
            }
            moves = false;
        } else if (std::isspace((unsigned char)c)) {
            ++i;
        } else {
            std::size_t j = i;
            while (j < line.size() && !IsWordEnd(line[j]))
                ++j;
            // Words the tokens drop (dots alone, "e.p." after a capture) are no move text.
            moves = moves || WordIsMoveText(line.substr(i, j - i));
            i     = j == i ? i + 1 : j;
        }
    }
}

}   // namespace

namespace {

bool IsBlankLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); });
}

// The next line without its end (LF, CR LF or a lone CR), at most the game limit of it
// kept; false at the end of the stream.
bool NextStreamLine(PgnStream& stream, std::string& line) {
    line.clear();
    bool any           = false;
    stream.line_closed = false;
    for (;;) {
        if (stream.at == stream.filled) {
            if (stream.ended) return any;
            const bool first = stream.bytes == 0;
            stream.filled    = std::fread(stream.buffer, 1, sizeof stream.buffer, stream.file);
            stream.at        = 0;
            stream.bytes += stream.filled;
            if (stream.filled == 0) {
                stream.failed = std::ferror(stream.file) != 0;
                stream.ended  = true;
                return any;
            }
            if (first && stream.filled >= 3 && std::memcmp(stream.buffer, "\xEF\xBB\xBF", 3) == 0)
                stream.at = 3;
            // A NUL byte near the start, before any line opening with a tag pair: the
            // file is no game file at all.
            if (first) {
                const std::string head(stream.buffer, std::min<std::size_t>(stream.filled, 4096));
                const std::size_t nul = head.find('\0');
                bool              tag = LineStartsWithTag(head, stream.at);
                for (std::size_t at = head.find('\n'); !tag && at < nul; at = head.find('\n', at + 1))
                    tag = LineStartsWithTag(head, at + 1);
                if (nul != std::string::npos && !tag) {
                    stream.binary = true;
                    stream.ended  = true;
                    return false;
                }
            }
            continue;   // the byte-order mark may have been all there was
        }
        const char c = stream.buffer[stream.at++];
        if (stream.skip_lf) {
            stream.skip_lf = false;
            if (c == '\n') continue;
        }
        any                = true;
        stream.line_closed = c == '\n' || c == '\r';
        if (c == '\n') return true;
        if (c == '\r') {
            stream.skip_lf = true;
            return true;
        }
        if (line.size() < stream.game_limit) line += c;
        else stream.too_long = true;
    }
}

}   // namespace

bool ReadPgnGameText(PgnStream& stream, PgnGameText& game) {
    game            = PgnGameText{};
    stream.too_long = false;
    bool        moves = false, in_comment = false;
    std::string line;
    for (;;) {
        if (stream.has_pending) {
            line               = std::move(stream.pending);
            stream.has_pending = false;
        } else {
            if (!NextStreamLine(stream, line)) break;
            ++stream.lines;
        }
        if (LineStartsWithTag(line, 0)) {
            if (moves) {
                // The next game's first line, kept for the next call.
                stream.pending     = std::move(line);
                stream.has_pending = true;
                break;
            }
            in_comment = false;   // a tag line ends a comment left open, as the reader has it
        }
        ScanLine(line, in_comment, moves);
        if (game.line == 0) {
            if (IsBlankLine(line)) continue;   // blank lines between games belong to none
            game.line = stream.lines;
        }
        if (game.text.size() + line.size() + 1 > stream.game_limit) {
            game.too_large = true;
        } else {
            game.text += line;
            // The last line as it ended: the text reads as the whole file's would.
            if (stream.line_closed) game.text += '\n';
        }
    }
    game.too_large = game.too_large || stream.too_long;
    return game.line != 0;
}

std::string TagValue(const PgnGame& game, const std::string& name, const std::string& fallback) {
    for (const PgnTag& tag : game.tags)
        if (tag.name == name) return tag.value;
    return fallback;
}

void SetTag(PgnGame& game, const std::string& name, const std::string& value) {
    for (PgnTag& tag : game.tags) {
        if (tag.name == name) {
            tag.value = value;
            return;
        }
    }
    game.tags.push_back({name, value, 0});
}

std::string WritePgnGame(const PgnGame& game, const std::vector<std::vector<std::string>>& extra,
                         const std::vector<std::string>& closing) {
    std::string out;
    for (const PgnTag& tag : game.tags)
        out += "[" + tag.name + " \"" + EscapeTagValue(tag.value) + "\"]\n";
    out += '\n';

    TextWriter writer;
    for (const std::string& note : game.intro)
        AddNote(writer, note);
    Position position    = game.start;
    bool     after_break = true;   // a black move needs its number: the first, or after a note
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        const PgnMove& played = game.moves[i];
        char           san[SanBufferLength];
        MoveToSan(san, position, played.move);
        const std::string number = MoveNumberText(position, after_break);
        writer.Add(number.empty() ? std::string(san) : number + " " + san);
        for (const int nag : played.nags) {
            char text[16];
            std::snprintf(text, sizeof text, "$%d", nag);
            writer.Add(text);
        }
        after_break = false;
        if (i < extra.size()) {
            for (const std::string& item : extra[i]) {
                AddNote(writer, item);
                after_break = true;
            }
        }
        for (const std::string& note : played.notes) {
            AddNote(writer, note);
            after_break = true;
        }
        Move       move = played.move;
        UndoRecord undo;
        MakeMove(position, undo, &move, 0);
    }
    for (const std::string& note : closing)
        AddComment(writer, note);
    std::string result = game.result.empty() ? TagValue(game, "Result", "*") : game.result;
    if (!IsResult(result)) result = "*";
    writer.Add(result);
    writer.EndLine();
    out += writer.text;
    out += '\n';
    return out;
}

std::string WriteMoveLine(const Position& start, const Move* moves, int count,
                          const std::string& first_comment) {
    std::string text;
    Position    position    = start;
    bool        after_break = true;
    for (int i = 0; i < count; ++i) {
        Move move = LegalMoveOrNone(position, moves[i]);
        if (move == NoMove) break;
        char san[SanBufferLength];
        MoveToSan(san, position, move);
        const std::string number = MoveNumberText(position, after_break);
        if (!text.empty()) text += ' ';
        text += number.empty() ? std::string(san) : number + " " + san;
        after_break = false;
        if (i == 0 && !first_comment.empty()) {
            text += " {" + first_comment + "}";
            after_break = true;
        }
        UndoRecord undo;
        MakeMove(position, undo, &move, 0);
    }
    return text;
}
