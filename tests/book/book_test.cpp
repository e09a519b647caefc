#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/platform.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "support/test_positions.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Book square (a1 = 0 ... h8 = 63) of a square name such as "e2".
int BookSquare(const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// A tiny book writer of our own: lines of coordinate moves from the initial position,
// merged into a tree and written in pre-order. A trailing '?' marks a move that is kept
// in the tree but not offered.
struct TreeNode {
    std::string           move;
    bool                  playable = true;
    std::vector<TreeNode> children;
};

void AddLine(std::vector<TreeNode>& roots, const std::vector<std::string>& moves) {
    std::vector<TreeNode>* level = &roots;
    for (std::string move : moves) {
        const bool playable = move.back() != '?';
        if (!playable) move.pop_back();
        TreeNode* node = nullptr;
        for (TreeNode& child : *level)
            if (child.move == move) node = &child;
        if (!node) {
            level->push_back(TreeNode{move, playable, {}});
            node = &level->back();
        }
        level = &node->children;
    }
}

void WriteNodes(const std::vector<TreeNode>& nodes, Bytes& out) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TreeNode& node = nodes[i];
        unsigned char   first =
            (unsigned char)BookSquare(node.move.substr(0, 2)) | (i + 1 == nodes.size() ? 0x40 : 0);
        if (node.children.empty()) first |= 0x80;
        out.push_back(first);
        out.push_back((unsigned char)BookSquare(node.move.substr(2, 2)) |
                      (node.playable ? 0x40 : 0));
        WriteNodes(node.children, out);
    }
}

std::vector<std::string> Split(const std::string& text) {
    std::istringstream       stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

Bytes BookOf(const std::vector<std::string>& lines) {
    std::vector<TreeNode> roots;
    for (const std::string& line : lines) AddLine(roots, Split(line));
    Bytes out;
    WriteNodes(roots, out);
    return out;
}

// The tournament book loses its last entry to the end marker: give it a spare one.
Bytes TournamentBookOf(const std::vector<std::string>& lines) {
    Bytes out = BookOf(lines);
    out.push_back(0xFF);
    out.push_back(0xFF);
    return out;
}

// FEN of the position after the given coordinate moves from the initial position.
std::string FenAfter(const std::string& moves) {
    Position position = LoadTestPosition(StartFen);
    for (const std::string& text : Split(moves)) {
        Move move = FindMove(position, text.c_str());
        EXPECT_NE(move, NoMove) << text;
        UndoRecord undo;
        EXPECT_EQ(MakeMove(position, undo, &move, 1), 1) << text;
    }
    return WriteFen(position);
}

struct Lookup {
    int                      result;
    int                      count;
    std::string              from, to;
    std::vector<std::string> candidates;   // "E2E4" in list order
};

Lookup FindOpening(const std::string& fen) {
    char         from[3] = "??", to[3] = "??";
    char         lists[4][BookMaxCandidates];
    std::int32_t count = -7;
    Lookup       lookup;
    lookup.result = FIND_OPENING(fen.c_str(), from, to, lists[0], lists[1], lists[2], lists[3],
                                 &count);
    lookup.count  = count;
    lookup.from   = from;
    lookup.to     = to;
    for (int i = 0; i < count && i <= BookMaxCandidates; ++i)
        lookup.candidates.push_back({lists[0][i], lists[1][i], lists[2][i], lists[3][i]});
    return lookup;
}

using Candidates = std::vector<std::string>;

// Each test runs in a directory of its own, since the module reads its files from the
// working directory.
class Book : public testing::Test {
protected:
    void SetUp() override {
        PrepareEngineTables();
        previous_  = std::filesystem::current_path();
        directory_ = std::filesystem::temp_directory_path() /
                     ("tolvar-book-test-" + std::to_string(ProcessId()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
        WriteRandomTables(1);
    }
    void TearDown() override {
        CLOSE_BOOK();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    static void WriteFile(const char* name, const Bytes& bytes) {
        std::ofstream file(name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void WriteRandomTables(unsigned seed) {
        std::mt19937 generator(seed);
        for (const char* name : {"random1.bin", "random2.bin"}) {
            Bytes bytes(4480);
            for (unsigned char& byte : bytes) byte = (unsigned char)generator();
            WriteFile(name, bytes);
        }
    }
    // Loads the two books and expects both to be in use.
    static void LoadBooks(const Bytes& tournament, const Bytes& main) {
        WriteFile("tbclassc.bin", tournament);
        WriteFile("super.bin", main);
        ASSERT_EQ(INITIALIZE("tbclassc.bin", "super.bin"), 0);
    }

    std::filesystem::path previous_, directory_;
};

Bytes BufferBytes(BookBufferView view) {
    return view.bytes ? Bytes(view.bytes, view.bytes + view.size) : Bytes{};
}

TEST_F(Book, BufferLayoutForOddAndEvenSizes) {
    const Bytes seven = {1, 2, 3, 4, 5, 6, 7};
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes nine  = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes ten   = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        Bytes main, tournament, main_buffer, tournament_buffer;
    };
    const Case cases[] = {
        // The main book: an odd last byte becomes 0xFF, then the marker follows the data.
        {seven, ten, {1, 2, 3, 4, 5, 6, 0xFF, 0xFF, 0xFF},
         {1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF, 0, 0}},
        // The tournament book: its last two bytes become the marker, mid-entry when odd.
        {eight, nine, {1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 0xFF},
         {1, 2, 3, 4, 5, 6, 7, 0xFF, 0xFF, 0, 0}},
        {Bytes{9}, Bytes{1, 2}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0, 0}},
    };
    for (const Case& c : cases) {
        WriteFile("super.bin", c.main);
        WriteFile("tbclassc.bin", c.tournament);
        EXPECT_EQ(INITIALIZE("tbclassc.bin", "super.bin"), 0);
        EXPECT_EQ(BufferBytes(MainBookBuffer()), c.main_buffer) << c.main.size();
        EXPECT_EQ(BufferBytes(TournamentBookBuffer()), c.tournament_buffer) << c.tournament.size();
        // The marker ends both books: a lookup finds nothing and stays inside them.
        EXPECT_EQ(FindOpening(StartFen).count, 0);
    }
    // In an odd-sized tournament book the marker starts mid-entry: the entry it cuts (d2
    // to h8 with the playable mark, read as it stands) is not a move.
    WriteFile("tbclassc.bin", {0x8C, 0x5C, 0x8B, 0x00, 0x00});
    EXPECT_EQ(INITIALIZE("tbclassc.bin", "super.bin"), 0);
    EXPECT_EQ(FindOpening(StartFen).candidates, (Candidates{"E2E4"}));
}

TEST_F(Book, ResultCodesOfLoading) {
    const Bytes book = BookOf({"e2e4"});
    enum Replacement { NONE, REMOVED, EMPTY, DIRECTORY, SHORT_BY_ONE, LONGER, TEN_BYTES };
    struct Case {
        const char* name;
        const char* file;   // the file replaced, or null
        Replacement replacement;
        Bytes       tournament;
        int         result;
        bool        main_loaded, tournament_loaded;
    };
    const Bytes tournament = TournamentBookOf({"e2e4"});
    const Case  cases[] = {
        {"all files", nullptr, NONE, tournament, 0, true, true},
        {"no random1.bin", "random1.bin", REMOVED, tournament, 2, false, false},
        {"no random2.bin", "random2.bin", REMOVED, tournament, 2, false, false},
        {"no main book", "super.bin", REMOVED, tournament, 3, false, false},
        {"empty main book", "super.bin", EMPTY, tournament, 4, false, false},
        {"no tournament book", "tbclassc.bin", REMOVED, tournament, 1, true, false},
        {"empty tournament book", "tbclassc.bin", EMPTY, tournament, 1, true, false},
        // Shorter than one entry: its marker would lie before the buffer.
        {"one-byte tournament book", nullptr, NONE, Bytes{0x0C}, 1, true, false},
        // A random table that does not fill its 1,120 numbers would hash positions
        // wrongly (an empty one hashes every position like the initial one).
        {"empty random1.bin", "random1.bin", EMPTY, tournament, 2, false, false},
        {"empty random2.bin", "random2.bin", EMPTY, tournament, 2, false, false},
        {"ten-byte random2.bin", "random2.bin", TEN_BYTES, tournament, 2, false, false},
        {"random1.bin one byte short", "random1.bin", SHORT_BY_ONE, tournament, 2, false, false},
        {"random2.bin one byte long", "random2.bin", LONGER, tournament, 0, true, true},
        // A directory cannot be read as a file: it is not there.
        {"random1.bin a directory", "random1.bin", DIRECTORY, tournament, 2, false, false},
        {"random2.bin a directory", "random2.bin", DIRECTORY, tournament, 2, false, false},
        {"main book a directory", "super.bin", DIRECTORY, tournament, 3, false, false},
        {"tournament book a directory", "tbclassc.bin", DIRECTORY, tournament, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRandomTables(1);
        WriteFile("super.bin", book);
        WriteFile("tbclassc.bin", c.tournament);
        if (c.file) {
            Bytes bytes;
            if (std::string(c.file).rfind("random", 0) == 0) {
                std::ifstream in(c.file, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            switch (c.replacement) {
            case NONE: break;
            case REMOVED: std::filesystem::remove(c.file); break;
            case EMPTY: WriteFile(c.file, {}); break;
            case DIRECTORY:
                std::filesystem::remove(c.file);
                std::filesystem::create_directory(c.file);
                break;
            case SHORT_BY_ONE:
                bytes.pop_back();
                WriteFile(c.file, bytes);
                break;
            case LONGER:
                bytes.push_back(7);
                WriteFile(c.file, bytes);
                break;
            case TEN_BYTES: WriteFile(c.file, Bytes(10, 7)); break;
            }
        }
        EXPECT_EQ(INITIALIZE("tbclassc.bin", "super.bin"), c.result);
        EXPECT_EQ(MainBookBuffer().bytes != nullptr, c.main_loaded);
        EXPECT_EQ(TournamentBookBuffer().bytes != nullptr, c.tournament_loaded);
        // Whatever was loaded answers lookups without fault.
        const Lookup lookup = FindOpening(StartFen);
        EXPECT_EQ(lookup.result, 0);
        EXPECT_EQ(lookup.count, c.main_loaded ? 1 : 0);
        if (c.replacement == DIRECTORY) std::filesystem::remove(c.file);
    }
}

TEST_F(Book, InitialPositionCandidatesInBookOrder) {
    const Bytes tournament = TournamentBookOf({
        "e2e4 e7e5 g1f3",
        "d2d4 d7d5",
        "c2c4? e7e5",   // kept in the tree, not offered
        "e2e4 c7c5",
        "g1f3 g8f6",
    });
    // The initial hash comes from whatever tables are loaded.
    for (unsigned seed : {1u, 2u}) {
        WriteRandomTables(seed);
        LoadBooks(tournament, BookOf({"b1c3"}));
        const Lookup lookup = FindOpening(StartFen);
        EXPECT_EQ(lookup.result, 0);
        EXPECT_EQ(lookup.candidates, (Candidates{"E2E4", "D2D4", "G1F3"}));
        EXPECT_EQ(lookup.count, 3);
        EXPECT_TRUE(lookup.from + lookup.to == "E2E4" || lookup.from + lookup.to == "D2D4" ||
                    lookup.from + lookup.to == "G1F3")
            << lookup.from << lookup.to;
    }
    EXPECT_EQ(FindOpening(FenAfter("e2e4")).candidates, (Candidates{"E7E5", "C7C5"}));
    // An unplayable move still leads to the rest of its line.
    EXPECT_EQ(FindOpening(FenAfter("c2c4 e7e5")).count, 0);
    EXPECT_EQ(FindOpening(FenAfter("c2c4")).candidates, (Candidates{"E7E5"}));
}

TEST_F(Book, ParityRuleAndMainBookFallback) {
    LoadBooks(TournamentBookOf({"e2e4 e7e5", "d2d4"}), BookOf({"c2c4 c7c5 b1c3", "e2e4 c7c5"}));
    // The initial board with Black to move matches every line at its first move, which
    // belongs to White: nothing in either book.
    const Lookup black = FindOpening("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(black.result, 0);
    EXPECT_EQ(black.count, 0);
    EXPECT_EQ(black.from, "");
    EXPECT_EQ(black.to, "");
    // The tournament book has an answer: the main book is not asked.
    EXPECT_EQ(FindOpening(FenAfter("e2e4")).candidates, (Candidates{"E7E5"}));
    // It has none: the main book answers.
    EXPECT_EQ(FindOpening(FenAfter("c2c4 c7c5")).candidates, (Candidates{"B1C3"}));
    EXPECT_EQ(FindOpening(FenAfter("d2d4")).count, 0);
}

TEST_F(Book, TranspositionCastlingAndEnPassantLines) {
    LoadBooks(TournamentBookOf({"h2h3"}),
              BookOf({
                  "g1f3 g8f6 d2d4 d7d5 c2c4",
                  "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6 d2d3",
                  "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8 f2f3",
                  "e2e4 a7a6 e4e5 d7d5 e5d6 c7d6 b1c3",
                  "h2h4 e7e5 h4h5 e5e4 d2d4 e4d3 c2d3",
              }));
    struct Case {
        const char* moves;
        Candidates  expected;
    };
    const Case cases[] = {
        {"d2d4 d7d5 g1f3 g8f6", {"C2C4"}},                     // another move order
        {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5", {"E1G1"}},           // castling as the king's move
        {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1", {"G8F6"}},      // after the rook's move
        {"e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1 g8f6", {"D2D3"}},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1", {"E8C8"}},
        {"d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8", {"F2F3"}},
        {"e2e4 a7a6 e4e5 d7d5 e5d6", {"C7D6"}},                // White takes en passant
        {"h2h4 e7e5 h4h5 e5e4 d2d4 e4d3", {"C2D3"}},           // Black takes en passant
    };
    for (const Case& c : cases) {
        const Lookup lookup = FindOpening(FenAfter(c.moves));
        EXPECT_EQ(lookup.result, 0) << c.moves;
        EXPECT_EQ(lookup.candidates, c.expected) << c.moves;
    }
}

TEST_F(Book, AtMostThirtyTwoDistinctCandidates) {
    std::vector<std::string> lines;
    for (char file = 'a'; file <= 'h'; ++file)
        for (const char* to : {"3", "4", "5", "6", "7"})
            lines.push_back(std::string{file, '2', file} + to);
    lines.push_back("a2a3");   // again: no second entry in the list
    LoadBooks(TournamentBookOf(lines), BookOf({"a2a3"}));
    const Lookup lookup = FindOpening(StartFen);
    ASSERT_EQ(lookup.count, BookMaxCandidates);
    EXPECT_EQ(lookup.candidates.front(), "A2A3");
    EXPECT_EQ(lookup.candidates.back(), "G2G4");   // the 32nd of 40
}

// Lines deeper than the line store are replayed as far as it reaches; the walk still
// finds the trees that follow them.
TEST_F(Book, LinesDeeperThanTheLineStore) {
    std::string deep;
    for (int i = 0; i < 198 / 4; ++i) deep += "g1f3 g8f6 f3g1 f6g8 ";
    deep += "g1f3 g8f6 e2e4 e7e5 d2d4 d7d5 ";   // entries 196 to 201
    for (int i = 0; i < 3; ++i) deep += "b1c3 b8c6 c3b1 c6b8 ";
    // The branch below the store's depth must lead the walk back to h2h3, not to a root.
    LoadBooks(TournamentBookOf({deep + "a2a3 a7a6", deep + "h2h3", "c2c4 c7c5"}),
              BookOf({"b1c3"}));
    EXPECT_EQ(FindOpening(StartFen).candidates, (Candidates{"G1F3", "C2C4"}));
    EXPECT_EQ(FindOpening(FenAfter("g1f3 g8f6 e2e4")).candidates, (Candidates{"E7E5"}));
    // Reached only after the 200th entry: not compared.
    EXPECT_EQ(FindOpening(FenAfter("g1f3 g8f6 e2e4 e7e5")).count, 0);
    EXPECT_EQ(FindOpening(FenAfter("c2c4")).candidates, (Candidates{"C7C5"}));
}

TEST_F(Book, UnreadableFenGivesResultThree) {
    LoadBooks(TournamentBookOf({"e2e4"}), BookOf({"e2e4"}));
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",   // nine ranks
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",                  // no blank
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",                   // ends early
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",
        "",
    };
    for (const char* fen : fens) {
        const Lookup lookup = FindOpening(fen);
        EXPECT_EQ(lookup.result, 3) << fen;
        EXPECT_EQ(lookup.count, -7) << fen;   // not written
        EXPECT_EQ(lookup.from, "") << fen;
        EXPECT_EQ(lookup.to, "") << fen;
    }
    // Only the placement and the side are read.
    EXPECT_EQ(FindOpening("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w").count, 1);
}

TEST_F(Book, WeightedChoice) {
    // Three candidates weigh 8, 4 and 2: a period of 14 in r AND 63.
    for (int r = 0; r < 200; ++r) {
        const int masked   = r & 63;
        const int cycle    = masked == 0 ? 0 : (masked - 1) % 14 + 1;
        const int expected = cycle <= 8 ? 0 : cycle <= 12 ? 1 : 2;
        EXPECT_EQ(ChooseBookCandidate(r, 3), expected) << r;
    }
    EXPECT_EQ(ChooseBookCandidate(15, 3), 0);
    EXPECT_EQ(ChooseBookCandidate(9998, 1), 0);
    // Candidates from the 14th on have no weight.
    for (int r = 0; r < 64; ++r) EXPECT_LT(ChooseBookCandidate(r, 32), 13) << r;
    EXPECT_EQ(ChooseBookCandidate(8 + 4 + 2 + 10, 32), 12);

    // Through the lookup every candidate turns up, the first most often.
    LoadBooks(TournamentBookOf({"e2e4", "d2d4", "c2c4"}), BookOf({"e2e4"}));
    std::vector<int> chosen(3);
    for (int i = 0; i < 300; ++i) {
        const Lookup lookup = FindOpening(StartFen);
        const std::string move = lookup.from + lookup.to;
        ASSERT_TRUE(move == "E2E4" || move == "D2D4" || move == "C2C4") << move;
        ++chosen[move == "E2E4" ? 0 : move == "D2D4" ? 1 : 2];
    }
    EXPECT_GT(chosen[0], chosen[1]);
    EXPECT_GT(chosen[2], 0);
}

// Books of random bytes, books without a marker and books whose bits make no sense:
// the lookup ends inside its buffers with well-formed answers.
TEST_F(Book, DamagedBooksNeverFault) {
    const std::string fens[] = {
        StartFen,
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
        FenAfter("e2e4"),
        FenAfter("e2e4 e7e5 g1f3"),
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "8/8/8/8/8/8/8/8 b - - 0 1",
    };
    std::mt19937 generator(2024);
    const auto   check_lookups = [&](const char* what) {
        for (const std::string& fen : fens) {
            const Lookup lookup = FindOpening(fen);
            ASSERT_EQ(lookup.result, 0) << what;
            ASSERT_GE(lookup.count, 0) << what;
            ASSERT_LE(lookup.count, BookMaxCandidates) << what;
            for (const std::string& move : lookup.candidates)
                for (int i = 0; i < 4; i += 2)
                    ASSERT_TRUE(move[i] >= 'A' && move[i] <= 'H' && move[i + 1] >= '1' &&
                                move[i + 1] <= '8')
                        << what << ": " << move;
        }
    };
    for (int round = 0; round < 60; ++round) {
        const std::size_t sizes[] = {1, 2, 3, 5, 64, 1000, 4097, 40000};
        Bytes             books[2];
        for (Bytes& book : books) {
            book.resize(sizes[generator() % 8] + generator() % 3);
            for (unsigned char& byte : book) byte = (unsigned char)generator();
        }
        WriteFile("tbclassc.bin", books[0]);
        WriteFile("super.bin", books[1]);
        const int result = INITIALIZE("tbclassc.bin", "super.bin");
        ASSERT_TRUE(result == 0 || result == 1) << result;
        check_lookups("random bytes");
    }
    // Uniform books with no marker of their own: no end-of-line bit (one endless line),
    // only leaves, only last alternatives.
    for (const Bytes& entry : {Bytes{0x0C, 0x1C}, Bytes{0x8C, 0x5C}, Bytes{0xCC, 0x5C},
                               Bytes{0x4C, 0x5C}, Bytes{0xFF, 0x7F}, Bytes{0x00, 0x00}}) {
        Bytes book;
        for (int i = 0; i < 30000; ++i) book.insert(book.end(), entry.begin(), entry.end());
        WriteFile("tbclassc.bin", book);
        WriteFile("super.bin", book);
        ASSERT_EQ(INITIALIZE("tbclassc.bin", "super.bin"), 0);
        check_lookups("uniform book");
    }
}

TEST(BookExports, EntryPointsAreInTheDynamicSymbolTable) {
    if (std::system("command -v nm > /dev/null 2>&1") != 0) GTEST_SKIP() << "no nm";
    const std::string command = std::string("nm -D '") + TOLVAR_BINARY + "'";
    std::FILE*        pipe    = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char        buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        symbols.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    for (const char* name : {" T INITIALIZE\n", " T FIND_OPENING\n", " T CLOSE_BOOK\n"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;
}

}   // namespace
