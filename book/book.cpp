#include "book/book.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int RandomTableSize = 1120;
constexpr int BoardSize       = 80;   // index 10 * file + rank; last digit 0 or 9 is border

constexpr unsigned char EndOfLineBit       = 0x80;   // byte 0: the entry has no children
constexpr unsigned char LastAlternativeBit = 0x40;   // byte 0: no sibling follows
constexpr unsigned char SquareBits         = 0x3F;
constexpr unsigned char PlayableMark       = 0x40;   // byte 1 at or above it: offered

constexpr std::int8_t Border = 0;
constexpr std::int8_t Empty  = 1;
enum BookPiece : std::int8_t {
    WHITE_PAWN = 2, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN, WHITE_KING,
    BLACK_PAWN, BLACK_KNIGHT, BLACK_BISHOP, BLACK_ROOK, BLACK_QUEEN, BLACK_KING,
};
constexpr char PieceLetters[] = "??PNBRQKpnbrqk??";   // the code is the letter's position

constexpr char FileLetters[] =
    "XAAAAAAAAXXBBBBBBBBXXCCCCCCCCXXDDDDDDDDXXEEEEEEEEXXFFFFFFFFXXGGGGGGGGXXHHHHHHHH";
constexpr char RankDigits[] =
    "X12345678XX12345678XX12345678XX12345678XX12345678XX12345678XX12345678XX12345678";

// Weight of each candidate position in the random choice.
constexpr int SelectionWeights[BookMaxCandidates] = {8, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

using BookBoard = std::array<std::int8_t, BoardSize>;

constexpr bool IsBoardIndex(int index) {
    return index >= 1 && index <= 78 && index % 10 != 0 && index % 10 != 9;
}

// Book square (a1 = 0, b1 = 1, ..., h8 = 63) to board index.
constexpr int BookSquareIndex(int square) { return 10 * (square % 8) + square / 8 + 1; }

// FEN square (a8 = 0, b8 = 1, ..., h1 = 63) to board index.
constexpr int FenSquareIndex(int square) { return 10 * (square % 8) + 8 - square / 8; }

constexpr BookBoard MakeInitialBoard() {
    BookBoard board{};
    constexpr std::int8_t back_rank[8] = {WHITE_ROOK, WHITE_KNIGHT, WHITE_BISHOP, WHITE_QUEEN,
                                          WHITE_KING, WHITE_BISHOP, WHITE_KNIGHT, WHITE_ROOK};
    for (int index = 0; index < BoardSize; ++index) {
        if (!IsBoardIndex(index)) continue;
        const int file = index / 10, rank = index % 10;
        std::int8_t piece = Empty;
        if (rank == 1) piece = back_rank[file];
        if (rank == 2) piece = WHITE_PAWN;
        if (rank == 7) piece = BLACK_PAWN;
        if (rank == 8) piece = std::int8_t(back_rank[file] + 6);
        board[index] = piece;
    }
    return board;
}
constexpr BookBoard InitialBoard = MakeInitialBoard();

struct KeyPair {
    std::uint32_t a;
    std::uint32_t b;
    bool operator==(const KeyPair&) const = default;
};

struct BookBuffer {
    unsigned char* bytes = nullptr;
    std::size_t    size  = 0;
};

// Module state. Only the engine thread uses it.
std::uint32_t RandomTableA[RandomTableSize];
std::uint32_t RandomTableB[RandomTableSize];
KeyPair       InitialKeys;
BookBuffer    MainBook;
BookBuffer    TournamentBook;
std::int32_t  ResultCode;
std::int32_t  CandidateCount;
std::mt19937  RandomGenerator;

BookBoard   Board;
KeyPair     RunningKeys;
std::int8_t CandidateFrom[BookMaxCandidates];
std::int8_t CandidateTo[BookMaxCandidates];

void FreeBook(BookBuffer& book) {
    std::free(book.bytes);
    book = BookBuffer{};
}

KeyPair ComputeBookKeys(const BookBoard& board) {
    KeyPair keys{0, 0};
    for (int index = 1; index < BoardSize - 1; ++index) {
        const int piece = board[index];
        if (piece < WHITE_PAWN) continue;
        keys.a ^= RandomTableA[80 * piece + index];
        keys.b ^= RandomTableB[80 * piece + index];
    }
    return keys;
}

void ToggleKeys(int piece, int index) {
    RunningKeys.a ^= RandomTableA[80 * piece + index];
    RunningKeys.b ^= RandomTableB[80 * piece + index];
}

void MakeBookMove(int from, int to) {
    const int piece    = Board[from];
    const int captured = Board[to];
    ToggleKeys(piece, from);
    ToggleKeys(piece, to);
    Board[to]   = std::int8_t(piece);
    Board[from] = Empty;
    if (captured != Empty) ToggleKeys(captured, to);

    if (piece == WHITE_KING || piece == BLACK_KING) {
        // Castling moves the rook across the king; a two-file king move at the edge of
        // the board (only in a damaged book) has no rook square and moves no rook.
        const std::int8_t rook = std::int8_t(piece - 2);
        if (to - from == 20 && IsBoardIndex(to + 10)) {
            Board[to + 10] = Empty;
            Board[to - 10] = rook;
            RunningKeys    = ComputeBookKeys(Board);
        } else if (to - from == -20 && IsBoardIndex(to - 20)) {
            Board[to - 20] = Empty;
            Board[to + 10] = rook;
            RunningKeys    = ComputeBookKeys(Board);
        }
    }
    // A pawn's diagonal step onto an empty square takes the pawn that passed it (the
    // border square beside the back rank, reached only in a damaged book, stays border).
    if (piece == WHITE_PAWN && captured == Empty && to - from != 1 && to - from != 2) {
        if (IsBoardIndex(to - 1)) Board[to - 1] = Empty;
        RunningKeys = ComputeBookKeys(Board);
    }
    if (piece == BLACK_PAWN && captured == Empty && from - to != 1 && from - to != 2) {
        if (IsBoardIndex(to + 1)) Board[to + 1] = Empty;
        RunningKeys = ComputeBookKeys(Board);
    }
}

// Reads the FEN's piece placement onto the board; the side to move is 0 for White and
// 1 for Black, or -1 when the text cannot be read.
int ReadBookFen(const char* fen) {
    for (int index = 0; index < BoardSize; ++index)
        Board[index] = IsBoardIndex(index) ? Empty : Border;
    int         square = 0;
    const char* text   = fen;
    while (square < 64) {
        const char c = *text++;
        if (c == '/') continue;
        if (c >= '1' && c <= '8') {
            square += c - '0';
            continue;
        }
        const char* letter = c == '\0' ? nullptr : std::strchr(PieceLetters + 2, c);
        if (letter == nullptr || letter >= PieceLetters + 14) return -1;
        Board[FenSquareIndex(square)] = std::int8_t(letter - PieceLetters);
        ++square;
    }
    if (text[0] != ' ') return -1;
    if (text[1] == 'w') return 0;
    if (text[1] == 'b') return 1;
    return -1;
}

void AddCandidate(const unsigned char* entry, char* from_files, char* from_ranks,
                  char* to_files, char* to_ranks) {
    const std::int8_t from = std::int8_t(BookSquareIndex(entry[0] & SquareBits));
    const std::int8_t to   = std::int8_t(BookSquareIndex(entry[1] & SquareBits));
    for (int i = 0; i < CandidateCount; ++i)
        if (CandidateFrom[i] == from && CandidateTo[i] == to) return;
    if (CandidateCount >= BookMaxCandidates) return;
    const int slot      = CandidateCount++;
    CandidateFrom[slot] = from;
    CandidateTo[slot]   = to;
    from_files[slot]    = FileLetters[from];
    from_ranks[slot]    = RankDigits[from];
    to_files[slot]      = FileLetters[to];
    to_ranks[slot]      = RankDigits[to];
}

// Replays the line's entries 0 to `last` from the initial position; at the first
// position equal to the target the entry played from it is examined as a candidate.
void ReplayLine(const unsigned char (*line)[2], int last, KeyPair target, int side,
                char* from_files, char* from_ranks, char* to_files, char* to_ranks) {
    Board = InitialBoard;
    RunningKeys = InitialKeys;
    for (int j = 0; j <= last; ++j) {
        if (RunningKeys == target) {
            if (line[j][1] >= PlayableMark && j % 2 == side)
                AddCandidate(line[j], from_files, from_ranks, to_files, to_ranks);
            return;
        }
        MakeBookMove(BookSquareIndex(line[j][0] & SquareBits),
                     BookSquareIndex(line[j][1] & SquareBits));
    }
}

bool IsEndMarker(const BookBuffer& book, std::size_t offset, bool tournament) {
    const unsigned char* bytes = book.bytes;
    if (bytes[offset + 1] != 0xFF) return false;
    if (bytes[offset] == 0xFF) return true;
    // The tournament book's marker replaces its last two bytes, which for an odd-sized
    // file starts in the middle of an entry.
    return tournament && offset + 2 < book.size && bytes[offset + 2] == 0xFF;
}

// Walks every line of the book and replays it against the target. The walk reads each
// entry once and never beyond the buffer, whatever the entries' bits say.
void ScanBook(const BookBuffer& book, bool tournament, KeyPair target, int side,
              char* from_files, char* from_ranks, char* to_files, char* to_ranks) {
    unsigned char line[BookMaxLineDepth][2];
    // Last-alternative bits of the entries below the replayed depth, so that the walk
    // finds its way back up out of an overlong line.
    std::vector<bool> deep_last_alternative;
    int               depth = 0;
    for (std::size_t offset = 0; book.bytes && offset + 1 < book.size; offset += 2) {
        if (IsEndMarker(book, offset, tournament)) return;
        const unsigned char* entry = book.bytes + offset;
        if (depth < BookMaxLineDepth) {
            line[depth][0] = entry[0];
            line[depth][1] = entry[1];
        } else {
            deep_last_alternative.resize(std::size_t(depth - BookMaxLineDepth + 1));
            deep_last_alternative.back() = (entry[0] & LastAlternativeBit) != 0;
        }
        if (!(entry[0] & EndOfLineBit)) {
            ++depth;
            continue;
        }
        const int last = depth < BookMaxLineDepth ? depth : BookMaxLineDepth - 1;
        ReplayLine(line, last, target, side, from_files, from_ranks, to_files, to_ranks);
        if (!(entry[0] & LastAlternativeBit)) continue;
        // Up to the nearest ancestor with a sibling still to come, or a new tree.
        int ancestor = depth - 1;
        for (; ancestor >= 0; --ancestor) {
            const bool last_alternative =
                ancestor < BookMaxLineDepth
                    ? (line[ancestor][0] & LastAlternativeBit) != 0
                    : deep_last_alternative[std::size_t(ancestor - BookMaxLineDepth)];
            if (!last_alternative) break;
        }
        depth = ancestor >= 0 ? ancestor : 0;
    }
}

void WriteSquare(char* text, int index) {
    text[0] = FileLetters[index];
    text[1] = RankDigits[index];
    text[2] = '\0';
}

// Opens a file for reading only when it is a regular file: a directory or a device in
// place of a book or random file counts as a file that cannot be opened.
std::FILE* OpenRegularFile(const char* name) {
    std::error_code error;
    if (!name || !std::filesystem::is_regular_file(name, error)) return nullptr;
    return std::fopen(name, "rb");
}

enum class FileLoad { LOADED, UNOPENABLE, EMPTY, NO_MEMORY };

// Reads a whole book file into a buffer of its size plus two bytes. A read that ends
// before the size found by seeking is a failed read: the file counts as unopenable.
FileLoad LoadBookFile(const char* name, BookBuffer& book) {
    std::FILE* file = OpenRegularFile(name);
    if (!file) return FileLoad::UNOPENABLE;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    std::rewind(file);
    if (size <= 0) {
        std::fclose(file);
        return FileLoad::EMPTY;
    }
    unsigned char* bytes = nullptr;
    if (std::size_t(size) <= std::numeric_limits<std::size_t>::max() - 2)
        bytes = static_cast<unsigned char*>(std::calloc(std::size_t(size) + 2, 1));
    if (!bytes) {
        std::perror("memory failure");
        std::fclose(file);
        return FileLoad::NO_MEMORY;
    }
    const std::size_t read = std::fread(bytes, 1, std::size_t(size), file);
    std::fclose(file);
    if (read != std::size_t(size)) {
        std::free(bytes);
        return FileLoad::UNOPENABLE;
    }
    book.bytes = bytes;
    book.size  = std::size_t(size) + 2;
    return FileLoad::LOADED;
}

std::uint32_t LittleEndianWord(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

using RandomTable = std::array<std::uint32_t, RandomTableSize>;

// Reads one table of random numbers. A file shorter than the table would leave entries
// unset (an empty one hashes every position alike): it counts as unopenable.
bool ReadRandomTable(const char* name, RandomTable& table) {
    std::FILE* file = OpenRegularFile(name);
    if (!file) return false;
    unsigned char bytes[RandomTableSize * 4];
    const bool    complete = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    std::fclose(file);
    if (!complete) return false;
    for (int i = 0; i < RandomTableSize; ++i) table[i] = LittleEndianWord(bytes + 4 * i);
    return true;
}

int LoadBooks(const char* tournament_name, const char* main_name) {
    RandomGenerator.seed(std::uint32_t(std::time(nullptr)));

    RandomTable first, second;
    if (!ReadRandomTable("random1.bin", first) || !ReadRandomTable("random2.bin", second))
        return BOOK_NO_RANDOM_TABLES;
    std::copy(first.begin(), first.end(), RandomTableA);
    std::copy(second.begin(), second.end(), RandomTableB);
    InitialKeys = ComputeBookKeys(InitialBoard);

    switch (LoadBookFile(main_name, MainBook)) {
    case FileLoad::LOADED: break;
    case FileLoad::UNOPENABLE: return BOOK_NO_MAIN_BOOK;
    case FileLoad::EMPTY:
    case FileLoad::NO_MEMORY: return BOOK_EMPTY_OR_NO_MEMORY;
    }
    const std::size_t main_size = MainBook.size - 2;
    if (main_size % 2 == 1) MainBook.bytes[main_size - 1] = 0xFF;
    MainBook.bytes[main_size]     = 0xFF;
    MainBook.bytes[main_size + 1] = 0xFF;

    switch (LoadBookFile(tournament_name, TournamentBook)) {
    case FileLoad::LOADED: break;
    case FileLoad::NO_MEMORY: return BOOK_EMPTY_OR_NO_MEMORY;
    case FileLoad::UNOPENABLE:
    case FileLoad::EMPTY: return BOOK_NO_TOURNAMENT_BOOK;
    }
    // A tournament book shorter than one entry would have its marker written before its
    // buffer: it counts as empty.
    const std::size_t tournament_size = TournamentBook.size - 2;
    if (tournament_size < 2) {
        FreeBook(TournamentBook);
        return BOOK_NO_TOURNAMENT_BOOK;
    }
    TournamentBook.bytes[tournament_size - 2] = 0xFF;
    TournamentBook.bytes[tournament_size - 1] = 0xFF;
    return BOOK_OK;
}

}   // namespace

extern "C" std::int32_t INITIALIZE(const char* tournament_book, const char* main_book) {
    // A repeated load replaces the books of the previous one.
    CLOSE_BOOK();
    ResultCode = LoadBooks(tournament_book, main_book);
    return ResultCode;
}

extern "C" std::int32_t FIND_OPENING(const char* fen, char* from, char* to, char* from_files,
                                     char* from_ranks, char* to_files, char* to_ranks,
                                     std::int32_t* candidate_count) {
    from[0]        = '\0';
    to[0]          = '\0';
    ResultCode     = BOOK_OK;
    CandidateCount = 0;
    const int r    = std::uniform_int_distribution<int>(0, 9998)(RandomGenerator);

    const int side = fen ? ReadBookFen(fen) : -1;
    if (side < 0) {
        ResultCode = BOOK_BAD_FEN;
        return ResultCode;
    }
    const KeyPair target = ComputeBookKeys(Board);

    if (TournamentBook.bytes)
        ScanBook(TournamentBook, true, target, side, from_files, from_ranks, to_files, to_ranks);
    if (CandidateCount == 0)
        ScanBook(MainBook, false, target, side, from_files, from_ranks, to_files, to_ranks);
    *candidate_count = CandidateCount;
    if (CandidateCount == 0) return ResultCode;

    const int chosen = ChooseBookCandidate(r, CandidateCount);
    WriteSquare(from, CandidateFrom[chosen]);
    WriteSquare(to, CandidateTo[chosen]);
    return ResultCode;
}

extern "C" void CLOSE_BOOK() {
    FreeBook(TournamentBook);
    FreeBook(MainBook);
}

BookBufferView MainBookBuffer() { return {MainBook.bytes, MainBook.size}; }
BookBufferView TournamentBookBuffer() { return {TournamentBook.bytes, TournamentBook.size}; }

int ChooseBookCandidate(int r, int count) {
    if (count <= 0) return -1;
    r &= 63;
    for (int position = 0;; position = (position + 1) % count) {
        r -= SelectionWeights[position];
        if (r <= 0) return position;
    }
}
