#include "frontend/search_settings.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "frontend/engine.h"
#include "search/hash_table.h"
#include "search/search_threads.h"

namespace {

// The table takes what the budget leaves beside the engine's fixed needs, which grow
// with every helper's record; it never gets less than 1 MB nor reaches 4 GB.
TEST(SearchSettings, MemoryBudgetGivesTheLargestTableThatFits) {
    constexpr std::uint64_t Megabyte = 1048576;
    struct Case {
        std::int32_t megabytes;
        int          threads;
    };
    const Case cases[] = {{64, 1}, {64, 4}, {256, 8}, {1024, 256}, {16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        const std::uint64_t entries = EntriesForMemory(c.megabytes, c.threads);
        const std::uint64_t fixed   = sizeof(EngineContext) + SearchThreadBytes(c.threads);
        EXPECT_LE(entries * sizeof(HashEntry) + fixed, std::uint64_t(c.megabytes) * Megabyte);
        EXPECT_GT((entries + 1) * sizeof(HashEntry) + fixed + 3 * Megabyte,
                  std::uint64_t(c.megabytes) * Megabyte);
    }
    EXPECT_GT(EntriesForMemory(64, 1), EntriesForMemory(64, 4));
    // Less than the fixed needs: the smallest table, not one entry.
    const std::uint64_t smallest = Megabyte * MinTableMegabytes / sizeof(HashEntry);
    EXPECT_EQ(EntriesForMemory(1, 1), smallest);
    EXPECT_EQ(EntriesForMemory(0, 1), smallest);
    EXPECT_EQ(EntriesForMemory(3, 256), smallest);
    EXPECT_LT(std::uint64_t(EntriesForMemory(MaxMemoryMegabytes, 1)) * sizeof(HashEntry),
              std::uint64_t(1) << 32);
    EXPECT_EQ(TableEntriesFor(20), 1048576);
    EXPECT_EQ(TableEntriesFor(0.5), 26214);
}

TEST(SearchSettings, ThreadCountIsClampedAndJunkKeepsTheCount) {
    struct Case {
        const char*  text;
        NumberRead   read;
        std::int32_t count;
    };
    const Case cases[] = {
        {"4", NUMBER_IN_RANGE, 4},     {" 256\r", NUMBER_IN_RANGE, 256},
        {"0", NUMBER_CLAMPED, 1},      {"-3", NUMBER_CLAMPED, 1},
        {"1000", NUMBER_CLAMPED, 256}, {"99999999999999999999", NUMBER_CLAMPED, 256},
        {"abc", NOT_A_NUMBER, 7},      {"", NOT_A_NUMBER, 7},
        {"4x", NOT_A_NUMBER, 7},       {"2.5", NOT_A_NUMBER, 7},
    };
    for (const Case& c : cases) {
        std::int32_t count = 7;
        EXPECT_EQ(ReadSearchThreads(c.text, nullptr, count), c.read) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

}   // namespace
