/*
 * Reads a suite of EPD records from a file or standard input, searches each position within the
 * given limits and prints whether the answer meets the record. The run is strictly sequential: one
 * engine is started, each good record is set up as its game, searched and reported before the next
 * line is read, and the engine is stopped after the last. While a search runs, a callback hooked
 * into the game state notes since which depth and time its lines have agreed with the record. The
 * final answer then confirms or cancels that note, and a tally of solved positions ends the
 * output.
 */
#include "analysis/epd_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "analysis/analysis_options.h"
#include "analysis/annotate.h"
#include "analysis/output_file.h"
#include "analysis/position_search.h"
#include "frontend/engine.h"
#include "rules/epd.h"
#include "rules/notation.h"
#include "rules/text_file.h"
#include "search/search_state.h"

namespace {

// Suites are small; the cap keeps a wrong file on standard input from filling memory.
constexpr std::size_t MaxSuiteBytes = std::size_t(64) << 20;

// Both sides are compared with the check flag cleared, so a move that carries the flag in one
// place and not in the other still matches.
bool Contains(const std::vector<Move>& moves, Move move) {
    return std::any_of(moves.begin(), moves.end(), [&](Move m) {
        return (m & ~Move(MOVE_GIVES_CHECK)) == (move & ~Move(MOVE_GIVES_CHECK));
    });
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

// A move and its score meet the record: one of its best moves, none to avoid, and a mate
// of at most its length (any mating move counts).
bool Solves(const EpdRecord& record, Move move, std::int32_t score) {
    // A search without a move solves nothing, even for a record that only lists moves to avoid.
    if (move == NoMove) return false;
    if (!record.best_moves.empty() && !Contains(record.best_moves, move)) return false;
    if (Contains(record.avoid_moves, move)) return false;
    // The conditions add up: a record with both a best move and a mate length needs both. Mate
    // scores count down from MateScore by plies, so a mate 5 plies away gives (5 + 1) / 2 = 3
    // moves and passes "dm 3" but not "dm 2".
    if (record.mate_in > 0) {
        if (score <= MateBand) return false;
        const int moves = (MateScore - score + 1) / 2;
        if (moves > record.mate_in) return false;
    }
    return true;
}

// What one search yields. The depth doubles as the solved flag, so the solved time means something
// only while the depth is above 0.
struct SolvedSearch {
    SearchReport report;
    int          solved_depth   = 0;   // since which depth the answer has met the record; 0: it does not
    double       solved_seconds = 0;
    double       seconds        = 0;
};

// The context handed to the line callback. It holds plain pointers to the caller's record and
// result, so it must not outlive the search it watches.
struct SolutionWatch {
    const EpdRecord*                      record;
    std::chrono::steady_clock::time_point start;
    SolvedSearch*                         result;
};

// Every line the search would show: the time to solution is that of the first line from
// which every later one has met the record.
void WatchLine(void* context, const SearchWorker& worker, std::int32_t score, int kind) {
    SolutionWatch& watch = *static_cast<SolutionWatch*>(context);
    // A line that failed low is the old move's, known to be worse: it says nothing new.
    if (kind == THINKING_FAILED_LOW) return;
    SolvedSearch& result = *watch.result;
    // A line that misses the record wipes the earlier success. With right answers at depths 6 and
    // 7, a wrong one at 8 and a right one at 9, the solution dates from depth 9.
    if (!Solves(*watch.record, worker.pv_table[0][0], score)) {
        result.solved_depth = 0;
    } else if (result.solved_depth == 0) {
        result.solved_depth   = worker.root_depth;
        result.solved_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - watch.start).count();
    }
}

// One search of the position within the limits, watched line by line.
SolvedSearch SearchForSolution(EngineContext& engine, const EpdRecord& record,
                               const SearchLimits& limits) {
    SolvedSearch  result;
    SolutionWatch watch{&record, std::chrono::steady_clock::now(), &result};
    GameState&    game     = engine.game;
    // The hook points at locals of this function, so it is set just before the search and cleared
    // right after it; a later search would otherwise write through dangling pointers.
    game.line_seen         = WatchLine;
    game.line_seen_context = &watch;
    result.report          = SearchGamePosition(engine, limits);
    game.line_seen         = nullptr;
    game.line_seen_context = nullptr;
    result.seconds         = result.report.seconds;
    // The answer is the search's last word, whatever its lines said before.
    if (!Solves(record, result.report.best, result.report.score)) result.solved_depth = 0;
    else if (result.solved_depth == 0) {
        // The final answer is right though the last line watched was not, or none was seen: the
        // solution is credited to the end of the search, with its full depth and time.
        result.solved_depth   = result.report.depth;
        result.solved_seconds = result.seconds;
    }
    return result;
}

// Returns a TEXT_FILE_ code; the caller uses the text only when that is TEXT_FILE_READ. A path of
// "-" means standard input.
int ReadSuite(const std::string& path, std::string& text) {
    if (path != "-") {
        std::string bytes;
        const int   reading = ReadFileBytes(path, bytes, MaxSuiteBytes);
        text                = NormaliseText(bytes);
        return reading;
    }
    std::string bytes;
    char        chunk[4096];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
        // Subtracting from the cap cannot wrap, since the bytes kept so far never exceed it.
        if (count > MaxSuiteBytes - bytes.size()) return TEXT_FILE_TOO_LARGE;
        bytes.append(chunk, count);
    }
    // A zero count from fread means either the end or an error; only this check keeps a half-read
    // suite from passing as a whole one.
    if (std::ferror(stdin)) return TEXT_FILE_UNREADABLE;
    text = NormaliseText(bytes);
    return TEXT_FILE_READ;
}

// The size in the text is that of MaxSuiteBytes and has to change with it.
const char* ReadingError(int reading) {
    switch (reading) {
    case TEXT_FILE_MISSING: return "no such file";
    case TEXT_FILE_DIRECTORY: return "is a directory";
    case TEXT_FILE_SPECIAL: return "not a regular file";
    case TEXT_FILE_TOO_LARGE: return "larger than 64 MB";
    default: return "cannot be read";
    }
}

}   // namespace

int RunEpdProgram(int argc, char** argv) {
    AnalysisOptions options;
    if (const int usage = ReadAnalysisOptions(ANALYSIS_EPD, argc, argv, options)) return usage;
    if (options.help) return 0;
    TakeBrokenPipesAsErrors();
    const std::string   path   = options.input == "-" ? "standard input" : options.input;
    const SearchLimits& limits = options.limits;

    std::string text;
    if (const int reading = ReadSuite(options.input, text); reading != TEXT_FILE_READ) {
        std::fprintf(stderr, "tolvar epd: %s: %s\n", path.c_str(), ReadingError(reading));
        return 1;
    }
    if (text.find('\0') != std::string::npos) {
        std::fprintf(stderr, "tolvar epd: %s: not an EPD file (it holds binary data)\n",
                     path.c_str());
        return 1;
    }

    EngineContext& engine = StartCommandLineEngine(limits);
    int            status = 0, searched = 0, solved = 0, line_number = 0;
    bool           written = true;
    for (const std::string& line : SplitLines(text)) {
        ++line_number;
        if (IsEpdBlankLine(line)) continue;
        EpdRecord   record;
        std::string error;
        // The game is set up only if the record was read. An empty error therefore means that the
        // set-up failed, and gets its own text. A bad record makes the exit status 1 but does not
        // end the run.
        if (!ReadEpdRecord(line, record, &error) || !StartAnalysisGame(engine, record.position)) {
            if (error.empty()) error = "position cannot be set up";
            std::fprintf(stderr, "%s:%d: bad record, skipped: %s\n", path.c_str(), line_number,
                         error.c_str());
            status = 1;
            continue;
        }
        const SolvedSearch  search = SearchForSolution(engine, record, limits);
        const SearchReport& report = search.report;
        const bool          ok     = search.solved_depth > 0;
        ++searched;
        solved += ok;
        // Stays "none" when the search returned no move.
        char found[SanBufferLength] = "none";
        if (report.best != NoMove) MoveToSan(found, record.position, report.best);
        std::string wanted;
        auto        add = [&](const std::string& item) {
            wanted += (wanted.empty() ? "" : ", ") + item;
        };
        if (!record.best_texts.empty()) add("bm " + Joined(record.best_texts));
        if (!record.avoid_texts.empty()) add("am " + Joined(record.avoid_texts));
        if (record.mate_in > 0) add("dm " + std::to_string(record.mate_in));
        // Records without an id are named by their line, with blank and bad lines counted, so the
        // number matches the file.
        const std::string id =
            record.id.empty() ? "line " + std::to_string(line_number) : record.id;
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, "score %s depth %d, %.2f s",
                      EvaluationText(report.score).c_str(), report.depth, search.seconds);
        std::string out = id + ": " + found + (ok ? " solved" : " not solved") + " (" + wanted +
                          ") " + numbers;
        if (ok) {
            char since[80];
            std::snprintf(since, sizeof since, "; solved from depth %d, %.2f s", search.solved_depth,
                          search.solved_seconds);
            out += since;
        }
        if (!WriteWhole(stdout, out + "\n")) {
            // Leaves the loop rather than the function, so that the engine is still stopped before
            // the failure is reported.
            written = false;
            break;
        }
    }
    StopCommandLineEngine(engine);
    if (!written) return ReportWriteFailure("epd", "standard output");
    // With bad records the status is already 1 and each has had its message, so this one is for
    // input with nothing but blank lines.
    if (searched == 0 && status == 0) {
        std::fprintf(stderr, "tolvar epd: %s: no records\n", path.c_str());
        status = 1;
    }
    if (!WriteWhole(stdout, std::to_string(solved) + "/" + std::to_string(searched) + " solved\n"))
        return ReportWriteFailure("epd", "standard output");
    // Unsolved positions do not change the status; they show only in the tally.
    return status;
}
