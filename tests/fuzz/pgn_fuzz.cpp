// The game-file readers over arbitrary bytes. The whole input is read as a PGN file;
// every game read without a fault is written back, with an evaluation comment after each
// move and a closing comment, and must read again as one game with the same moves. Read
// one game at a time from a file, the input must give the same games with the same
// texts, lines and moves. Each
// line is also read as an EPD record, whose position must carry its own hash and whose
// moves must be legal there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "hashing/hash_codes.h"
#include "rules/epd.h"
#include "rules/move_gen.h"
#include "rules/pgn.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterScratchDirectory(argc, argv, {"hashcodes.bin"});
    LoadHashCodes();
    BuildAttackTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    const PgnFile     file = ReadPgn(contents);
    for (const PgnGame& game : file.games) {
        if (!game.error.empty()) continue;
        std::vector<std::vector<std::string>> extra(game.moves.size(), {"{[%eval 0.00]}"});
        const PgnFile again = ReadPgn(WritePgnGame(game, extra, {"summary"}));
        if (!again.error.empty() || again.games.size() != 1 || !again.games[0].error.empty() ||
            again.games[0].moves.size() != game.moves.size())
            std::abort();
        for (std::size_t i = 0; i < game.moves.size(); ++i)
            if (again.games[0].moves[i].move != game.moves[i].move) std::abort();
    }

    if (file.error.empty()) {
        std::FILE* stored = std::tmpfile();
        if (!stored) std::abort();
        std::fwrite(contents.data(), 1, contents.size(), stored);
        std::rewind(stored);
        auto stream  = std::make_unique<PgnStream>();
        stream->file = stored;
        std::size_t next = 0;
        PgnGameText chunk;
        while (ReadPgnGameText(*stream, chunk)) {
            if (chunk.too_large) std::abort();
            for (const PgnGame& game : ReadPgnGames(chunk.text, chunk.line, nullptr)) {
                if (next >= file.games.size()) std::abort();
                const PgnGame& whole = file.games[next++];
                if (game.text != whole.text || game.line != whole.line ||
                    game.error_line != whole.error_line || game.moves.size() != whole.moves.size())
                    std::abort();
            }
        }
        std::fclose(stored);
        if (next != file.games.size()) std::abort();
    }

    std::string_view rest = contents;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string line(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        EpdRecord record;
        if (!ReadEpdRecord(line, record, nullptr)) continue;
        if (record.position.hash != ComputePositionHash(record.position)) std::abort();
        for (const std::vector<Move>* moves : {&record.best_moves, &record.avoid_moves})
            for (const Move move : *moves)
                if (LegalMoveOrNone(record.position, move) != move) std::abort();
    }
    return 0;
}
