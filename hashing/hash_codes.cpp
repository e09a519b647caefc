#include "hashing/hash_codes.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>

#include "frontend/output.h"
#include "frontend/platform.h"

std::uint64_t PieceSquareKeys[16][128];
std::uint64_t CastleKeys[2][4];
std::uint64_t SideKeys[2];
std::uint64_t EnPassantKeys[128];

namespace {

bool          HashCodesLoaded = false;
std::uint64_t HashCodeList[HashCodeCount];   // the key file's image, in key order

// Spreads the flat list over the tables in key order: 64 on-board squares per piece
// code, then White's castling states and side key, Black's, and the en passant squares.
void DistributeKeys(const std::uint64_t (&keys)[HashCodeCount]) {
    int next = 0;
    for (int code = 0; code < 16; ++code)
        for (int square = 0; square < 128; ++square)
            PieceSquareKeys[code][square] = IsOnBoard(square) ? keys[next++] : 0;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (int state = 0; state < 4; ++state) CastleKeys[colour][state] = keys[next++];
        SideKeys[colour] = keys[next++];
    }
    for (int square = 0; square < 128; ++square)
        EnPassantKeys[square] = IsOnBoard(square) ? keys[next++] : 0;
}

// Number of bytes read, -1 when the file cannot be opened.
int ReadKeyFile(const char* path, std::uint64_t (&keys)[HashCodeCount]) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return -1;
    LogMessage(LOG_INFO, "Reading %s\n", path);
    unsigned char bytes[HashCodeFileSize];
    const int     length = int(std::fread(bytes, 1, sizeof bytes, file));
    std::fclose(file);
    for (int k = 0; k < length / 8; ++k) {
        std::uint64_t key = 0;
        for (int b = 7; b >= 0; --b) key = key << 8 | bytes[8 * k + b];
        keys[k] = key;
    }
    return length;
}

// Why the keys cannot serve, or null when they can. A zero key leaves its feature out of
// every code, and two equal keys make positions that differ in those features collide:
// a file of zeros would give every position the same code.
const char* KeyFault(const std::uint64_t (&keys)[HashCodeCount]) {
    if (std::find(std::begin(keys), std::end(keys), 0) != std::end(keys)) return "holds a zero key";
    std::uint64_t sorted[HashCodeCount];
    std::copy(std::begin(keys), std::end(keys), sorted);
    std::sort(std::begin(sorted), std::end(sorted));
    if (std::adjacent_find(std::begin(sorted), std::end(sorted)) != std::end(sorted)) return "repeats a key";
    return nullptr;
}

std::uint64_t DrawSecureKey(void*) { return DrawRandomKey(); }

constexpr std::uint64_t SeededKeySeed = 0x746f6c7661722d31ULL;

std::uint64_t DrawSeededKey(void* source) { return (*static_cast<std::mt19937_64*>(source))(); }

}   // namespace

void LoadHashCodes() {
    if (HashCodesLoaded) return;
    LoadHashCodesFrom("hashcodes.bin");
    HashCodesLoaded = true;
}

int LoadHashCodesFrom(const char* path) {
    std::uint64_t (&keys)[HashCodeCount] = HashCodeList;
    // A FIFO, a device or a directory in the file's place would block or mislead the read:
    // it counts as no key file.
    std::error_code error;
    const bool      irregular = std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error);
    const int       length    = irregular ? -1 : ReadKeyFile(path, keys);
    int             from_file = 0;
    if (irregular) {
        LogMessage(LOG_WARNING, "%s is not a regular file. Creating keys\n", path);
        GenerateHashCodes(keys);
    } else if (length < 0) {
        LogMessage(LOG_INFO, "Cannot open %s. Creating keys\n", path);
        GenerateHashCodes(keys);
    } else if (length < HashCodeFileSize) {
        // The keys past the end would stay zero and distinct positions would share codes.
        LogMessage(LOG_WARNING, "%s is too short (%d bytes). Creating keys\n", path, length);
        GenerateHashCodes(keys);
    } else if (const char* fault = KeyFault(keys)) {
        LogMessage(LOG_WARNING, "%s %s. Creating keys\n", path, fault);
        GenerateHashCodes(keys);
    } else {
        from_file = 1;
    }
    DistributeKeys(keys);
    return from_file;
}

void FillKeysWithMinDistance(std::uint64_t (&keys)[HashCodeCount],
                             std::uint64_t (*draw_key)(void* source), void* source) {
    for (int i = 0; i < HashCodeCount; ++i) {
        bool accepted = false;
        while (!accepted) {
            keys[i]  = draw_key(source);
            accepted = true;
            for (int j = 0; j < i && accepted; ++j)
                accepted = CountDifferingBits(keys[i], keys[j]) >= MinKeyDistance;
        }
    }
}

void GenerateHashCodes(std::uint64_t (&keys)[HashCodeCount]) {
    FillKeysWithMinDistance(keys, DrawSecureKey, nullptr);
}

void GenerateSeededHashCodes(std::uint64_t (&keys)[HashCodeCount]) {
    std::mt19937_64 generator(SeededKeySeed);
    FillKeysWithMinDistance(keys, DrawSeededKey, &generator);
}

void UseSeededHashCodes() {
    GenerateSeededHashCodes(HashCodeList);
    DistributeKeys(HashCodeList);
}

std::uint64_t DrawRandomKey() {
    const std::uint64_t high = SecureRandom32();
    const std::uint64_t low  = SecureRandom32();
    return high << 32 | low;
}

int CountDifferingBits(std::uint64_t a, std::uint64_t b) { return std::popcount(a ^ b); }

std::uint64_t ComputePositionHash(const Position& position) {
    std::uint64_t hash = 0;
    for (int square = 0; square < 128; ++square) {
        if (!IsOnBoard(square)) continue;
        const int code = position.board[square];
        if (code != EMPTY) hash ^= PieceSquareKeys[code][square];
    }
    hash ^= EnPassantKeyFor(position.board, position.ep_square, position.side_to_move);
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const int state = position.castling[colour];
        if (state != CASTLE_NONE && state != CASTLE_DONE) hash ^= CastleKeys[colour][state];
    }
    return hash ^ SideKeys[position.side_to_move];
}
