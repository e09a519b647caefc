/*
 * Turns the words after `annotate` or `epd` into an AnalysisOptions, and prints the help and usage
 * texts. One table row per command supplies its texts and says whether the file-writing options
 * exist for it, so both commands share a single parsing loop. Each word is offered first to the
 * search limits, then to the file options, and last taken as the input file. The first bad word
 * ends the parse with status 2, leaving the options partly filled, so a caller must check the
 * status, then `help`, before using them.
 */
#include "analysis/analysis_options.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "analysis/output_file.h"
#include "frontend/search_settings.h"
#include "rules/number_text.h"
#include "search/search_state.h"
#include "search/search_threads.h"

namespace {

constexpr int          DefaultMoveTimeMs = 1000;
// One day, 86,400,000 ms. The annotator multiplies a move time by 4 for its confirming searches,
// and 345,600,000 still fits 32 bits.
constexpr std::int32_t MaxMoveTimeMs     = 24 * 3600 * 1000;

struct CommandText {
    const char* name;
    const char* usage;
    const char* help;           // what --help adds to the usage
    const char* file;           // what the input file holds
    bool        writes_files;   // takes --output, --plot, --games and --skip-annotated
};
// Indexed by AnalysisCommand, so the rows must stay in the order of that enum. The limits and the
// default of 1000 ms are plain text here and have to be changed together with the constants the
// parser uses.
constexpr CommandText Commands[] = {
    {"annotate",
     "usage: tolvar annotate GAMES.pgn [--depth N | --movetime MS] [--threads N] "
     "[--output OUT.pgn] [--plot DIR] [--games A-B] [--skip-annotated]\n",
     "Searches every main-line move of the games and writes them back with evaluations,\n"
     "marks and the engine's better lines. GAMES.pgn may be - for standard input.\n"
     "  --depth N         search each position N plies deep (1 to 64)\n"
     "  --movetime MS     search each position MS milliseconds (default 1000)\n"
     "  --threads N       search threads (1 to 256, default 1)\n"
     "  --output OUT.pgn  write the games there instead of standard output; it may be\n"
     "                    the input file, which is replaced only when the run ends\n"
     "  --plot DIR        one evaluation plot a game, DIR/game-NNN.svg\n"
     "  --games A-B       only the games numbered A to B (A-: from A on, N: game N)\n"
     "  --skip-annotated  copy games that already carry Tolvar's summary as they stand\n"
     "  --help            this text\n"
     "Options take their value after a blank or '=' (--depth=12). Ctrl-C stops after the\n"
     "game being annotated is written.\n",
     "game", true},
    {"epd", "usage: tolvar epd SUITE.epd [--depth N | --movetime MS] [--threads N]\n",
     "Searches each position of an EPD test suite and checks the move found against its\n"
     "bm, am and dm operations. SUITE.epd may be - for standard input.\n"
     "  --depth N         search each position N plies deep (1 to 64)\n"
     "  --movetime MS     search each position MS milliseconds (default 1000)\n"
     "  --threads N       search threads (1 to 256, default 1)\n"
     "  --help            this text\n"
     "Options take their value after a blank or '=' (--depth=12).\n",
     "suite", false},
};

// "A-B", "A-" or "N": 1-based game numbers, `last` 0 for no end.
bool ReadGameRange(std::string_view text, int& first, int& last) {
    // Without a dash, `low` is the whole text and `high` repeats it: "12" gives first 12, last 12.
    // "5-" leaves `high` empty and gives first 5, last 0.
    const std::size_t dash   = text.find('-');
    const std::string low    = std::string(text.substr(0, dash));
    const std::string high   = dash == std::string_view::npos ? low : std::string(text.substr(dash + 1));
    std::int64_t      number = 0;
    if (ReadInteger(low.c_str(), 1, INT32_MAX, number) != NUMBER_IN_RANGE) return false;
    first = int(number);
    last  = 0;
    if (high.empty()) return true;
    // `first` is the lower bound here, so a reversed range such as "9-4" is refused. `first` has
    // already been overwritten by then; the caller gives up on false.
    if (ReadInteger(high.c_str(), first, INT32_MAX, number) != NUMBER_IN_RANGE) return false;
    last = int(number);
    return true;
}

int Usage(const CommandText& command, const std::string& message) {
    std::fprintf(stderr, "tolvar %s: %s\n%s", command.name, message.c_str(), command.usage);
    return 2;
}

// --depth N, --movetime MS or --threads N at argv[index] with its value, moving `index`
// past them: 1 read, 0 not one of them, -1 with `error` for a bad value.
int ReadSearchLimit(std::string_view option, const char* value, SearchLimits& limits,
                    std::string& error) {
    // The upper bound for --depth unless a branch below replaces it; the error message quotes it
    // too.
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
        // Returned before `value` is looked at, so the caller may offer any word here, with or
        // without a value.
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
    return 1;
}

}   // namespace

int ReadAnalysisOptions(AnalysisCommand command, int argc, char** argv, AnalysisOptions& options) {
    const CommandText& text = Commands[command];
    for (int i = 0; i < argc;) {
        std::string_view word = argv[i];
        // Tested in word order: a bad option before --help still ends in a usage error, while
        // --help needs no input file after it. As the word after --output it is taken for the
        // path.
        if (word == "--help" || word == "-h") {
            options.help = true;
            const std::string help = std::string(text.usage) + text.help;
            return WriteWhole(stdout, help) ? 0 : ReportWriteFailure(text.name, "standard output");
        }
        // "--depth=3" as "--depth 3".
        std::string joined_value;
        // Only words starting with "--" are split, so an input file named a=b.pgn stays whole.
        const bool  joined = word.size() > 2 && word.rfind("--", 0) == 0 &&
                            word.find('=') != std::string_view::npos;
        if (joined) {
            // Copied before `word` is cut short below. The split is at the first '=', so
            // --output=a=b.pgn gives the path a=b.pgn.
            joined_value = std::string(word.substr(word.find('=') + 1));
            word         = word.substr(0, word.find('='));
        }
        const bool  has_value = joined || i + 1 < argc;
        // An option that is the last word gets an empty value instead of a read past the end of
        // argv. The pointer may refer to `joined_value`, which lasts for this pass of the loop
        // only.
        const char* value     = joined ? joined_value.c_str() : has_value ? argv[i + 1] : "";
        const int   taken     = joined ? 1 : 2;
        std::string error;
        const int   limit = ReadSearchLimit(word, value, options.limits, error);
        if (limit < 0) return Usage(text, error);
        if (limit > 0) {
            i += taken;
            continue;
        }
        if (text.writes_files && (word == "--output" || word == "--plot")) {
            // Refuses both a missing value and the empty one of "--output=".
            if (!has_value || value[0] == '\0')
                return Usage(text, std::string(word) + " needs a path");
            (word == "--output" ? options.output : options.plot_dir) = value;
            i += taken;
        } else if (text.writes_files && word == "--games") {
            if (!has_value || !ReadGameRange(value, options.first_game, options.last_game))
                return Usage(text, "--games needs game numbers A-B, A- or N, from 1");
            i += taken;
        } else if (text.writes_files && word == "--skip-annotated" && !joined) {
            // Takes no value: --skip-annotated=yes fails the `!joined` test and is reported as an
            // unknown option.
            options.skip_annotated = true;
            ++i;
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone "-" is too short for this branch and goes on to be the input, standard input.
            // For epd, --output and the other file options end here.
            return Usage(text, "unknown option " + std::string(word));
        } else if (options.input.empty()) {
            options.input = argv[i++];
        } else {
            return Usage(text, std::string("one ") + text.file + " file only");
        }
    }
    if (options.input.empty()) return Usage(text, std::string("no ") + text.file + " file given");
    // Zero means not given, since both options accept only 1 and up. With --depth alone the move
    // time stays 0 and the default is not applied.
    if (options.limits.depth == 0 && options.limits.movetime_ms == 0)
        options.limits.movetime_ms = DefaultMoveTimeMs;
    return 0;
}

int PrintProgramHelp() {
    const std::string help =
        "usage: tolvar [-ini FILE]     play or analyse through xboard/WinBoard or UCI on\n"
        "                              standard input and output\n"
        "       tolvar bench           the search benchmark; its last line is the node count\n"
        "       tolvar annotate GAMES.pgn [OPTIONS]   annotate games (see --help there)\n"
        "       tolvar epd SUITE.epd [OPTIONS]        run a test suite (see --help there)\n"
        "       tolvar --help          this text\n";
    return WriteWhole(stdout, help) ? 0 : ReportWriteFailure("--help", "standard output");
}
