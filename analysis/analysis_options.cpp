#include "analysis/analysis_options.h"

#include <cstdio>
#include <string_view>

#include "frontend/search_settings.h"
#include "rules/number_text.h"
#include "search/search_state.h"
#include "search/search_threads.h"

namespace {

constexpr int          DefaultMoveTimeMs = 1000;
constexpr std::int32_t MaxMoveTimeMs     = 24 * 3600 * 1000;

struct CommandText {
    const char* name;
    const char* usage;
    const char* file;           // what the input file holds
    bool        writes_files;   // takes --output and --plot
};
constexpr CommandText Commands[] = {
    {"annotate",
     "usage: tolvar annotate GAMES.pgn [--depth N | --movetime MS] [--threads N] "
     "[--output OUT.pgn] [--plot DIR]\n",
     "game", true},
    {"epd", "usage: tolvar epd SUITE.epd [--depth N | --movetime MS] [--threads N]\n", "suite",
     false},
};

int Usage(const CommandText& command, const std::string& message) {
    std::fprintf(stderr, "tolvar %s: %s\n%s", command.name, message.c_str(), command.usage);
    return 2;
}

// --depth N, --movetime MS or --threads N at argv[index] with its value, moving `index`
// past them: 1 read, 0 not one of them, -1 with `error` for a bad value.
int ReadSearchLimit(int argc, char** argv, int& index, SearchLimits& limits, std::string& error) {
    const std::string_view option = argv[index];
    const char*            value  = index + 1 < argc ? argv[index + 1] : "";
    std::int32_t           high   = MaxPly;
    std::int32_t           number = 0;
    NumberRead             read   = NOT_A_NUMBER;
    if (option == "--threads") {
        high = MaxSearchThreads;
        read = ReadSearchThreads(value, nullptr, number);
    } else if (option == "--depth" || option == "--movetime") {
        if (option == "--movetime") high = MaxMoveTimeMs;
        std::int64_t whole = 0;
        read               = ReadInteger(value, 1, high, whole);
        number             = std::int32_t(whole);
    } else {
        return 0;
    }
    // Out of range is refused, not clamped: a command line has no log to say so.
    if (read != NUMBER_IN_RANGE) {
        error = std::string(option) + " needs a whole number from 1 to " + std::to_string(high);
        return -1;
    }
    (option == "--threads" ? limits.threads
     : option == "--depth" ? limits.depth
                           : limits.movetime_ms) = number;
    index += 2;
    return 1;
}

}   // namespace

int ReadAnalysisOptions(AnalysisCommand command, int argc, char** argv, AnalysisOptions& options) {
    const CommandText& text = Commands[command];
    for (int i = 0; i < argc;) {
        const std::string_view word = argv[i];
        std::string            error;
        const int              limit = ReadSearchLimit(argc, argv, i, options.limits, error);
        if (limit < 0) return Usage(text, error);
        if (limit > 0) continue;
        if (text.writes_files && (word == "--output" || word == "--plot")) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage(text, std::string(word) + " needs a path");
            (word == "--output" ? options.output : options.plot_dir) = argv[i + 1];
            i += 2;
        } else if (word.size() > 1 && word[0] == '-') {
            return Usage(text, "unknown option " + std::string(word));
        } else if (options.input.empty()) {
            options.input = argv[i++];
        } else {
            return Usage(text, std::string("one ") + text.file + " file only");
        }
    }
    if (options.input.empty()) return Usage(text, std::string("no ") + text.file + " file given");
    if (options.limits.depth == 0 && options.limits.movetime_ms == 0)
        options.limits.movetime_ms = DefaultMoveTimeMs;
    return 0;
}
