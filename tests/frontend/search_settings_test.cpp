#include "frontend/search_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "frontend/engine.h"
#include "search/hash_table.h"
#include "search/search_threads.h"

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
TEST(SearchSettings, MemoryBudgetHoldsTheTableHelpersAndFixedNeedsWithLittleLeftOver) {
    const MemoryCase    cases[] = {{16, 1},     {64, 1},   {64, 4},   {256, 8},     {512, 256},
                                   {1024, 256}, {4096, 2}, {8192, 1}, {1 << 20, 1}, {1 << 20, 64}};
    const std::uint64_t fixed   = EngineFixedBytes();
    ASSERT_GE(fixed, sizeof(EngineContext));
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.megabytes << " MB, " << c.threads << " threads");
        const std::uint64_t budget  = std::uint64_t(c.megabytes) * Megabyte;
        const std::uint64_t helpers = SearchThreadBytes(c.threads);
        ASSERT_GT(budget, fixed + helpers + MinTableMegabytes * Megabyte)
            << "the case must leave room for more than the smallest table";
        const std::uint64_t table = HashTableBytes(EntriesForMemory(c.megabytes, c.threads));
        EXPECT_LE(table + helpers + fixed, budget);
        EXPECT_LT(table, FourGigabytes);
        const std::uint64_t room = std::min(budget - fixed - helpers, FourGigabytes);
        EXPECT_GE(table, room / 5 * 4);
    }
    EXPECT_GT(EntriesForMemory(64, 1), EntriesForMemory(64, 4));
}

// A budget that the fixed needs and the helpers' records already fill still gives the
// smallest table, not one that cripples the search.
TEST(SearchSettings, MemoryBudgetBelowTheFixedNeedsGivesTheSmallestTable) {
    const MemoryCase    cases[] = {{0, 1}, {-5, 1}, {1, 1}, {1, 256}, {8, 256}};
    const std::uint64_t smallest = EntriesForMemory(0, 1);
    EXPECT_GE(HashTableBytes(std::uint32_t(smallest)) + HashTableBytes(1), MinTableMegabytes * Megabyte);
    EXPECT_LE(HashTableBytes(std::uint32_t(smallest)), MinTableMegabytes * Megabyte);
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.megabytes << " MB, " << c.threads << " threads");
        ASSERT_LT(std::uint64_t(c.megabytes > 0 ? c.megabytes : 0) * Megabyte,
                  EngineFixedBytes() + SearchThreadBytes(c.threads))
            << "the case must leave no room for a table";
        EXPECT_EQ(EntriesForMemory(c.megabytes, c.threads), smallest);
    }
    EXPECT_EQ(TableEntriesFor(20), std::int64_t(HashEntriesInBytes(20 * Megabyte)));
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
