#include "analysis/epd_command.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "frontend/engine.h"
#include "analysis/position_search.h"
#include "rules/epd.h"
#include "rules/notation.h"
#include "rules/text_file.h"

namespace {

constexpr int         DefaultMoveTimeMs = 1000;
constexpr const char* UsageText =
    "usage: tolvar epd SUITE.epd [--depth N | --movetime MS] [--threads N]\n";

int Usage(const std::string& message) {
    std::fprintf(stderr, "tolvar epd: %s\n%s", message.c_str(), UsageText);
    return 2;
}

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
    std::string  path;
    SearchLimits limits;
    for (int i = 0; i < argc;) {
        std::string error;
        const int   limit = ReadSearchLimit(argc, argv, i, limits, &error);
        if (limit < 0) return Usage(error);
        if (limit > 0) continue;
        const std::string_view word = argv[i];
        if (word.size() > 1 && word[0] == '-') return Usage("unknown option " + std::string(word));
        if (!path.empty()) return Usage("one suite file only");
        path = argv[i++];
    }
    if (path.empty()) return Usage("no suite file given");
    if (limits.depth == 0 && limits.movetime_ms == 0) limits.movetime_ms = DefaultMoveTimeMs;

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
