// The configuration reader over arbitrary text. The input up to its first NUL byte is
// the ini file, read through ReadConfiguration as the file named with `-ini`; the bytes
// after it, split at further NUL bytes, are more command-line words. Whatever it reads,
// the table size it settles on must be one the engine can allocate.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/configuration.h"
#include "fuzz_support.h"
#include "search/hash_table.h"

namespace {

constexpr int MaxArguments = 16;

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterScratchDirectory(argc, argv, {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string ini = InputText(data, size);
    if (!WriteScratchFile("fuzz.ini", data, ini.size())) std::abort();

    std::vector<std::string> words = {"tolvar", "-ini", "fuzz.ini"};
    for (std::size_t start = ini.size() + 1; start < size && words.size() < MaxArguments;) {
        const std::string word = InputText(data + start, size - start);
        words.push_back(word);
        start += word.size() + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const EngineOptions options = ReadConfiguration(int(words.size()), argv.data());
    if (options.hash_entries < 1 ||
        std::uint64_t(options.hash_entries) * sizeof(HashEntry) >= (std::uint64_t(1) << 32))
        std::abort();
    return 0;
}
