// Checks opening-line text with the engine's own rules and converts between SAN lines and
// coordinate lines, for the book vetting script.
//
//   book_lines check FILE...   every line of the book text format: one opening line a line,
//                              SAN moves from the initial position, move numbers ignored,
//                              '#' to the end of the line a comment, a trailing '?' marking a
//                              move the book keeps but never offers. Prints one row a line:
//                              "FILE:LINE<TAB>coordinate moves<TAB>playable marks (1/0)<TAB>
//                              piece placement before each move, comma-separated".
//                              Illegal or unreadable moves, promotions, lines deeper than
//                              the book's line store and moves marked differently in two
//                              lines are reported as "FILE:LINE: ..." and make it fail.
//   book_lines san             reads lines of coordinate moves from the initial position
//                              on standard input and prints each as numbered SAN;
//   book_lines moves           ... the legal moves after each (coordinates);
//   book_lines placements      ... the piece placement after each (FEN's first field).
#include <cctype>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/notation.h"
#include "rules/position.h"
#include "rules/text_file.h"

namespace {

// The book's line store holds 200 entries; the compiler refuses deeper lines, so do we.
constexpr int MaxLinePlies = 200;

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower((unsigned char)c));
    return text;
}

bool IsMoveNumber(const std::string& token) {
    std::size_t i = 0;
    while (i < token.size() && std::isdigit((unsigned char)token[i])) ++i;
    if (i == 0) return false;
    while (i < token.size() && token[i] == '.') ++i;
    return i == token.size();
}

int CheckFile(const char* path) {
    std::string contents;
    if (ReadTextFile(path, contents) != TEXT_FILE_READ) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return 1;
    }
    // Playable mark of every tree node, keyed by its coordinate-move path.
    static std::map<std::string, std::pair<bool, std::string>> marks;
    int errors = 0, line_number = 0;
    for (std::string text : SplitLines(contents)) {
        ++line_number;
        if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream tokens(text);
        std::string        token;
        Position           position;
        SetStartPosition(position);
        std::string path_so_far, coordinates, playable, placements;
        int         plies = 0;
        bool        bad   = false;
        while (tokens >> token) {
            if (IsMoveNumber(token)) continue;
            // "5...Nf6" carries its number glued to the move.
            if (const auto dots = token.rfind('.'); dots != std::string::npos && dots + 1 < token.size() &&
                                                    std::isdigit((unsigned char)token[0]))
                token.erase(0, dots + 1);
            bool offered = true;
            if (token.size() > 1 && token.back() == '?') {
                offered = false;
                token.pop_back();
            }
            Move move = NoMove;
            if (ParseSanMove(token.c_str(), position, &move) != 2) {
                std::fprintf(stderr, "%s:%d: illegal or unreadable move '%s' at ply %d\n", path, line_number,
                             token.c_str(), plies + 1);
                bad = true;
                break;
            }
            if (MovePromotion(move)) {
                std::fprintf(stderr, "%s:%d: promotion '%s' cannot be matched by the book\n", path, line_number,
                             token.c_str());
                bad = true;
                break;
            }
            if (++plies > MaxLinePlies) {
                std::fprintf(stderr, "%s:%d: deeper than %d plies\n", path, line_number, MaxLinePlies);
                bad = true;
                break;
            }
            char coordinate[8];
            MoveToCoordinate(position, move, coordinate);
            const std::string lower = Lower(coordinate);
            path_so_far += lower + " ";
            const auto [it, inserted] =
                marks.emplace(std::string(path) + "|" + path_so_far,
                              std::make_pair(offered, std::to_string(line_number)));
            if (!inserted && it->second.first != offered) {
                std::fprintf(stderr, "%s:%d: move '%s' marked otherwise than in line %s\n", path, line_number,
                             token.c_str(), it->second.second.c_str());
                bad = true;
                break;
            }
            const std::string fen = WriteFen(position);
            if (!placements.empty()) placements += ',';
            placements += fen.substr(0, fen.find(' '));
            UndoRecord undo;
            MakeMove(position, undo, &move, 1);
            if (!coordinates.empty()) coordinates += ' ';
            coordinates += lower;
            playable += offered ? '1' : '0';
        }
        if (bad) {
            ++errors;
            continue;
        }
        if (plies > 0) std::printf("%s:%d\t%s\t%s\t%s\n", path, line_number, coordinates.c_str(), playable.c_str(),
                                    placements.c_str());
    }
    return errors ? 1 : 0;
}

enum class LineOutput { SAN, LEGAL_MOVES, PLACEMENT };

// Reads lines of coordinate moves from the initial position on standard input and prints
// one row for each: the line in numbered SAN, the legal moves after it, or the piece
// placement after it.
int ConvertLines(LineOutput output) {
    std::string text;
    int         status = 0;
    while (std::getline(std::cin, text)) {
        std::istringstream tokens(text);
        std::string        token, san_line;
        Position           position;
        SetStartPosition(position);
        while (tokens >> token) {
            Move move = NoMove;
            if (!ParseCoordinateMove(token.c_str(), position.side_to_move, &move) ||
                !FindLegalMove(position, &move)) {
                std::fprintf(stderr, "illegal move '%s' in: %s\n", token.c_str(), text.c_str());
                status = 1;
                break;
            }
            char san[SanBufferLength + 8];
            MoveToSan(san, position, move);
            if (position.side_to_move == WHITE) san_line += std::to_string((position.ply + 1) / 2) + ". ";
            san_line += san;
            san_line += ' ';
            UndoRecord undo;
            MakeMove(position, undo, &move, 1);
        }
        std::string row;
        if (output == LineOutput::SAN) {
            row = san_line;
            while (!row.empty() && row.back() == ' ') row.pop_back();
        } else if (output == LineOutput::LEGAL_MOVES) {
            MoveList  list;
            const int count = GenerateLegalMoves(position, list);
            for (int i = 0; i < count; ++i) {
                char coordinate[8];
                MoveToCoordinate(position, list.moves[i], coordinate);
                if (!row.empty()) row += ' ';
                row += Lower(coordinate);
            }
        } else {
            const std::string fen = WriteFen(position);
            row = fen.substr(0, fen.find(' '));
        }
        std::printf("%s\n", row.c_str());
    }
    return status;
}

}   // namespace

int main(int argc, char** argv) {
    // Hash keys are not needed: lines are compared by their moves. The attack tables are.
    BuildAttackTables();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc > 2) {
        int status = 0;
        for (int i = 2; i < argc; ++i) status |= CheckFile(argv[i]);
        return status;
    }
    if (mode == "san" && argc == 2) return ConvertLines(LineOutput::SAN);
    if (mode == "moves" && argc == 2) return ConvertLines(LineOutput::LEGAL_MOVES);
    if (mode == "placements" && argc == 2) return ConvertLines(LineOutput::PLACEMENT);
    std::fprintf(stderr, "usage: book_lines check FILE... | book_lines san|moves|placements < coordinate lines\n");
    return 2;
}
