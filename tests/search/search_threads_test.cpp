#include "search/search_threads.h"

#include "frontend/engine.h"
#include "search/hash_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uint64_t Megabyte      = 1048576;
constexpr std::uint64_t FourGigabytes = std::uint64_t(1) << 32;

struct MemoryCase {
    std::int32_t megabytes;
    int          threads;
};

// Whatever an entry or a helper's record weighs, the table, the helpers' records and the
// fixed needs fit in the budget, and the table takes nearly all that is left (it stays
// under 4 GB, so a larger budget gives a table of nearly 4 GB).
TEST(SearchThreads, MemoryBudgetHoldsTheTableHelpersAndFixedNeedsWithLittleLeftOver) {
    const MemoryCase    cases[] = {{16, 1},     {64, 1},   {64, 4},   {256, 8},     {128, 256},
                                   {1024, 256}, {4096, 2}, {8192, 1}, {1 << 20, 1}, {1 << 20, 64}};
    const std::uint64_t fixed   = EngineFixedBytes();
    ASSERT_GE(fixed, sizeof(EngineContext));
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.megabytes << " MB, " << c.threads << " threads");
        const std::uint64_t budget  = std::uint64_t(c.megabytes) * Megabyte;
        const std::uint64_t helpers = SearchThreadBytes(c.threads);
        ASSERT_GT(budget, fixed + helpers + HashTableBytes(1))
            << "the case must leave room for a table";
        const std::uint64_t table = HashTableBytes(EntriesForMemory(c.megabytes, c.threads));
        EXPECT_LE(table + helpers + fixed, budget);
        EXPECT_LT(table, FourGigabytes);
        const std::uint64_t room = std::min(budget - fixed - helpers, FourGigabytes);
        EXPECT_GE(table, room / 5 * 4);
    }
    EXPECT_EQ(SearchThreadBytes(1), 0u);   // one thread has no helpers
    EXPECT_GT(SearchThreadBytes(4), SearchThreadBytes(2));
    EXPECT_GT(EntriesForMemory(64, 1), EntriesForMemory(64, 4));
}

// A budget that the fixed needs and the helpers' records already fill still gives a table
// of one entry, so that probes and stores have a slot.
TEST(SearchThreads, MemoryBudgetBelowTheFixedNeedsGivesOneEntry) {
    const MemoryCase cases[] = {{0, 1}, {-5, 1}, {1, 1}, {1, 256}, {8, 256}};
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.megabytes << " MB, " << c.threads << " threads");
        ASSERT_LT(std::uint64_t(c.megabytes > 0 ? c.megabytes : 0) * Megabyte,
                  EngineFixedBytes() + SearchThreadBytes(c.threads))
            << "the case must leave no room for a table";
        EXPECT_EQ(EntriesForMemory(c.megabytes, c.threads), 1u);
    }
}

}   // namespace
