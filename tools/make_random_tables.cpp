// Writes the opening book's two random tables, random1.bin and random2.bin: 1,120
// little-endian 32-bit numbers each. A fixed seed makes every build write the same bytes,
// which the books' position hashes depend on.
#include <cstdint>
#include <cstdio>

namespace {

constexpr int           TableSize = 1120;
constexpr std::uint64_t TableSeed = 0x746f6c7661722d62ULL;

// splitmix64: every output a full-period mix of a counter, good enough for hash keys.
std::uint64_t NextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z               = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z               = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

bool WriteTable(const char* path, std::uint64_t& state) {
    unsigned char bytes[4 * TableSize];
    for (int i = 0; i < TableSize; ++i) {
        const std::uint32_t word = std::uint32_t(NextRandom(state) >> 32);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = (unsigned char)(word >> (8 * b));
    }
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "make_random_tables: cannot create %s\n", path);
        return false;
    }
    const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_random_tables: cannot write %s\n", path);
        std::remove(path);
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_random_tables <random1.bin path> <random2.bin path>\n");
        return 2;
    }
    std::uint64_t state = TableSeed;
    if (!WriteTable(argv[1], state)) return 1;
    if (!WriteTable(argv[2], state)) return 1;
    return 0;
}
