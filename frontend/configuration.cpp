/*
 * Builds the start-up settings in three layers: built-in defaults, then an ini file, then the
 * command-line arguments. Both text sources look names up in one option table and end in the same
 * setter, so a value meets the same checks wherever it came from. The command line comes last, so
 * its table size and thread count replace those of the ini file, while log flags from both add up.
 * A refused value is logged and leaves the earlier setting in place.
 */
#include "frontend/configuration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#if !defined(_WIN32)
#include <strings.h>
#endif

#include "frontend/output.h"
#include "search/hash_table.h"
#include "search/search_threads.h"

namespace {

struct OptionEntry {
    const char* name;
    int         kind;
    bool        takes_value;
};
constexpr OptionEntry Options[] = {
    {"HashSize", OPTION_SIZE, true},
    {"Log", OPTION_FLAG_SET, true},
    {"Threads", OPTION_THREADS, true},
};

struct FlagEntry {
    const char* name;
    int         value;
};
constexpr FlagEntry Flags[] = {
    {"LOG_PC", LOG_PC},         {"LOG_SCORE", LOG_SCORE},   {"LOG_NEW_SCORE", LOG_NEW_SCORE},
    {"LOG_CUTOFF", LOG_CUTOFF}, {"LOG_ROOT_MOVES", LOG_ROOT_MOVES},
};

bool SameText(const char* a, const char* b) {
#if defined(_WIN32)
    return _stricmp(a, b) == 0;
#else
    return strcasecmp(a, b) == 0;
#endif
}

// Matches the whole name, ignoring case. The result points into the static table, so nobody frees
// it; null means the text is no option, and both callers then skip it silently.
const OptionEntry* FindOption(const char* name) {
    for (const OptionEntry& option : Options)
        if (SameText(option.name, name)) return &option;
    return nullptr;
}

constexpr int IniLineLength = 1024;   // 1,023 characters and the terminator
// Two settings fit in a few lines; anything far longer is not a configuration (a device
// such as /dev/zero would never end).
constexpr std::size_t MaxIniFileSize = 65536;

// The whole file, or false when it holds more than MaxIniFileSize bytes.
bool ReadIniFile(std::FILE* file, std::string& text) {
    char        chunk[4096];
    std::size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, read);
        // Checked after each chunk, so an endless file is given up at most one chunk past the
        // limit. Exactly 65,536 bytes still pass.
        if (text.size() > MaxIniFileSize) return false;
    }
    return true;
}

// Hands the text to ApplyIniLine line by line, each line cut into pieces of at most
// IniLineLength - 1 characters as a line buffer of that size reads them.
void ApplyIniText(const std::string& text, EngineOptions& options) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The newline stays in the piece, which is how a blank line is recognised below; a last
        // line without one ends at the end of the text.
        end             = end == std::string::npos ? text.size() : end + 1;
        // A line of 2,000 characters becomes pieces of 1,023 and 977, and the second is parsed as
        // a line of its own.
        end             = std::min(end, start + IniLineLength - 1);
        const std::string line = text.substr(start, end - start);
        start                  = end;
        if (line[0] == '#' || line[0] == '\n') continue;
        ApplyIniLine(line.c_str(), options);
    }
}

// The table's byte count must fit in 32 bits.
constexpr double MaxHashMegabytes = 4096.0;

}   // namespace

void SetOption(EngineOptions& options, int kind, const char* value) {
    if (kind == OPTION_SIZE) {
        double megabytes = std::strtod(value, nullptr);
        if (megabytes == 0) megabytes = std::atoi(value);
        // Written as a negation so that a NaN, which strtod accepts as "nan", is refused too.
        if (!(megabytes > 0)) {
            LogMessage(LOG_ERROR, "HashSize %s refused: it gives no table entry; keeping %d entries\n", value,
                       options.hash_entries);
            return;
        }
        // Must precede the integer conversion below, which is undefined for infinity or a value
        // too large for the type.
        if (megabytes >= MaxHashMegabytes) {
            LogMessage(LOG_ERROR, "HashSize %s refused: it must be below %.0f MB; keeping %d entries\n",
                       value, MaxHashMegabytes, options.hash_entries);
            return;
        }
        // Fractions of a megabyte count: "0.5" asks for 524,288 bytes.
        const auto entries = std::int64_t(HashEntriesInBytes(std::uint64_t(megabytes * 1048576.0)));
        if (entries < 1) {
            LogMessage(LOG_ERROR, "HashSize %s refused: it gives no table entry; keeping %d entries\n",
                       value, options.hash_entries);
            return;
        }
        options.hash_entries = std::int32_t(entries);
    } else if (kind == OPTION_THREADS) {
        char*      end   = nullptr;
        const long count = std::strtol(value, &end, 10);
        // No digits were read. Text after a number is ignored, so "4x" gives 4.
        if (end == value) {
            LogMessage(LOG_ERROR, "Threads %s refused: not a number; keeping %d\n", value,
                       options.threads < 1 ? 1 : options.threads);
            return;
        }
        // Clamped while still a long, so the narrowing below cannot wrap: "0" becomes 1, with a
        // warning.
        const long taken = count < 1 ? 1 : count > MaxSearchThreads ? MaxSearchThreads : count;
        if (taken != count)
            LogMessage(LOG_WARNING, "Threads %s out of range (1 to %d): %d search threads\n", value,
                       MaxSearchThreads, int(taken));
        options.threads = std::int32_t(taken);
    } else if (kind == OPTION_FLAG_SET) {
        // Each value names one flag, so several flags take several Log settings.
        for (const FlagEntry& flag : Flags)
            if (SameText(flag.name, value)) options.log_flags |= flag.value;
    } else {
        LogMessage(LOG_ERROR, "Unexpected CommandKind %d\n", kind);
    }
}

void ApplyIniLine(const char* line, EngineOptions& options) {
    char text[IniLineLength];
    std::snprintf(text, sizeof text, "%s", line);
    text[std::strcspn(text, "\n")] = '\0';
    // Drops the carriage return of a CRLF line, which would otherwise stay in the value and spoil
    // a flag name.
    text[std::strcspn(text, "\r")] = '\0';
    // The first colon splits name from value and no spaces are trimmed: "Log:LOG_PC" sets the
    // flag, "Log: LOG_PC" does not.
    char*       colon = std::strchr(text, ':');
    const char* value = "";
    if (colon) {
        *colon = '\0';
        value  = colon + 1;
    }
    const OptionEntry* option = FindOption(text);
    if (!option) return;
    if (option->takes_value && *value == '\0') {
        LogMessage(LOG_ERROR, "Expected value for option \"%s\"\n", text);
        return;
    }
    SetOption(options, option->kind, value);
}

EngineOptions ReadConfiguration(int argc, char** argv) {
    EngineOptions options{};
    options.hash_entries = std::int32_t(DefaultHashEntries);
    options.log_flags    = 0;
    options.threads      = 1;

    const char* ini_name  = "tolvar.ini";
    bool        ini_given = false;
    // A pass of its own, because the file must be applied before any command-line option. The
    // first -ini with an argument after it wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (SameText(argv[i], "-ini")) {
            ini_name  = argv[i + 1];
            ini_given = true;
            break;
        }
    }

    if (std::FILE* file = std::fopen(ini_name, "r")) {
        std::string text;
        const bool  whole = ReadIniFile(file, text);
        std::fclose(file);
        if (whole) {
            ApplyIniText(text, options);
        } else {
            LogMessage(LOG_ERROR, "Ini file \"%s\" refused: larger than %zu bytes\n", ini_name, MaxIniFileSize);
            if (ini_given)
                PrintConsole("Unable to read ini file \"%s\": larger than %zu bytes\n", ini_name, MaxIniFileSize);
        }
    } else {
        LogMessage(LOG_INFO, "Couldn't find ini file \"%s\"\n", ini_name);
        if (ini_given) PrintConsole("Unable to find ini file \"%s\"\n", ini_name);
    }

    for (int i = 1; i < argc; ++i) {
        const OptionEntry* option = FindOption(argv[i]);
        if (!option || !option->takes_value) continue;
        if (i + 1 < argc) {
            SetOption(options, option->kind, argv[i + 1]);
            // Steps over the value, so that it is not looked up as an option name itself.
            ++i;
        } else {
            LogMessage(LOG_ERROR, "Expected value for option \"%s\"\n", argv[i]);
        }
    }
    return options;
}
