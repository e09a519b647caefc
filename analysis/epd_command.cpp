#include "analysis/epd_command.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/analysis_options.h"
#include "analysis/position_search.h"
#include "frontend/engine.h"
#include "rules/epd.h"
#include "rules/notation.h"
#include "rules/text_file.h"

namespace {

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

}   // namespace

int RunEpdProgram(int argc, char** argv) {
    AnalysisOptions options;
    if (const int usage = ReadAnalysisOptions(ANALYSIS_EPD, argc, argv, options)) return usage;
    const std::string&  path   = options.input;
    const SearchLimits& limits = options.limits;

    std::string text;
    if (const int reading = ReadTextFile(path, text); reading != TEXT_FILE_READ) {
        std::fprintf(stderr, "tolvar epd: %s: %s\n", path.c_str(),
                     reading == TEXT_FILE_MISSING ? "no such file" : "cannot be read");
        return 1;
    }

    EngineContext& engine = StartCommandLineEngine(limits);
    int            status = 0, searched = 0, solved = 0, line_number = 0;
    for (const std::string& line : SplitLines(text)) {
        ++line_number;
        if (IsEpdBlankLine(line)) continue;
        EpdRecord   record;
        std::string error;
        if (!ReadEpdRecord(line, record, &error) || !StartAnalysisGame(engine, record.position)) {
            if (error.empty()) error = "position cannot be set up";
            std::fprintf(stderr, "%s:%d: bad record, skipped: %s\n", path.c_str(), line_number,
                         error.c_str());
            status = 1;
            continue;
        }
        const SearchReport report = SearchGamePosition(engine, limits);
        const bool         ok     = report.best != NoMove &&
                        (record.best_moves.empty() || Contains(record.best_moves, report.best)) &&
                        !Contains(record.avoid_moves, report.best);
        ++searched;
        solved += ok;
        char found[SanBufferLength] = "none";
        if (report.best != NoMove) MoveToSan(found, record.position, report.best);
        std::string wanted;
        if (!record.best_texts.empty()) wanted += "bm " + Joined(record.best_texts);
        if (!record.avoid_texts.empty())
            wanted += std::string(wanted.empty() ? "" : ", ") + "am " + Joined(record.avoid_texts);
        const std::string id =
            record.id.empty() ? "line " + std::to_string(line_number) : record.id;
        std::printf("%s: %s %s (%s) %.2f s\n", id.c_str(), found, ok ? "solved" : "not solved",
                    wanted.c_str(), report.seconds);
        std::fflush(stdout);
    }
    if (searched == 0 && status == 0) {
        std::fprintf(stderr, "tolvar epd: %s: no records\n", path.c_str());
        status = 1;
    }
    std::printf("%d/%d solved\n", solved, searched);
    StopCommandLineEngine(engine);
    return status;
}
