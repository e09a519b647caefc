// The move readers over arbitrary text. The first line is a FEN (the initial position
// when it does not read); every further line is a move as a front end sends it, read as
// coordinates or SAN and matched against the legal moves with FindLegalMove. A move that
// matches must come back the same from its SAN and its coordinate text, and is played,
// so that the next line is read in the position after it (whose hash must be its own).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/notation.h"
#include "rules/position.h"

namespace {

constexpr int MovesPerInput = 16;   // enough for short games, keeping each input quick

// The legal move a text names, or NoMove; checks that the readers agree on it.
Move ReadAndCheck(const std::string& text, const Position& position) {
    SanRecord record;
    if (ParseSan(text.c_str(), record)) MatchSanMove(record, position);
    Move candidate = NoMove;
    ParseCoordinateMove(text.c_str(), position.side_to_move, &candidate);
    candidate = NoMove;
    if (!ParseUserMove(text.c_str(), position, &candidate)) return NoMove;
    if (!FindLegalMove(position, &candidate)) return NoMove;
    if (LegalMoveOrNone(position, candidate) != candidate) std::abort();

    char san[SanBufferLength];
    MoveToSan(san, position, candidate);
    Move from_san = NoMove;
    if (ParseSanMove(san, position, &from_san) != 2 || !FindLegalMove(position, &from_san) ||
        from_san != candidate)
        std::abort();
    char coordinate[8];
    MoveToCoordinate(position, candidate, coordinate);
    Move from_coordinate = NoMove;
    if (!ParseCoordinateMove(coordinate, position.side_to_move, &from_coordinate) ||
        !FindLegalMove(position, &from_coordinate) || from_coordinate != candidate)
        std::abort();
    return candidate;
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterScratchDirectory(argc, argv, {"hashcodes.bin"});
    LoadHashCodes();
    BuildAttackTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = InputText(data, size);
    std::string_view  rest = text;
    auto next_line = [&rest]() {
        const std::size_t end  = std::min(rest.find('\n'), rest.size());
        std::string       line(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return line;
    };

    Position position{};
    if (!ReadFen(next_line().c_str(), position, nullptr)) SetStartPosition(position);
    position.hash = ComputePositionHash(position);
    BuildPieceLists(position);

    for (int i = 0; i < MovesPerInput && !rest.empty(); ++i) {
        Move move = ReadAndCheck(next_line(), position);
        if (move == NoMove) continue;
        UndoRecord undo;
        if (!MakeMove(position, undo, &move, 1)) std::abort();   // FindLegalMove called it legal
        if (position.hash != ComputePositionHash(position)) std::abort();
    }
    return 0;
}
