/*
 * Turns the thread count and the memory budget a front end sends into a number of search threads
 * and a table size. Both requests are read from text, left in the engine context and announced
 * with a command; the engine thread acts on them between searches. The budget covers the whole
 * engine, so the table gets what the fixed needs and the threads leave, and a new thread count
 * refits it as well.
 */
#include "frontend/search_settings.h"

#include <algorithm>
#include <thread>

#include "frontend/engine.h"
#include "frontend/output.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "search/search_threads.h"

namespace {

// 64 bits wide, so that products with it are too: the largest budget, 2^20 megabytes, is 2^40
// bytes.
constexpr std::uint64_t Megabyte = 1048576;

// The settings the table was last fitted to; 0 megabytes when none was given.
std::int32_t FittedMegabytes = 0;
int          FittedThreads   = 0;

}   // namespace

// A clamped number still counts as read: "0" stores 1 in `count` and returns NUMBER_CLAMPED, so
// callers need to refuse only NOT_A_NUMBER.
NumberRead ReadSearchThreads(std::string_view text, const char* source, std::int32_t& count) {
    std::int64_t     taken = 0;
    const NumberRead read  = ReadInteger(text, 1, MaxSearchThreads, taken);
    if (read == NOT_A_NUMBER) return read;
    if (read == NUMBER_CLAMPED && source)
        LogMessage(LOG_WARNING, "%s %.*s out of range (1 to %d): %d search threads\n", source,
                   int(text.size()), text.data(), MaxSearchThreads, int(taken));
    // Allowed, but each thread then gets a share of a core, and a search's stop waits for
    // every one of them.
    const unsigned hardware = std::thread::hardware_concurrency();
    // The standard library reports 0 hardware threads when it cannot tell; the comparison is
    // skipped then.
    if (source && hardware > 0 && taken > std::int64_t(hardware))
        LogMessage(LOG_WARNING, "%s %d: more search threads than the %u hardware threads of this machine\n",
                   source, int(taken), hardware);
    count = std::int32_t(taken);
    return read;
}

bool RequestSearchThreads(EngineContext& engine, std::string_view text, const char* source) {
    std::int32_t     count = 0;
    const NumberRead read  = ReadSearchThreads(text, source, count);
    if (read == NOT_A_NUMBER) return false;
    if (read == NUMBER_IN_RANGE)
        LogMessage(LOG_INFO, "%s %d: search threads for the next search\n", source, int(count));
    // Stored before the command is posted, so the value is in place when the engine thread takes
    // the command.
    engine.threads_requested = count;
    PostCommand(engine, CMD_SETTINGS, 0);
    return true;
}

bool RequestMemory(EngineContext& engine, std::string_view text) {
    std::int64_t     megabytes = 0;
    const NumberRead read      = ReadInteger(text, 1, MaxMemoryMegabytes, megabytes);
    if (read == NOT_A_NUMBER) return false;
    if (read == NUMBER_CLAMPED)
        LogMessage(LOG_WARNING, "memory %.*s out of range (1 to %d MB): %d MB\n", int(text.size()),
                   text.data(), int(MaxMemoryMegabytes), int(megabytes));
    engine.memory_requested = std::int32_t(megabytes);
    PostCommand(engine, CMD_SETTINGS, 0);
    return true;
}

void RequestTableEntries(EngineContext& engine, std::uint32_t entries) {
    PostCommand(engine, CMD_TABLE_SIZE, std::int32_t(entries));
}

std::int64_t TableEntriesFor(double megabytes) {
    return std::int64_t(HashEntriesInBytes(std::uint64_t(megabytes * double(Megabyte))));
}

std::uint64_t EngineFixedBytes() {
    // The program's code and libraries, its stacks, the log's and the book's buffers:
    // measured at 3.8 MB with a table of three entries.
    constexpr std::uint64_t ProcessBytes = 5 * Megabyte;
    return sizeof(EngineContext) + sizeof(RepetitionNode) * RepetitionNodeCount + ProcessBytes;
}

std::uint32_t EntriesForMemory(std::int32_t megabytes, int threads) {
    const std::uint64_t fixed = EngineFixedBytes() + SearchThreadBytes(threads);
    const std::uint64_t budget = std::uint64_t(std::max(megabytes, 0)) * Megabyte;
    // The comparison comes before the subtraction because unsigned values would wrap. With 12 MB
    // of other needs, a budget of 64 leaves 52 MB, while a budget of 8 gets the 1 MB minimum and
    // the total then exceeds the budget.
    const std::uint64_t left =
        std::max(budget > fixed ? budget - fixed : 0, MinTableMegabytes * Megabyte);
    // The table's byte count must fit in 32 bits.
    const std::uint64_t most    = HashEntriesInBytes((std::uint64_t(1) << 32) - 1);
    const std::uint64_t entries = std::uint64_t(TableEntriesFor(double(left) / double(Megabyte)));
    return std::uint32_t(std::min(entries, most));
}

void ApplySearchSettings(EngineContext& engine) {
    if (engine.table_clear_pending) {
        engine.table_clear_pending = 0;
        ClearHashTable();
    }
    // Threads come before memory: each thread's records take from the budget, so the table must be
    // fitted to the new count.
    const int threads = engine.threads_requested;
    if (threads >= 1 && threads != SearchThreadCount()) {
        engine.settings_busy = 1;
        SetSearchThreadCount(threads);
        engine.settings_busy = 0;
    }
    const std::int32_t megabytes = engine.memory_requested;
    // Only a changed budget or thread count leads to a new fit. A table made by ApplyTableRequest
    // in between therefore stays until one of the two changes.
    if (megabytes <= 0 || (megabytes == FittedMegabytes && SearchThreadCount() == FittedThreads))
        return;
    FittedMegabytes             = megabytes;
    FittedThreads               = SearchThreadCount();
    const std::uint32_t entries = EntriesForMemory(megabytes, FittedThreads);
    LogMessage(LOG_INFO, "Memory %d MB with %d search threads: table of %u entries\n",
               int(megabytes), FittedThreads, unsigned(entries));
    // With an equal entry count the table is not made again and keeps its contents.
    if (entries != TranspositionTable.entry_count) {
        engine.settings_busy = 1;
        CreateHashTable(entries);
        engine.settings_busy = 0;
    }
}

void ApplyTableRequest(EngineContext& engine) {
    const std::int32_t entries   = engine.table_entries_pending;
    // Taken and zeroed first, so that one request makes one table.
    engine.table_entries_pending = 0;
    engine.settings_busy = 1;
    // A count of zero or less makes nothing and passes as success, so the message below appears
    // only when CreateHashTable returns 0.
    const int created    = entries > 0 ? CreateHashTable(std::uint32_t(entries)) : 1;
    engine.settings_busy = 0;
    if (!created) PrintOutput("info string no hash table could be allocated\n");
}
