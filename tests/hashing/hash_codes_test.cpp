/*
 * Tests how a position's hash is put together from the key tables by exclusive or, how fresh keys
 * are drawn a minimum number of bits apart, and how a key file is loaded or refused. The tables
 * are global to the process, so the tests that load a file run in a fixture that saves and
 * restores them. Those tests read the tables back as one flat list in file order and compare it
 * with the file's bytes or, after a refusal, check the spacing of the new keys.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/platform.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "support/test_positions.h"

namespace {

// Loading replaces the process's keys; put back the ones the other tests run with.
class HashCodes : public testing::Test {
protected:
    // The tables are prepared before they are copied, so that TearDown puts back the prepared
    // state. The process ID in the directory name keeps test processes running at the same time
    // apart.
    void SetUp() override {
        PrepareEngineTables();
        std::memcpy(saved_piece_square_, PieceSquareKeys, sizeof PieceSquareKeys);
        std::memcpy(saved_castle_, CastleKeys, sizeof CastleKeys);
        std::memcpy(saved_side_, SideKeys, sizeof SideKeys);
        std::memcpy(saved_en_passant_, EnPassantKeys, sizeof EnPassantKeys);
        directory_ = std::filesystem::temp_directory_path()
                     / ("tolvar-hash-test-" + std::to_string(ProcessId()));
        std::filesystem::create_directories(directory_);
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so a broken test does not
    // leave its keys behind for the next one.
    void TearDown() override {
        std::memcpy(PieceSquareKeys, saved_piece_square_, sizeof PieceSquareKeys);
        std::memcpy(CastleKeys, saved_castle_, sizeof CastleKeys);
        std::memcpy(SideKeys, saved_side_, sizeof SideKeys);
        std::memcpy(EnPassantKeys, saved_en_passant_, sizeof EnPassantKeys);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    std::string WriteFile(const char* name, const std::vector<unsigned char>& bytes) {
        const std::string path = (directory_ / name).string();
        std::ofstream     file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    std::filesystem::path directory_;

private:
    std::uint64_t saved_piece_square_[16][128];
    std::uint64_t saved_castle_[2][4];
    std::uint64_t saved_side_[2];
    std::uint64_t saved_en_passant_[128];
};

// The tables' keys in key order, as the key file lists them.
std::vector<std::uint64_t> KeysInKeyOrder() {
    std::vector<std::uint64_t> keys;
    // 16 codes by 64 board squares give keys 0 to 1023. White's four castling keys and side key
    // follow at 1024 to 1028, Black's at 1029 to 1033, and the 64 en passant keys end at 1097.
    for (int code = 0; code < 16; ++code)
        for (int square = 0; square < 128; ++square)
            if (IsOnBoard(square)) keys.push_back(PieceSquareKeys[code][square]);
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        for (int state = 0; state < 4; ++state) keys.push_back(CastleKeys[colour][state]);
        keys.push_back(SideKeys[colour]);
    }
    for (int square = 0; square < 128; ++square)
        if (IsOnBoard(square)) keys.push_back(EnPassantKeys[square]);
    return keys;
}

// The closest pair's distance in bits.
int MinimumDistance(const std::uint64_t* keys, int count) {
    // 64 is the largest distance two keys can have, and also the answer for fewer than two keys. A
    // repeated key gives 0.
    int closest = 64;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < i; ++j) closest = std::min(closest, CountDifferingBits(keys[i], keys[j]));
    return closest;
}

std::vector<unsigned char> ReadBytes(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// Returns everything in this process's log in the current directory, or an empty string if it
// cannot be opened. Callers search it for a line naming their own file, as other messages may be
// there too.
std::string LogText() {
    std::ifstream      log("tolvar-" + std::to_string(ProcessId()) + ".log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

Position Read(const char* fen) {
    Position position{};
    EXPECT_EQ(ReadFen(fen, position, nullptr), 1) << fen;
    return position;
}

TEST(CountDifferingBits, CountsThePositionsWhereTheKeysDiffer) {
    EXPECT_EQ(CountDifferingBits(0, 0), 0);
    EXPECT_EQ(CountDifferingBits(0, ~0ULL), 64);
    EXPECT_EQ(CountDifferingBits(0xF0, 0x0F), 8);
    EXPECT_EQ(CountDifferingBits(0x8000000000000001ULL, 0), 2);
}

TEST_F(HashCodes, EachFeatureAddsItsOwnKey) {
    const Position white = Read("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    Position       black = white;
    black.side_to_move   = BLACK;
    // Keys common to both positions cancel out, leaving the two side keys.
    EXPECT_EQ(ComputePositionHash(white) ^ ComputePositionHash(black), SideKeys[WHITE] ^ SideKeys[BLACK]);

    // Only the two kings and the side: empty squares add nothing.
    EXPECT_EQ(ComputePositionHash(white),
              PieceSquareKeys[WHITE_KING][SQ_E1] ^ PieceSquareKeys[BLACK_KING][SQ_E8] ^ SideKeys[WHITE]);

    // Stray bytes on the off-board half of the array are not part of the position.
    Position stray      = white;
    // Squares are numbered 16 * rank + file, so 0x08 lies just past h1 and 0x7F is the last entry
    // of the array.
    stray.board[0x08]   = WHITE_QUEEN;
    stray.board[0x7F]   = BLACK_ROOK;
    EXPECT_EQ(ComputePositionHash(stray), ComputePositionHash(white));

    const Position passed = Read("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    Position       none   = passed;
    // 0 stands for no en passant square. The square d6 is 16 * 5 + 3 = 83, and the difference must
    // be that one key, so 0 may not add a key of its own.
    none.ep_square        = 0;
    EXPECT_EQ(ComputePositionHash(passed) ^ ComputePositionHash(none), EnPassantKeys[83]);
}

TEST_F(HashCodes, CastledHashesLikeNoRightsAndEachStateHasItsKey) {
    const Position rights = Read("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Position       bare   = rights;
    bare.castling[WHITE] = bare.castling[BLACK] = CASTLE_NONE;
    Position castled     = rights;
    castled.castling[WHITE] = castled.castling[BLACK] = CASTLE_DONE;
    // Having castled and having no rights allow the same moves, so the two states must share a
    // hash.
    EXPECT_EQ(ComputePositionHash(castled), ComputePositionHash(bare));

    const std::uint64_t base = ComputePositionHash(bare);
    for (int colour = WHITE; colour <= BLACK; ++colour)
        for (int state = CASTLE_KINGSIDE; state <= CASTLE_BOTH; ++state) {
            Position one        = bare;
            one.castling[colour] = state;
            EXPECT_EQ(ComputePositionHash(one) ^ base, CastleKeys[colour][state]) << colour << state;
        }
    // Both sides have the same rights here, so their keys would cancel if White and Black shared
    // them.
    EXPECT_NE(ComputePositionHash(rights), base);
}

TEST_F(HashCodes, CreatedKeysStayApartAndDifferBetweenRuns) {
    static std::uint64_t first[HashCodeCount], second[HashCodeCount];
    GenerateHashCodes(first);
    GenerateHashCodes(second);
    EXPECT_GE(MinimumDistance(first, HashCodeCount), MinKeyDistance);
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
}

// A key source that plays back the script and then carries on with a generator of fixed seed, so
// the remaining keys are the same in each run. `next` counts the scripted values used.
struct ScriptedSource {
    std::vector<std::uint64_t> script;
    std::size_t                next = 0;
    std::mt19937_64            rest{12345};
};

std::uint64_t DrawScripted(void* source) {
    auto& s = *static_cast<ScriptedSource*>(source);
    return s.next < s.script.size() ? s.script[s.next++] : s.rest();
}

TEST(FillKeysWithMinDistance, RedrawsAKeyWithinFiveBitsOfAnyEarlierOne) {
    ScriptedSource source;
    source.script = {0x0,
                     0x1F,                      // five bits from key 0: redrawn
                     0x3F,                      // six bits: taken
                     0xFFFF0000,
                     0xFFFF001F,                // five bits from key 2 only: redrawn
                     0x1E,                      // four bits from key 0: redrawn
                     0xF0F0F0F0F0F0F0F0};
    static std::uint64_t keys[HashCodeCount];
    FillKeysWithMinDistance(keys, DrawScripted, &source);
    // Three of the seven scripted values are refused, so the other four become keys 0 to 3, and
    // the generator supplies the rest.
    EXPECT_EQ(keys[0], 0x0u);
    EXPECT_EQ(keys[1], 0x3Fu);
    EXPECT_EQ(keys[2], 0xFFFF0000u);
    EXPECT_EQ(keys[3], 0xF0F0F0F0F0F0F0F0u);
    EXPECT_EQ(source.next, source.script.size());
    EXPECT_GE(MinimumDistance(keys, HashCodeCount), MinKeyDistance);
}

TEST_F(HashCodes, TheBuiltKeyFileLoadsInKeyOrderAndKeepsKeysApart) {
    const std::vector<unsigned char> bytes = ReadBytes(TOLVAR_HASHCODES);
    ASSERT_EQ(bytes.size(), std::size_t(HashCodeFileSize));
    ASSERT_EQ(LoadHashCodesFrom(TOLVAR_HASHCODES), 1);

    const std::vector<std::uint64_t> keys = KeysInKeyOrder();
    ASSERT_EQ(keys.size(), std::size_t(HashCodeCount));
    for (int k = 0; k < HashCodeCount; ++k) {
        std::uint64_t expected = 0;
        // Keys are stored lowest byte first, so the loop starts from byte 7: bytes 01 02 followed
        // by six zeros make 0x0201.
        for (int b = 7; b >= 0; --b) expected = expected << 8 | bytes[std::size_t(8 * k + b)];
        ASSERT_EQ(keys[std::size_t(k)], expected) << "key " << k;
    }
    // Fixed places that check the order of the list itself: Black's side key follows 1024 + 5 + 4
    // = 1033 others, the second piece code starts at 64, and the en passant key of h8 (0x77) is
    // the last.
    EXPECT_EQ(SideKeys[BLACK], keys[1033]);
    EXPECT_EQ(PieceSquareKeys[1][0], keys[64]);
    EXPECT_EQ(EnPassantKeys[0x77], keys[1097]);
    EXPECT_GE(MinimumDistance(keys.data(), HashCodeCount), MinKeyDistance);
    EXPECT_EQ(PieceSquareKeys[1][8], 0u);   // off the board

    // The same file gives every position the same code in every process.
    const Position start = Read(InitialFen);
    const std::uint64_t code = ComputePositionHash(start);
    ASSERT_EQ(LoadHashCodesFrom(TOLVAR_HASHCODES), 1);
    EXPECT_EQ(ComputePositionHash(start), code);

    // Bytes past the last key are ignored.
    std::vector<unsigned char> longer = bytes;
    // Eleven bytes are one whole extra key and three bytes of another; neither may reach a table
    // or cause a refusal.
    longer.resize(bytes.size() + 11, 0xAB);
    ASSERT_EQ(LoadHashCodesFrom(WriteFile("longer.bin", longer).c_str()), 1);
    EXPECT_EQ(KeysInKeyOrder(), keys);
}

// Keys that would make distinct positions share codes are refused like a missing file.
TEST_F(HashCodes, AKeyFileWithAZeroOrRepeatedKeyGivesFreshKeysApart) {
    const std::vector<unsigned char> bytes = ReadBytes(TOLVAR_HASHCODES);
    ASSERT_EQ(bytes.size(), std::size_t(HashCodeFileSize));
    std::vector<unsigned char> zero_key(bytes.begin(), bytes.end() - 8);
    zero_key.resize(bytes.size(), 0);   // the last en passant key
    std::vector<unsigned char> repeated = bytes;
    // Copies White's side key, number 1028, over Black's, number 1033. With these equal, a
    // position would hash the same whoever is to move.
    std::copy(bytes.begin() + 8 * 1028, bytes.begin() + 8 * 1029, repeated.begin() + 8 * 1033);   // side keys
    struct Case {
        const char*                name;
        std::vector<unsigned char> contents;
        const char*                why;
    };
    const Case cases[] = {
        {"zeros.bin", std::vector<unsigned char>(bytes.size(), 0), "holds a zero key"},
        {"zero_key.bin", zero_key, "holds a zero key"},
        {"repeated.bin", repeated, "repeats a key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.name, c.contents);
        EXPECT_EQ(LoadHashCodesFrom(path.c_str()), 0);
        EXPECT_NE(LogText().find(path + " " + c.why + ". Creating keys\n"), std::string::npos);
        const std::vector<std::uint64_t> keys = KeysInKeyOrder();
        EXPECT_GE(MinimumDistance(keys.data(), HashCodeCount), MinKeyDistance);
        EXPECT_NE(SideKeys[WHITE], SideKeys[BLACK]);
    }
}

TEST_F(HashCodes, AMissingOrShortKeyFileGivesFreshKeysApart) {
    const std::vector<unsigned char> bytes = ReadBytes(TOLVAR_HASHCODES);
    // Fills the tables from the good file first, so the comparison after the missing file shows
    // that its keys were replaced and not simply left in place.
    ASSERT_EQ(LoadHashCodesFrom(TOLVAR_HASHCODES), 1);
    const std::vector<std::uint64_t> file_keys = KeysInKeyOrder();

    const std::string missing = (directory_ / "missing.bin").string();
    EXPECT_EQ(LoadHashCodesFrom(missing.c_str()), 0);
    EXPECT_NE(LogText().find("Cannot open " + missing + ". Creating keys\n"), std::string::npos);
    std::vector<std::uint64_t> keys = KeysInKeyOrder();
    EXPECT_GE(MinimumDistance(keys.data(), HashCodeCount), MinKeyDistance);
    EXPECT_NE(keys, file_keys);

    // A file one key short would leave that key zero; it is not used at all.
    const std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 8);
    const std::string                short_path = WriteFile("short.bin", cut);
    EXPECT_EQ(LoadHashCodesFrom(short_path.c_str()), 0);
    // 1097 whole keys of 8 bytes are 8776 bytes, one key short of 1098.
    EXPECT_NE(LogText().find(short_path + " is too short (8776 bytes). Creating keys\n"),
              std::string::npos);
    keys = KeysInKeyOrder();
    EXPECT_GE(MinimumDistance(keys.data(), HashCodeCount), MinKeyDistance);
    // The first key was complete in the short file, so a difference here shows that its leading
    // keys were not taken either.
    EXPECT_NE(keys[0], file_keys[0]);

    EXPECT_EQ(LoadHashCodesFrom(WriteFile("empty.bin", {}).c_str()), 0);
    keys = KeysInKeyOrder();
    EXPECT_GE(MinimumDistance(keys.data(), HashCodeCount), MinKeyDistance);
}

}   // namespace
