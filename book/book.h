// The opening book module: loads the book files and looks positions up in them. It
// knows nothing of the engine's types; positions come in as FEN text and moves go out
// as square names (file letter A-H, rank digit 1-8).
#pragma once
#include <cstddef>
#include <cstdint>

// Result codes of INITIALIZE and FIND_OPENING.
enum BookResult : std::int32_t {
    BOOK_OK                 = 0,
    BOOK_NO_TOURNAMENT_BOOK = 1,   // tournament book unopenable or empty; the main book is loaded
    BOOK_NO_RANDOM_TABLES   = 2,   // random1.bin or random2.bin unopenable or short of 1,120 numbers
    BOOK_NO_MAIN_BOOK       = 3,   // main book cannot be opened, is no regular file or its read fails
    BOOK_EMPTY_OR_NO_MEMORY = 4,   // main book empty, or no memory for a book buffer
    BOOK_BAD_FEN            = 3,   // FIND_OPENING: the FEN text cannot be read
};

constexpr int BookMaxCandidates = 32;   // room the candidate lists must have
constexpr int BookMaxLineDepth  = 200;  // moves of a line that the lookup replays

extern "C" {
// Reads random1.bin, random2.bin and the two books from the working directory.
std::int32_t INITIALIZE(const char* tournament_book, const char* main_book);

// Looks the position of `fen` up: the tournament book first, the main book when the
// tournament book has nothing. On result 0 `candidate_count` receives the number of
// distinct playable moves found, the four lists their squares in book order (no
// terminators, room for BookMaxCandidates each), and `from`/`to` (room for 3) the move
// chosen among them at random, weighted towards the first ones. Result 3: unreadable FEN.
std::int32_t FIND_OPENING(const char* fen, char* from, char* to, char* from_files,
                          char* from_ranks, char* to_files, char* to_ranks,
                          std::int32_t* candidate_count);

void CLOSE_BOOK();
}

// Read-only views of the loaded books, each the file's bytes followed by the end marker.
struct BookBufferView {
    const unsigned char* bytes;   // null when the book is not loaded
    std::size_t          size;
};
BookBufferView MainBookBuffer();
BookBufferView TournamentBookBuffer();

// The weighted choice: the 0-based candidate position chosen for random number r
// (0 to 9,998) among `count` candidates.
int ChooseBookCandidate(int r, int count);
