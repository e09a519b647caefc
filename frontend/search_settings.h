// The front end's settings for the search: how many search threads, and how much memory
// the transposition table may take. The command thread reads them from `cores`, `memory`,
// the UCI options and the start-up settings; the engine thread takes them between
// searches, so that no running search sees its helpers or its table change.
#pragma once
#include <cstdint>
#include <string_view>

#include "rules/number_text.h"

struct EngineContext;

// `memory N`: the megabytes the whole engine may use.
constexpr std::int32_t MaxMemoryMegabytes = 1 << 20;
// The smallest table a memory budget gives, however little the engine's other needs leave.
constexpr std::int32_t MinTableMegabytes = 1;
// The largest UCI Hash; the table's byte count must fit in 32 bits, so HashSize, which
// may have a fraction, stays below one more.
constexpr std::int32_t MaxHashMegabytes = 4095;

// A search thread count as text, as `source` ("cores", "Threads", ...) gave it: a whole
// decimal number, blanks around it allowed, clamped to 1..MaxSearchThreads with a WARNING
// log line that quotes the text (nothing is logged with a null `source`). A text that is
// no number leaves `count` as it was and logs nothing: each protocol refuses it its own way.
NumberRead ReadSearchThreads(std::string_view text, const char* source, std::int32_t& count);

// `cores` and UCI `Threads`: the count, read as above, for the next search, with an INFO
// log line when it is taken as given. False, with nothing set, for a text that is no number.
bool RequestSearchThreads(EngineContext& engine, std::string_view text, const char* source);
// `memory N`: the budget for the next search, a whole number of megabytes clamped to
// 1..MaxMemoryMegabytes with a WARNING log line that quotes the text. False, with nothing
// set, for a text that is no number.
bool RequestMemory(EngineContext& engine, std::string_view text);
// UCI `Hash`: a table of `entries`, which the engine thread makes at once while it is
// idle, or when the running search has ended.
void RequestTableEntries(EngineContext& engine, std::uint32_t entries);

// The entries a table of `megabytes` holds (a fraction of an entry dropped).
std::int64_t TableEntriesFor(double megabytes);
// What the engine keeps beside the table and the helpers' records, whatever the count:
// its context (the game record and the main search's worker), the game's repetition pool
// and the process's own.
std::uint64_t EngineFixedBytes();
// The table entries that fit in a budget of `megabytes` with `threads` search threads:
// what the engine's other needs leave, at least MinTableMegabytes' worth, below 4 GB.
std::uint32_t EntriesForMemory(std::int32_t megabytes, int threads);

// On the engine thread when a search is about to start: clears the table when a clear
// came during the last search, and takes a thread count or a memory budget the front end
// has set since the last search. With a budget the table gets the
// largest size that fits in it beside the engine's fixed needs.
void ApplySearchSettings(EngineContext& engine);
// On the engine thread while no search runs: makes the table a UCI Hash asked for.
void ApplyTableRequest(EngineContext& engine);
