#include "search/search_threads.h"

#include <gtest/gtest.h>

namespace {

// One thread has no helper records; each helper adds its own.
TEST(SearchThreads, HelperRecordsGrowWithTheCount) {
    EXPECT_EQ(SearchThreadBytes(1), 0u);
    EXPECT_GT(SearchThreadBytes(2), 0u);
    EXPECT_EQ(SearchThreadBytes(5), 4 * SearchThreadBytes(2));
}

}   // namespace
