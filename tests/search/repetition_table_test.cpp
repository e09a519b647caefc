/*
 * Exercises a table that counts how often each position has occurred, looked up by its hash.
 * Adding returns the number of earlier occurrences, and removing the last one gives the node back
 * to a fixed pool. The tests share one global table, so the fixture empties it around each of
 * them.
 */
#include "rules/repetition_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/engine_fixture.h"

namespace {

constexpr char PoolExhausted[] = "No Repetition Entry! Active Count 10000\n";

Position WithKey(std::uint64_t key) {
    Position position{};
    position.hash = key;
    return position;
}

class RepetitionTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The repetition table is created here, so this has to come before it is cleared.
        PrepareGameTables();
        ClearRepetitions();
    }
    void TearDown() override { ClearRepetitions(); }
};

TEST_F(RepetitionTableTest, CountsOccurrencesAndFreesTheNodeWhenAllAreRemoved) {
    const Position position = WithKey(0x123456789abcdef0ull);
    EXPECT_EQ(AddRepetition(position), 0);
    EXPECT_EQ(AddRepetition(position), 1);
    EXPECT_EQ(AddRepetition(position), 2);
    EXPECT_EQ(Repetitions.active_count, 1);

    // Here remaining is the count left after the removal: at 2 and 1 the node stays active, at 0
    // it is freed.
    for (int remaining = 2; remaining >= 0; --remaining) {
        RemoveRepetition(position);
        EXPECT_EQ(Repetitions.active_count, remaining > 0 ? 1 : 0);
    }
    EXPECT_EQ(Repetitions.free_list->key, position.hash) << "the freed node heads the free list";
    RemoveRepetition(position);   // no longer recorded: ignored
    EXPECT_EQ(Repetitions.active_count, 0);
    EXPECT_EQ(AddRepetition(position), 0);
}

TEST_F(RepetitionTableTest, KeysSharingAChainKeepSeparateCounts) {
    // Equal low 32 bits modulo 10,001: the same bucket.
    const Position first  = WithKey(5);
    // 5 + 10,001 = 10,006, which leaves 5 again modulo 10,001.
    const Position second = WithKey(5 + RepetitionBucketCount);
    // The low 32 bits are still 5, so only a comparison of the whole 64-bit key tells this one
    // from the first.
    const Position third  = WithKey(5 | (std::uint64_t(7) << 32));
    EXPECT_EQ(AddRepetition(first), 0);
    EXPECT_EQ(AddRepetition(second), 0);
    EXPECT_EQ(AddRepetition(third), 0);
    EXPECT_EQ(AddRepetition(second), 1);
    EXPECT_EQ(Repetitions.active_count, 3);
    EXPECT_NE(Repetitions.buckets[5], nullptr);

    // Unlink from the middle of the chain, then from its head.
    RemoveRepetition(first);
    EXPECT_EQ(Repetitions.active_count, 2);
    RemoveRepetition(third);
    EXPECT_EQ(Repetitions.active_count, 1);
    // Both occurrences of the second key survived the unlinking around it, while the two removed
    // keys start again from 0.
    EXPECT_EQ(AddRepetition(second), 2);
    EXPECT_EQ(AddRepetition(first), 0);
    EXPECT_EQ(AddRepetition(third), 0);
}

TEST_F(RepetitionTableTest, FullPoolLogsAnErrorAndRecordsNothingNew) {
    // Messages logged earlier by this process lie before this offset and cannot satisfy the
    // checks.
    const std::size_t log_start = LogFileSize();
    for (int round = 0; round < 2; ++round) {
        // The second round proves that clearing returns every node to the pool.
        for (int i = 0; i < RepetitionNodeCount; ++i) {
            ASSERT_EQ(AddRepetition(WithKey(1000 + std::uint64_t(i) * 7919)), 0) << i;
        }
        EXPECT_EQ(Repetitions.active_count, RepetitionNodeCount);
        EXPECT_EQ(LogTextFrom(log_start).find(PoolExhausted), std::string::npos);
        if (round == 0) ClearRepetitions();
    }

    // The filled keys start at 1000, so key 1 is new and needs a node.
    const Position extra = WithKey(1);
    EXPECT_EQ(AddRepetition(extra), 0);
    EXPECT_NE(LogTextFrom(log_start).find(PoolExhausted), std::string::npos);
    EXPECT_EQ(AddRepetition(extra), 0) << "the lost occurrence was not recorded";
    RemoveRepetition(extra);   // finds nothing
    EXPECT_EQ(Repetitions.active_count, RepetitionNodeCount);
    EXPECT_EQ(AddRepetition(WithKey(1000)), 1) << "known positions are still counted";
}

}   // namespace
