/*
 * Keeps the adjustable settings in one table that serves both directions. Going out, each row is
 * joined with its current value, taken from the engine or the log, and printed as a feature line.
 * Coming in, the option text is split at its equals sign, matched to a row and checked against
 * that row's range, and only then applied by a switch on the row's id.
 */
#include "frontend/xboard_options.h"

#include <cstdint>
#include <string>

#include "frontend/engine.h"
#include "frontend/output.h"
#include "rules/number_text.h"
#include "search/search_worker.h"

namespace {

enum OptionKind : int { OPTION_SPIN, OPTION_CHECK, OPTION_BUTTON };

enum OptionName : int { OPTION_MULTI_PV, OPTION_BOOK, OPTION_LOG, OPTION_CLEAR_HASH };

struct DialogOption {
    const char* name;
    OptionKind  kind;
    OptionName  id;
    std::int32_t low, high;   // spin only
};

// The 0 and 1 of the check rows are used too, as the range an incoming value must lie in.
constexpr DialogOption DialogOptions[] = {
    {"MultiPV", OPTION_SPIN, OPTION_MULTI_PV, 1, MaxSearchLines},
    {"Book", OPTION_CHECK, OPTION_BOOK, 0, 1},
    {"Log file", OPTION_CHECK, OPTION_LOG, 0, 1},
    {"Clear Hash", OPTION_BUTTON, OPTION_CLEAR_HASH, 0, 0},
};

std::int32_t CurrentValue(const EngineContext& engine, OptionName id) {
    switch (id) {
    case OPTION_MULTI_PV: {
        // A stored count below 1 is shown as 1, so that the value sent stays within the spin
        // range.
        const std::int32_t lines = engine.game.search_lines;
        return lines < 1 ? 1 : lines;
    }
    case OPTION_BOOK: return engine.book_refused ? 0 : 1;
    case OPTION_LOG: return LogPaused() ? 0 : 1;
    default: return 0;
    }
}

std::string_view Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// A change to MultiPV reaches a running analysis at once: it starts again.
void RestartAnalysis(EngineContext& engine) {
    if (engine.analyze_mode == 1 && SyncEngine(engine)) PostCommand(engine, CMD_ANALYZE, 0);
}

}   // namespace

void SendOptionFeatures(const EngineContext& engine) {
    for (const DialogOption& option : DialogOptions) {
        const std::int32_t value = CurrentValue(engine, option.id);
        switch (option.kind) {
        case OPTION_SPIN:
            PrintOutput("feature option=\"%s -spin %d %d %d\"\n", option.name, int(value), int(option.low),
                        int(option.high));
            break;
        case OPTION_CHECK: PrintOutput("feature option=\"%s -check %d\"\n", option.name, int(value)); break;
        case OPTION_BUTTON: PrintOutput("feature option=\"%s -button\"\n", option.name); break;
        }
    }
}

void HandleOptionCommand(EngineContext& engine, std::string_view argument) {
    const std::string_view text  = Trimmed(argument);
    const std::size_t      equal = text.find('=');
    // Without an equals sign substr takes the whole text, which is how a button's name is read.
    // "MultiPV = 3" gives the name "MultiPV" and the value "3".
    const std::string_view name  = Trimmed(text.substr(0, equal));
    const std::string_view value = equal == std::string_view::npos ? std::string_view() : Trimmed(text.substr(equal + 1));
    const DialogOption*    found = nullptr;
    for (const DialogOption& option : DialogOptions)
        if (name == option.name) found = &option;
    // A view need not end in a null character, which %s relies on, so the text is copied.
    const std::string shown(text);
    if (!found) {
        PrintOutput("Error (unknown option): option %s\n", shown.c_str());
        return;
    }
    std::int64_t number = 0;
    // A button must come without an equals sign, so "Clear Hash=1" is refused; so is "MultiPV=0",
    // below its low of 1.
    const bool   bad    = found->kind == OPTION_BUTTON
                              ? equal != std::string_view::npos
                              : ReadInteger(value, found->low, found->high, number) != NUMBER_IN_RANGE;
    if (bad) {
        PrintOutput("Error (bad value): option %s\n", shown.c_str());
        return;
    }
    // Comes before the switch, so a command that pauses the log is passed to it first.
    LogMessage(LOG_INFO, "Option %s\n", shown.c_str());
    switch (found->id) {
    case OPTION_MULTI_PV:
        // Stored before the restart, so that the new analysis starts with the new count.
        engine.game.search_lines = std::int32_t(number);
        RestartAnalysis(engine);
        break;
    case OPTION_BOOK: engine.book_refused = number == 0 ? 1 : 0; break;
    case OPTION_LOG: PauseLog(number == 0); break;
    case OPTION_CLEAR_HASH: PostCommand(engine, CMD_CLEAR_TABLE, 0); break;
    }
}
