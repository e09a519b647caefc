// ReadFen over arbitrary text. A position it accepts must be written and read back the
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = InputText(data, size);
    Position          position{};
    std::string       error;
    if (!ReadFen(text.c_str(), position, &error)) return 0;
    // As a set-up position is installed into a game.
    if (!InstallPosition(position, &error)) std::abort();

    const std::string written = WriteFen(position);
    Position          again{};
    if (!ReadFen(written.c_str(), again, &error) || WriteFen(again) != written) std::abort();

    CountPerftNodes(position, 0, 2, 1, ComputeGamePhase(position));
    if (WriteFen(position) != written || position.hash != ComputePositionHash(position)) std::abort();
    return 0;
}
