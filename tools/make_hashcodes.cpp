// Writes hashcodes.bin: the engine's 1,098 Zobrist keys in key order, each as a
// little-endian 64-bit word. A fixed seed makes every build write the same file.
#include <cstdio>
#include <random>

#include "hashing/hash_codes.h"

namespace {

constexpr std::uint64_t KeySeed = 0x746f6c7661722d31ULL;

std::uint64_t DrawSeededKey(void* source) { return (*static_cast<std::mt19937_64*>(source))(); }

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hashcodes <output path>\n");
        return 2;
    }
    std::mt19937_64      generator(KeySeed);
    static std::uint64_t keys[HashCodeCount];
    FillKeysWithMinDistance(keys, DrawSeededKey, &generator);

    unsigned char bytes[HashCodeFileSize];
    for (int k = 0; k < HashCodeCount; ++k)
        for (int b = 0; b < 8; ++b) bytes[8 * k + b] = (unsigned char)(keys[k] >> (8 * b));

    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::fprintf(stderr, "make_hashcodes: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_hashcodes: cannot write %s\n", argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
