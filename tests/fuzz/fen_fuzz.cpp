// ReadFen over arbitrary text, in both rule sets. A position it accepts must be written and read back the
// same, and must stand up to the move machinery: every legal move two plies deep made,
// evaluated and unmade, leaving the position as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "hashing/hash_codes.h"
#include "frontend/diagnostics.h"
#include "rules/fen.h"
#include "rules/position.h"
#include "search/evaluation.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterScratchDirectory(argc, argv, {"hashcodes.bin"});
    LoadHashCodes();
    BuildAttackTables();
    return 0;
}

namespace {

// Read in normal-game and in Chess960 rules: each must hold on its own.
void CheckReading(const std::string& text, bool chess960) {
    Position    position{};
    std::string error;
    if (!ReadFen(text.c_str(), position, &error, chess960)) return;
    // As a set-up position is installed into a game.
    if (!InstallPosition(position, &error)) std::abort();

    const std::string written = WriteFen(position);
    Position          again{};
    if (!ReadFen(written.c_str(), again, &error, chess960) || WriteFen(again) != written) std::abort();

    CountPerftNodes(position, 0, 2, 1, ComputeGamePhase(position));
    if (WriteFen(position) != written || position.hash != ComputePositionHash(position)) std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = InputText(data, size);
    CheckReading(text, false);
    CheckReading(text, true);
    return 0;
}
