// Builds the opening book files from move text, and prints a book back as move text.
//
//   book_compiler compile OUT.bin IN... [--tournament] [--plies N]
//   book_compiler dump IN.bin [--tournament]
//
// Sources are text files (one opening line per line: SAN moves from the initial position,
// move numbers ignored, '#' at the start of a word begins a comment, a trailing '?' keeps
// a move out of the candidates) or PGN files (*.pgn, read as the game reader reads them:
// the main line of every game from the initial position, a move annotated ?, ??, $2 or $4
// kept out of the candidates). Every move is checked with the rules code; the lines are
// merged into one tree, children in the order the sources first give them, and written as
// 2-byte entries in depth-first pre-order:
//   byte 0: origin square (a1 = 0 .. h8 = 63), 0x40 last alternative, 0x80 end of line;
//   byte 1: destination square, 0x40 when the move is offered as a candidate.
// The tournament book (OUT named tbclassc.bin, or --tournament) ends with a spare entry
// 0xFF 0xFF, because the loader overwrites a tournament book's last two bytes with the end
// marker. Dump prints one line per leaf in the text form, so compiling a dump gives the
// same bytes.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/notation.h"
#include "rules/number_text.h"
#include "rules/pgn.h"
#include "rules/position.h"
#include "rules/text_file.h"

namespace {

// The lookup keeps the moves of the line it replays in a store of this many entries.
constexpr int MaxLineMoves = 200;

constexpr std::uint8_t LastAlternativeBit = 0x40;
constexpr std::uint8_t EndOfLineBit       = 0x80;
// Only 0x40 marks a move playable: a second byte of 0xFF could pass for the tournament
// book's end marker, which may start in the middle of an entry.
constexpr std::uint8_t PlayableBit        = 0x40;
constexpr std::uint8_t SquareMask         = 0x3F;

struct MoveToken {
    std::string text;       // as written, without a move number in front
    std::string san;        // the move itself, annotation marks removed
    int         line;
    bool        playable;
    Move        move = NoMove;   // already read (from PGN), or NoMove to read from san
};

struct SourceLine {
    const char*            file;
    int                    line;   // where the opening line or game starts
    std::vector<MoveToken> moves;
};

struct BookNode {
    std::uint8_t     origin;        // book squares
    std::uint8_t     destination;
    bool             playable;
    std::vector<int> children;      // indices into the node pool, in source order
};

struct BookEntry {
    std::uint8_t first;
    std::uint8_t second;
};

struct CompileOptions {
    bool tournament = false;
    int  max_plies  = 0;   // 0: no cut
};

int error_count = 0;

void ReportError(const char* file, int line, const std::string& message) {
    std::fprintf(stderr, "%s:%d: %s\n", file, line, message.c_str());
    ++error_count;
}

void ReportWarning(const char* file, int line, const std::string& message) {
    std::fprintf(stderr, "%s:%d: warning: %s\n", file, line, message.c_str());
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower((unsigned char)text[text.size() - length + i]) != suffix[i]) return false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
bool IsRank(char c) { return c >= '1' && c <= '8'; }

// The whole text must be one SAN move (check and mate marks allowed): the rules code's
// reader stops at what it understands and would accept "e4xyz" as e4.
bool IsSanForm(const std::string& san) {
    std::string s = san;
    if (!s.empty() && (s.back() == '+' || s.back() == '#')) s.pop_back();
    if (s == "O-O" || s == "O-O-O") return true;
    size_t i  = 0;
    auto   at = [&](size_t k) { return k < s.size() ? s[k] : '\0'; };
    if (at(0) != '\0' && std::strchr("KQRBN", at(0))) {
        // Letter, optional origin file and rank, optional capture, destination.
        const std::string rest = s.substr(1);
        const size_t      n    = rest.size();
        if (n < 2 || !IsFile(rest[n - 2]) || !IsRank(rest[n - 1])) return false;
        size_t k = 0;
        if (k < n - 2 && IsFile(rest[k])) ++k;
        if (k < n - 2 && IsRank(rest[k])) ++k;
        if (k < n - 2 && rest[k] == 'x') ++k;
        return k == n - 2;
    }
    if (!IsFile(at(i))) return false;
    ++i;
    if (at(i) == 'x') {
        if (!IsFile(at(i + 1)) || !IsRank(at(i + 2))) return false;
        i += 3;
    } else {
        if (!IsRank(at(i))) return false;
        ++i;
    }
    if (at(i) == '=') ++i;
    if (at(i) != '\0' && std::strchr("QRBN", at(i))) ++i;
    return i == s.size();
}

// Splits "12.e4?" into the move "e4" with its marks; a text of move numbers only gives an
// empty move. Returns false for a word that is not a move.
bool ReadMoveWord(const std::string& word, int line, MoveToken& token) {
    size_t start = 0;
    while (start < word.size() && std::isdigit((unsigned char)word[start])) ++start;
    if (start > 0 && start < word.size() && word[start] == '.') {
        while (start < word.size() && word[start] == '.') ++start;
    } else {
        start = 0;
    }
    token.text = word.substr(start);
    token.line = line;
    size_t end = token.text.size();
    while (end > 0 && (token.text[end - 1] == '?' || token.text[end - 1] == '!')) --end;
    const std::string marks = token.text.substr(end);
    token.san               = token.text.substr(0, end);
    // "?" and "??" call a move bad; "!?" and "?!" only interesting or dubious.
    token.playable = marks.find('?') == std::string::npos || marks.find('!') != std::string::npos;
    return token.text.empty() || IsSanForm(token.san);
}

void ReadTextSource(const char* path, const std::string& contents, std::vector<SourceLine>& lines) {
    int line_number = 0;
    for (const std::string& text : SplitLines(contents)) {
        ++line_number;

        SourceLine source{path, line_number, {}};
        size_t     i = 0;
        while (i < text.size()) {
            if (std::isspace((unsigned char)text[i])) {
                ++i;
                continue;
            }
            if (text[i] == '#') break;   // a mate mark follows a move; a comment starts a word
            size_t j = i;
            while (j < text.size() && !std::isspace((unsigned char)text[j])) ++j;
            MoveToken token;
            if (!ReadMoveWord(text.substr(i, j - i), line_number, token)) {
                ReportError(path, line_number, "bad move '" + token.text + "'");
                source.moves.clear();
                break;
            }
            if (!token.text.empty()) source.moves.push_back(token);
            i = j;
        }
        if (!source.moves.empty()) lines.push_back(source);
    }
}

// The main lines of the games read without a fault; a game set up from another position
// is skipped with a warning.
void ReadPgnSource(const char* path, const std::string& contents, std::vector<SourceLine>& lines) {
    const PgnFile file = ReadPgn(contents);
    if (!file.error.empty()) {
        if (file.error == "empty file") return;
        std::fprintf(stderr, "book_compiler: %s: %s\n", path, file.error.c_str());
        ++error_count;
        return;
    }
    for (const PgnGame& game : file.games) {
        const auto fen = std::find_if(game.tags.begin(), game.tags.end(),
                                      [](const PgnTag& tag) { return tag.name == "FEN"; });
        if (fen != game.tags.end() && fen->value != InitialFen) {
            ReportWarning(path, fen->line, "game set up from another position, skipped");
            continue;
        }
        if (!game.error.empty()) {
            const std::string& move = game.error_move;
            ReportError(path, game.error_line,
                        move.empty() ? game.error : "bad move '" + move + "'");
            continue;
        }
        if (game.moves.empty()) continue;
        SourceLine source{path, game.moves.front().line, {}};
        for (const PgnMove& played : game.moves) {
            // Poor and very poor moves are not offered.
            const bool playable = std::none_of(played.nags.begin(), played.nags.end(),
                                               [](int nag) { return nag == 2 || nag == 4; });
            source.moves.push_back({played.text, played.text, played.line, playable, played.move});
        }
        lines.push_back(source);
    }
}

int BookSquare(int square) { return RankOf(square) * 8 + FileOf(square); }
int BoardSquare(int book_square) { return MakeSquare(book_square % 8, book_square / 8); }

// Appends the line to the tree; false when a move is bad or the line too deep.
bool AddLine(const SourceLine& source, const CompileOptions& options, std::vector<BookNode>& tree) {
    Position position;
    SetStartPosition(position);
    struct PathStep {
        std::uint8_t origin, destination;
        bool         playable;
    };
    std::vector<PathStep> path;
    for (const MoveToken& token : source.moves) {
        if (options.max_plies > 0 && (int)path.size() == options.max_plies) break;
        Move move = token.move;
        if (move == NoMove && ParseSanMove(token.san.c_str(), position, &move) != 2) {
            ReportError(source.file, token.line, "bad move '" + token.text + "'");
            return false;
        }
        if (MovePromotion(move) != 0) {
            ReportWarning(source.file, token.line,
                          "line cut before the promotion '" + token.text + "'");
            break;
        }
        int origin, destination;
        if (IsCastling(move)) {
            const int rank = position.side_to_move == WHITE ? 0 : 7;
            origin         = MakeSquare(4, rank);
            destination    = MakeSquare((move & MOVE_CASTLE_KING) ? 6 : 2, rank);
        } else {
            origin      = MoveOrigin(move);
            destination = MoveDestination(move);
        }
        path.push_back({(std::uint8_t)BookSquare(origin), (std::uint8_t)BookSquare(destination),
                        token.playable});
        UndoRecord undo;
        MakeMove(position, undo, &move, 1);
    }
    if ((int)path.size() > MaxLineMoves) {
        ReportError(source.file, source.line,
                    "line deeper than " + std::to_string(MaxLineMoves) + " moves (" +
                        std::to_string(path.size()) + ")");
        return false;
    }
    int node = 0;
    for (const PathStep& step : path) {
        int child = -1;
        for (int candidate : tree[node].children)
            if (tree[candidate].origin == step.origin &&
                tree[candidate].destination == step.destination)
                child = candidate;
        if (child < 0) {
            child = (int)tree.size();
            tree.push_back({step.origin, step.destination, step.playable, {}});
            tree[node].children.push_back(child);
        } else {
            // A move any line calls bad stays out of the candidates.
            tree[child].playable = tree[child].playable && step.playable;
        }
        node = child;
    }
    return true;
}

void WriteEntries(const std::vector<BookNode>& tree, int node, std::vector<BookEntry>& entries) {
    const std::vector<int>& children = tree[node].children;
    for (size_t k = 0; k < children.size(); ++k) {
        const BookNode& child = tree[children[k]];
        std::uint8_t    first = child.origin;
        if (k + 1 == children.size()) first |= LastAlternativeBit;
        if (child.children.empty()) first |= EndOfLineBit;
        const std::uint8_t second = child.destination | (child.playable ? PlayableBit : 0);
        entries.push_back({first, second});
        WriteEntries(tree, children[k], entries);
    }
}

int CountLeaves(const std::vector<BookNode>& tree, int node) {
    if (tree[node].children.empty()) return 1;
    int count = 0;
    for (int child : tree[node].children) count += CountLeaves(tree, child);
    return count;
}

// Writes beside the target first, so that a failed run leaves no half-written book.
bool WriteBookFile(const std::string& path, const std::vector<BookEntry>& entries,
                   bool tournament) {
    std::vector<unsigned char> bytes;
    for (const BookEntry& entry : entries) {
        bytes.push_back(entry.first);
        bytes.push_back(entry.second);
    }
    if (tournament) {
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
    }
    const std::string temporary = path + ".tmp";
    std::FILE*        file      = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "book_compiler: cannot create %s\n", temporary.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "book_compiler: cannot write %s\n", path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

int Compile(const std::string& out, const std::vector<const char*>& inputs,
            const CompileOptions& options) {
    std::vector<SourceLine> lines;
    for (const char* input : inputs) {
        std::string contents;
        if (ReadFileBytes(input, contents) != TEXT_FILE_READ) {
            std::fprintf(stderr, "book_compiler: cannot read %s\n", input);
            ++error_count;
            continue;
        }
        if (EndsWith(input, ".pgn"))
            ReadPgnSource(input, contents, lines);
        else
            ReadTextSource(input, NormaliseText(contents), lines);
    }
    std::vector<BookNode> tree(1, BookNode{0, 0, false, {}});
    for (const SourceLine& line : lines) AddLine(line, options, tree);
    if (error_count == 0 && tree[0].children.empty()) {
        std::fprintf(stderr, "book_compiler: no opening lines in the sources\n");
        ++error_count;
    }
    if (error_count > 0) {
        std::remove(out.c_str());   // no stale book survives a failed build
        return 1;
    }
    std::vector<BookEntry> entries;
    WriteEntries(tree, 0, entries);
    if (!WriteBookFile(out, entries, options.tournament)) return 1;
    std::printf("%s: %d lines, %zu entries\n", out.c_str(), CountLeaves(tree, 0), entries.size());
    return 0;
}

// The entries the lookup sees: the tournament book's last two bytes are its end marker,
// and a main book stops at an entry 0xFF 0xFF.
std::vector<BookEntry> ReadEntries(const std::string& bytes, bool tournament) {
    std::vector<BookEntry> entries;
    std::string            data = bytes;
    if (tournament && data.size() >= 2) {
        data[data.size() - 1] = (char)0xFF;
        data[data.size() - 2] = (char)0xFF;
    }
    for (size_t k = 0; k + 1 < data.size(); k += 2) {
        const std::uint8_t first  = (std::uint8_t)data[k];
        const std::uint8_t second = (std::uint8_t)data[k + 1];
        if (second == 0xFF && (first == 0xFF || (tournament && k + 2 < data.size() &&
                                                 (std::uint8_t)data[k + 2] == 0xFF)))
            break;
        entries.push_back({first, second});
    }
    return entries;
}

int Dump(const char* path, bool tournament) {
    std::string bytes;
    if (ReadFileBytes(path, bytes) != TEXT_FILE_READ) {
        std::fprintf(stderr, "book_compiler: cannot read %s\n", path);
        return 1;
    }
    const std::vector<BookEntry> entries = ReadEntries(bytes, tournament);
    // positions[d] is the position before the move at depth d of the current line.
    std::vector<Position>    positions(MaxLineMoves + 1);
    std::vector<BookEntry>   line(MaxLineMoves);
    std::vector<std::string> texts(MaxLineMoves);
    SetStartPosition(positions[0]);
    int depth = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        const BookEntry entry = entries[k];
        if (depth >= MaxLineMoves) {
            std::fprintf(stderr, "%s: entry %zu: line deeper than %d moves\n", path, k,
                         MaxLineMoves);
            return 1;
        }
        Position& position = positions[depth];
        Move      move     = ComposeMove(BoardSquare(entry.first & SquareMask),
                                         BoardSquare(entry.second & SquareMask));
        if (!FindLegalMove(position, &move)) {
            std::fprintf(stderr, "%s: entry %zu: no legal move %02X %02X\n", path, k, entry.first,
                         entry.second);
            return 1;
        }
        char san[SanBufferLength];
        MoveToSan(san, position, move);
        std::string text;
        if (depth % 2 == 0) text = std::to_string(depth / 2 + 1) + ". ";
        text += san;
        if (entry.second < PlayableBit) text += '?';
        line[depth]          = entry;
        texts[depth]         = text;
        positions[depth + 1] = position;
        UndoRecord undo;
        MakeMove(positions[depth + 1], undo, &move, 1);
        if (!(entry.first & EndOfLineBit)) {
            ++depth;
            continue;
        }
        std::string output;
        for (int d = 0; d <= depth; ++d) output += (d ? " " : "") + texts[d];
        std::printf("%s\n", output.c_str());
        if (entry.first & LastAlternativeBit) {
            int ancestor = depth - 1;
            while (ancestor >= 0 && (line[ancestor].first & LastAlternativeBit)) --ancestor;
            depth = ancestor < 0 ? 0 : ancestor;
        }
    }
    if (depth != 0 || (!entries.empty() && !(entries.back().first & EndOfLineBit))) {
        std::fprintf(stderr, "%s: the book ends inside a line\n", path);
        return 1;
    }
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: book_compiler compile OUT.bin IN.txt|IN.pgn... [--tournament]"
                 " [--plies N]\n"
                 "       book_compiler dump IN.bin [--tournament]\n");
    return 2;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    BuildAttackTables();
    const std::string        mode = argv[1];
    CompileOptions           options;
    std::vector<const char*> files;
    for (int k = 2; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--tournament") {
            options.tournament = true;
        } else if (argument == "--plies" && mode == "compile" && k + 1 < argc) {
            std::int64_t plies = 0;
            if (ReadInteger(argv[++k], 1, MaxLineMoves, plies) != NUMBER_IN_RANGE) return Usage();
            options.max_plies = int(plies);
        } else if (argument.rfind("--", 0) == 0) {
            return Usage();
        } else {
            files.push_back(argv[k]);
        }
    }
    if (mode == "compile") {
        if (files.size() < 2) return Usage();
        const std::string out = files[0];
        files.erase(files.begin());
        if (BaseName(out) == "tbclassc.bin") options.tournament = true;
        return Compile(out, files, options);
    }
    if (mode == "dump") {
        if (files.size() != 1) return Usage();
        return Dump(files[0], options.tournament || BaseName(files[0]) == "tbclassc.bin");
    }
    return Usage();
}
