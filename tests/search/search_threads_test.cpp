#include "search/search_threads.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The table takes what the budget leaves beside the engine's fixed needs, which grow
// with every helper's record; it always has an entry and never reaches 4 GB.
TEST(SearchThreads, MemoryBudgetGivesTheLargestTableThatFits) {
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
        EXPECT_GE(entries, 1u);
        EXPECT_LE(HashTableBytes(entries) + fixed, std::uint64_t(c.megabytes) * Megabyte);
        EXPECT_GT(HashTableBytes(entries + 1) + fixed + 3 * Megabyte, std::uint64_t(c.megabytes) * Megabyte);
    }
    EXPECT_GT(EntriesForMemory(64, 1), EntriesForMemory(64, 4));
    EXPECT_EQ(EntriesForMemory(1, 1), 1u);   // less than the fixed needs
    EXPECT_EQ(EntriesForMemory(0, 1), 1u);
    EXPECT_LT(HashTableBytes(EntriesForMemory(1 << 20, 1)), std::uint64_t(1) << 32);
    EXPECT_EQ(SearchThreadBytes(1), 0u);
}

}   // namespace
