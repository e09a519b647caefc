// Writes hashcodes.bin: the engine's 1,098 Zobrist keys in key order, each as a
// little-endian 64-bit word. A fixed seed makes every build write the same file.
#include <cstdio>

#include "hashing/hash_codes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hashcodes <output path>\n");
        return 2;
    }
    static std::uint64_t keys[HashCodeCount];
    GenerateSeededHashCodes(keys);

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
