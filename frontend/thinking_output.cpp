/*
 * Formats the main search's progress as one text line per report and prints it in the xboard or
 * the UCI form. PrintThinking is the entry, called through the search control; it serves the
 * game's own listener first, then checks whether output is wanted and picks the form. Both forms
 * fill a fixed buffer with the figures, append the moves of the root line one by one, and cut the
 * line short when the buffer is full, with space held back for the ending.
 */
#include "frontend/thinking_output.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/platform.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "search/search_driver.h"
#include "search/search_threads.h"
#include "search/search_worker.h"

namespace {

constexpr std::int32_t ShownMateOffset = 899'967'232;   // a mate at ply p shows 32,768 - p

// The thinking line of UCI mode: an info line with long algebraic moves.
void PrintUciThinking(std::int32_t score, const SearchWorker& worker, int kind) {
    char                line[1024];
    const std::size_t   room   = sizeof line - 2;   // the line feed always fits
    // The unsigned difference stays right when the 32-bit millisecond counter wraps around.
    const std::uint32_t millis = ElapsedMilliseconds() - worker.search_start_time;
    const std::uint64_t nodes  = WorkerNodes(worker) + HelperNodeCount();
    // 50,000 nodes in 200 ms give 250,000; in the first millisecond the plain node count stands
    // in, which avoids a division by zero.
    const std::uint64_t nps    = millis > 0 ? nodes * 1000 / millis : nodes;
    char                shown[32];
    if (IsMateScore(score)) {
        // In moves, negative when the side to move is mated.
        const int plies = MateScore - (score < 0 ? -score : score);
        // Plies are rounded up to moves: mating in 5 plies shows "mate 3", being mated in 4 shows
        // "mate -2".
        std::snprintf(shown, sizeof shown, "mate %d", score > 0 ? (plies + 1) / 2 : -((plies + 1) / 2));
    } else {
        std::snprintf(shown, sizeof shown, "cp %d", int(score));
    }
    char multipv[24] = "";
    if (worker.shown_line > 0) std::snprintf(multipv, sizeof multipv, " multipv %d", int(worker.shown_line));
    int length = std::snprintf(line, room,
                               "info depth %d seldepth %d%s score %s%s nodes %" PRIu64 " nps %" PRIu64
                               " time %u pv",
                               worker.root_depth, worker.max_ply_reached, multipv, shown,
                               kind == THINKING_FAILED_HIGH  ? " lowerbound"
                               : kind == THINKING_FAILED_LOW ? " upperbound"
                                                             : "",
                               nodes, nps, millis);
    WalkRootLine(worker, [&](const Position& position, Move move) {
        // snprintf returns the length the full text would have had, so `length` can pass `room`;
        // from then on no further move is added.
        if (length < 0 || std::size_t(length) >= room) return;
        char text[8];
        MoveToLongAlgebraic(position, move, text);
        length += std::snprintf(line + length, room - std::size_t(length), " %s", text);
    });
    if (length < 0 || std::size_t(length) >= room) length = int(room) - 1;
    std::strcpy(line + length, "\n");
    PrintOutput("%s", line);
}

}   // namespace

// A mate at ply 5, 899,999,995 inside the search, shows as 32,763, and as -32,763 for the side
// being mated. Scores within the band pass unchanged.
std::int32_t ShownScore(std::int32_t score) {
    if (score > MateBand) return score - ShownMateOffset;
    if (score < -MateBand) return score + ShownMateOffset;
    return score;
}

void PrintThinking(void* context, const SearchWorker& worker, std::int32_t score, int kind) {
    const GameState& game = *static_cast<const GameState*>(context);
    // The listener comes before the test of `post_thinking`, so it gets its lines even with
    // thinking output switched off.
    if (game.line_seen && worker.pv_table[0][0] != NoMove) game.line_seen(game.line_seen_context, worker, score, kind);
    if (game.post_thinking == 0 || worker.pv_table[0][0] == NoMove) return;
    if (game.engine->uci_mode) {
        PrintUciThinking(score, worker, kind);
        return;
    }
    char              line[1024];
    const std::size_t room   = sizeof line - 4;   // the ending always fits
    int               length = std::snprintf(line, room, "%d %d %u %" PRIu64, worker.root_depth, ShownScore(score),
                                             (ElapsedMilliseconds() - worker.search_start_time) / 10,
                                             WorkerNodes(worker) + HelperNodeCount());
    WalkRootLine(worker, [&](const Position& position, Move move) {
        if (length < 0 || std::size_t(length) >= room) return;
        SanRecord record;
        char      text[SanBufferLength];
        DescribeMove(position, move, record);
        FormatSan(record, text);
        length += std::snprintf(line + length, room - std::size_t(length), " %s", text);
    });
    // A cut line holds `room` - 1 = 1019 characters; the longest ending adds four and its
    // terminator, which fills the 1024 bytes exactly.
    if (length < 0 || std::size_t(length) >= room) length = int(room) - 1;
    std::strcpy(line + length, kind == THINKING_FAILED_HIGH  ? " ++\n"
                               : kind == THINKING_FAILED_LOW ? " --\n"
                                                             : "\n");
    PrintOutput("%s", line);
}
