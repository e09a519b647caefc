// FIND_OPENING over arbitrary book bytes. The input is split into the two book files:
// bytes 0-1 give the tournament book's length (little-endian), byte 2 the length of a
// FEN; then follow the tournament book, the FEN and the main book (the rest). An input
// of fewer than three bytes is a main book alone. INITIALIZE loads the files written
// from it, FIND_OPENING looks up a few fixed positions and the fuzzed FEN, and
// CLOSE_BOOK frees them again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "book/book.h"
#include "fuzz_support.h"

namespace {

constexpr const char* TournamentName = "tournament.bin";
constexpr const char* MainName       = "main.bin";

constexpr const char* FixedFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3 0 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4",
};

bool IsSquareName(const char* text) {
    return text[0] >= 'A' && text[0] <= 'H' && text[1] >= '1' && text[1] <= '8' && text[2] == '\0';
}

void LookUp(const char* fen) {
    char         from[3], to[3];
    char         from_files[BookMaxCandidates], from_ranks[BookMaxCandidates];
    char         to_files[BookMaxCandidates], to_ranks[BookMaxCandidates];
    std::int32_t count  = -1;
    const int    result = FIND_OPENING(fen, from, to, from_files, from_ranks, to_files, to_ranks, &count);
    if (result != BOOK_OK) return;
    if (count < 0 || count > BookMaxCandidates) std::abort();
    if (count > 0 && (!IsSquareName(from) || !IsSquareName(to))) std::abort();
    for (int i = 0; i < count; ++i) {
        const char move[2][3] = {{from_files[i], from_ranks[i], '\0'}, {to_files[i], to_ranks[i], '\0'}};
        if (!IsSquareName(move[0]) || !IsSquareName(move[1])) std::abort();
    }
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterScratchDirectory(argc, argv, {"random1.bin", "random2.bin"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t tournament_size = 0, fen_size = 0, offset = 0;
    if (size >= 3) {
        tournament_size = std::min<std::size_t>(data[0] | std::size_t(data[1]) << 8, size - 3);
        fen_size        = std::min<std::size_t>(data[2], size - 3 - tournament_size);
        offset          = 3;
    }
    const std::uint8_t* tournament = data + offset;
    const std::string   fen(reinterpret_cast<const char*>(tournament + tournament_size), fen_size);
    const std::uint8_t* main_book = tournament + tournament_size + fen_size;
    const std::size_t   main_size = size - offset - tournament_size - fen_size;
    if (!WriteScratchFile(TournamentName, tournament, tournament_size) ||
        !WriteScratchFile(MainName, main_book, main_size))
        std::abort();

    const std::int32_t loaded = INITIALIZE(TournamentName, MainName);
    if (loaded == BOOK_OK || loaded == BOOK_NO_TOURNAMENT_BOOK) {
        for (const char* fixed : FixedFens) LookUp(fixed);
        if (fen_size > 0) LookUp(fen.c_str());
    }
    CLOSE_BOOK();
    return 0;
}
