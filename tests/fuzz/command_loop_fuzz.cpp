// The command loop fed arbitrary lines. The engine starts once per process (with its
// data files and a small hash table); each input is read line by line as from standard
// input and handed to HandleCommandLine, the engine thread running beside it as in play.
//
// To keep every input short, the driver
// - holds searches to depth 2 (re-applied after every line, since `new` lifts it; `sd`
//   may lower it). Time controls pass unchanged: the depth ends a search first.
// - leaves out `perf` (a million generations), `perft` deeper than 3 and not yet so
//   deep that it is refused, `bench` (the whole search benchmark) and `uci` as the
//   first line (the UCI loop has a target of its own);
// - treats `quit` as the end of the input, and does not exit.
// Analysis and pondering, which search until told otherwise, run until the end of the
// input. There the driver waits (a second at most) for the engine thread to answer a
// ping, which it does after a move search, at once while it ponders or analyses, and
// then resets to a known state: a new game (which syncs the engine thread), fresh loop
// modes and coordinate moves.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/startup.h"
#include "fuzz_support.h"
#include "rules/number_text.h"
#include "search/search_state.h"

namespace {

constexpr std::int32_t FuzzDepth      = 2;
constexpr int          MaxPerftDepth  = 3;
constexpr int          DrainWaitMs    = 1000;
constexpr int          DriverPing     = 0x7fffbeef;

EngineContext* FuzzEngine = nullptr;

bool LeftOut(CommandLoopState& loop, const std::string& word, const std::string& argument) {
    if (loop.first_line && (word == "uci" || word == "uci\r")) {
        loop.first_line = 0;
        return true;
    }
    if (word == "perf" || word == "bench") return true;
    if (word == "perft") {
        const bool evaluate = argument.rfind("eval ", 0) == 0;
        // Depths past the deepest search are refused at once, so they stay in.
        const std::int32_t depth = ParseDecimal(evaluate ? argument.substr(5) : argument);
        return depth > MaxPerftDepth && depth <= MaxPly;
    }
    return false;
}

void HoldDepth(EngineContext& engine) {
    if (engine.game.max_depth > FuzzDepth) SetDepth(engine, FuzzDepth);
}

// Lets a search the input started finish: waits until the engine thread has taken a
// ping posted behind everything else and answered it.
void WaitForEngine(EngineContext& engine) {
    RequestPing(engine, DriverPing);
    for (int waited = 0; waited < DrainWaitMs; ++waited) {
        {
            std::lock_guard lock(engine.queue_mutex);
            if (engine.queue_head == nullptr && engine.pending_pings.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEngine = &StartFuzzEngine(argc, argv);
    HoldDepth(*FuzzEngine);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EngineContext& engine = *FuzzEngine;
    std::FILE*     input  = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!input) return 0;   // fmemopen refuses an empty buffer
    CommandLoopState loop;
    std::string      word, argument;
    for (int read; (read = ReadCommandLine(word, argument, input)) != LINE_END;) {
        if (read == LINE_TOO_LONG) {
            RefuseLongLine(loop);
            continue;
        }
        if (LeftOut(loop, word, argument)) continue;
        if (!HandleCommandLine(engine, loop, word, argument)) break;
        HoldDepth(engine);
    }
    std::fclose(input);

    WaitForEngine(engine);
    CheckGamePosition(engine);
    loop = CommandLoopState{};
    HandleCommandLine(engine, loop, "new", "");
    HoldDepth(engine);
    san_moves = 0;
    return 0;
}
