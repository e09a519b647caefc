// The UCI loop fed arbitrary lines. The engine starts once per process in UCI mode (with
// its data files and a small hash table); each input is read line by line as from
// standard input and handed to HandleUciLine, the engine thread running beside it.
//
// To keep every input short, the driver
// - ends every `go` with " 0 depth 2": the depth ends a search before any clock does
//   (the 0 is a value for a last word that still waits for one, so that the depth is
//   read as a limit of its own);
// - leaves out `bench` (the whole search benchmark) and a Hash size above what the
//   fuzzer's memory limit allows;
// - treats `quit` as the end of the input, and does not exit.
// A `go ponder` or `go infinite` searches until the input says `ponderhit` or `stop`, or
// until its end. There the driver syncs with the engine thread, which ends any search
// (its bestmove goes out then), checks the game position and starts a new game.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/startup.h"
#include "frontend/uci_loop.h"
#include "fuzz_support.h"
#include "rules/number_text.h"

namespace {

constexpr std::int64_t MaxHashMegabytes = 16;

EngineContext* FuzzEngine = nullptr;

std::string_view NextWord(std::string_view& text) {
    const std::size_t start = std::min(text.find_first_not_of(" \t"), text.size());
    text.remove_prefix(start);
    const std::size_t end  = std::min(text.find_first_of(" \t"), text.size());
    std::string_view  word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// `setoption name Hash value N` with N beyond the limit: a table of up to 4 GB.
bool LargeHash(const std::string& argument) {
    std::string_view rest = argument;
    if (NextWord(rest) != "name") return false;
    const std::string_view name = NextWord(rest);
    if (name.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if ((name[i] | 0x20) != "hash"[i]) return false;
    if (NextWord(rest) != "value") return false;
    std::int64_t megabytes = 0;
    return ReadInteger(NextWord(rest), 1, MaxHashMegabytes, megabytes) == NUMBER_CLAMPED &&
           megabytes == MaxHashMegabytes;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEngine = &StartFuzzEngine(argc, argv);
    // As after a first line `uci`: from now on the engine thread speaks UCI.
    FuzzEngine->uci_mode = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EngineContext& engine = *FuzzEngine;
    std::FILE*     input  = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!input) return 0;   // fmemopen refuses an empty buffer
    UciState    state;
    std::string word, argument;
    for (int read; (read = ReadCommandLine(word, argument, input)) != LINE_END;) {
        if (read == LINE_TOO_LONG) {
            RefuseLongUciLine();
            continue;
        }
        if (word == "bench" || (word == "setoption" && LargeHash(argument))) continue;
        if (word == "go") argument += " 0 depth 2";
        if (!HandleUciLine(engine, state, word, argument)) break;
    }
    std::fclose(input);

    SyncEngine(engine);
    CheckGamePosition(engine);
    state = UciState{};
    HandleUciLine(engine, state, "ucinewgame", "");
    return 0;
}
