// Book lookup speed: a book of random legal lines (2,000 lines of 16 plies by default, about
// the size of the main book) is written to a temporary directory and looked up in a position
// on the book's lines and in one that is in no line (every line replayed to its end).
// An optional argument gives the number of lines.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "book/book.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/notation.h"
#include "rules/number_text.h"
#include "rules/position.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A book move with the replies to it. Siblings differ in from or to, because main looks for an
// existing child before adding one.
struct TreeNode {
    unsigned char         from, to;
    std::vector<TreeNode> children;
};

// Writes two bytes a node, each node followed at once by its whole subtree. Squares run from 0 to
// 63 and fill the low six bits, which leaves the high two for flags: in the first byte 0x40 marks
// the last sibling and 0x80 a node without replies. E2 to E4 (12 to 28) as an only move with
// replies is 0x4C 0x5C, and without replies 0xCC 0x5C.
void WriteNodes(const std::vector<TreeNode>& nodes, Bytes& out) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        unsigned char first = nodes[i].from | (i + 1 == nodes.size() ? 0x40 : 0);
        if (nodes[i].children.empty()) first |= 0x80;
        out.push_back(first);
        out.push_back(nodes[i].to | 0x40);
        WriteNodes(nodes[i].children, out);
    }
}

void WriteFile(const char* name, const Bytes& bytes) {
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Needs capital file letters: "E2" is 1 * 8 + 4 = 12, while "e2" would give 44.
int BookSquare(const char* text) { return (text[1] - '1') * 8 + (text[0] - 'A'); }

// Repeats the lookup for at least half a second and returns the mean, clock reading included:
// 1,000 calls in 0.5 s are 500 us each. The test comes after the call, so calls is at least 1 in
// the division.
double MicrosecondsPerLookup(const std::string& fen, int* count) {
    char         from[3], to[3], lists[4][BookMaxCandidates];
    std::int32_t found = 0;
    int          calls = 0;
    const auto   start = std::chrono::steady_clock::now();
    double       elapsed;
    do {
        FIND_OPENING(fen.c_str(), from, to, lists[0], lists[1], lists[2], lists[3], &found);
        ++calls;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < 0.5);
    *count = found;
    return elapsed * 1e6 / calls;
}

}   // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? ParseDecimal(argv[1]) : 2000;
    constexpr int Plies = 16;
    // Done before the change of directory below, so it runs in the directory the bench was started
    // from.
    LoadHashCodes();
    BuildAttackTables();

    // A fixed seed, so that runs with the same number of lines draw the same numbers.
    std::mt19937          generator(7);
    std::vector<TreeNode> roots;
    std::string           on_line_fen, off_line_fen;
    int                   entries = 0;
    for (int line = 0; line < lines; ++line) {
        Position position{};
        SetStartPosition(position);
        // Points at the replies to the moves played so far and goes one level down with each ply.
        std::vector<TreeNode>* level = &roots;
        for (int ply = 0; ply < Plies; ++ply) {
            MoveList  list;
            const int count = GenerateLegalMoves(position, list);
            if (count == 0) break;
            // Few choices near the root make the lines share their openings, as a book's do.
            Move move = list.moves[generator() % (ply < 4 ? std::min(count, 3) : count)];
            char text[8];
            MoveToCoordinate(position, move, text);
            if (text[4] != '\0') break;   // the book board plays no promotions
            const unsigned char from = (unsigned char)BookSquare(text);
            const unsigned char to   = (unsigned char)BookSquare(text + 2);
            TreeNode* node = nullptr;
            for (TreeNode& child : *level)
                if (child.from == from && child.to == to) node = &child;
            if (!node) {
                level->push_back(TreeNode{from, to, {}});
                // Taken after the push, which may move the siblings and leave earlier pointers to
                // them dangling.
                node = &level->back();
                // Counts nodes, not plies: a move shared by several lines is one entry, so the
                // book file holds twice this many bytes.
                ++entries;
            }
            level = &node->children;
            UndoRecord undo;
            MakeMove(position, undo, &move, 1);
            // Plies count from 0, so this is the position after the eighth move.
            if (line == 0 && ply == 7) on_line_fen = WriteFen(position);
        }
    }
    // Bare kings are thirty captures away from the start position, and a line has at most 16
    // plies, so none can reach this.
    off_line_fen = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";

    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / "tolvar-book-bench";
    std::filesystem::create_directories(directory);
    // The files below are written and opened by bare names, so they land here.
    std::filesystem::current_path(directory);
    // Separate from the generator of the lines, so the table bytes stay the same whatever number
    // of lines is asked for.
    std::mt19937 table_generator(1);
    for (const char* name : {"random1.bin", "random2.bin"}) {
        Bytes bytes(4480);
        for (unsigned char& byte : bytes) byte = (unsigned char)table_generator();
        WriteFile(name, bytes);
    }
    Bytes book;
    WriteNodes(roots, book);
    WriteFile("super.bin", book);
    WriteFile("tbclassc.bin", Bytes{0xFF, 0xFF});
    const int result = INITIALIZE("tbclassc.bin", "super.bin");
    std::printf("book: %d lines of up to %d plies, %d entries, INITIALIZE %d\n", lines, Plies,
                entries, result);

    int count = 0;
    const double initial = MicrosecondsPerLookup(
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", &count);
    std::printf("initial position:  %8.1f us a lookup, %d candidates\n", initial, count);
    const double on_line = MicrosecondsPerLookup(on_line_fen, &count);
    std::printf("after 8 plies:     %8.1f us a lookup, %d candidates\n", on_line, count);
    const double off_line = MicrosecondsPerLookup(off_line_fen, &count);
    std::printf("not in the book:   %8.1f us a lookup, %d candidates\n", off_line, count);
    CLOSE_BOOK();
    std::error_code ignored;
    // Leaves the directory first, since some systems refuse to remove the current one.
    std::filesystem::current_path(directory.parent_path());
    std::filesystem::remove_all(directory, ignored);
    return 0;
}
