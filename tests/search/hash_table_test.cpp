#include "search/hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"

namespace {

// Only the hash is filled in and the rest of the position stays zero, so a test can address a slot
// without building a board.
Position WithKey(std::uint64_t key) {
    Position position{};
    position.hash = key;
    return position;
}

// A key with the given low 32 bits; the high half tells keys of one home slot apart.
std::uint64_t Key(std::uint32_t low, std::uint32_t high) { return std::uint64_t(high) << 32 | low; }

struct Probe {
    int          result;
    std::int32_t score;
    int          threat;
    Move         move;
};

// No test here stores this score, so finding it after a probe shows that the score output was not
// written.
constexpr std::int32_t Untouched = -12345;

// The table as one search thread uses it in these tests.
TableUse TestUse{};

void SetPolicy(bool shared, std::uint16_t generation) {
    TestUse.policy     = shared ? TABLE_SHARED : TABLE_ONE_THREAD;
    TestUse.generation = generation;
}

// The counts so far join the table's, as at the end of a search, and the table is cleared.
void ClearTable() {
    EndTableUse(TestUse);
    TestUse.statistics = HashStatistics{};
    ClearHashTable();
}

Probe ProbeFor(std::uint64_t key, int depth, int ply = 0, std::int32_t alpha = -Infinity,
               std::int32_t beta = Infinity) {
    Probe probe{0, Untouched, -1, 0xdeadbeef};
    probe.result = ProbeHashTable(WithKey(key), depth, ply, alpha, beta, &probe.score,
                                  &probe.threat, &probe.move, TestUse);
    return probe;
}

// Each test starts on an empty default-sized table and leaves the table size as it found it.
class HashTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_entry_count_ = TranspositionTable.entry_count;
        ASSERT_EQ(CreateHashTable(DefaultHashEntries), 1);
        TestUse = BeginTableUse(TABLE_ONE_THREAD);
        ASSERT_EQ(TranspositionTable.entry_count, DefaultHashEntries);
    }
    void TearDown() override {
        if (saved_entry_count_ == 0) {
            FreeHashTable();
        } else {
            CreateHashTable(saved_entry_count_);
        }
    }
    HashContents  At(std::uint32_t index) const { return LoadHashEntry(HashSlot(TranspositionTable, index)); }
    std::uint64_t KeyAt(std::uint32_t index) const { return At(index).key; }
    std::int32_t  ScoreAt(std::uint32_t index) const { return At(index).score; }
    int           DepthAt(std::uint32_t index) const { return At(index).depth; }
    int           FlagsAt(std::uint32_t index) const { return At(index).flags; }
    HashStatistics Statistics() const { return TableStatistics(TestUse); }

    std::uint32_t saved_entry_count_ = 0;
};

TEST_F(HashTableTest, HomeAndNeighbourSlotsWrapAtTheEnd) {
    struct Case {
        std::uint32_t low;         // low 32 bits of the keys
        std::uint32_t home;
        std::uint32_t neighbour;
    };
    const Case cases[] = {
        {1'000'001, 0, 1},
        {1'000'000, 1'000'000, 0},   // the last slot's neighbour is the first
        {0xFFFFFFFF, 963'001, 963'002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        ClearTable();
        const std::uint64_t first = Key(c.low, 1), second = Key(c.low, 2), third = Key(c.low, 3);
        StoreHashEntry(WithKey(first), 60, 0, 11, 101, ExactBound, 0, TestUse);
        StoreHashEntry(WithKey(second), 60, 0, 22, 202, ExactBound, 0, TestUse);
        EXPECT_EQ(KeyAt(c.home), first);
        EXPECT_EQ(KeyAt(c.neighbour), second);
        EXPECT_EQ(Statistics().filled, 2u);
        EXPECT_EQ(Statistics().collisions, 0u);
        EXPECT_EQ(ProbeFor(first, 60).move, 101u);
        EXPECT_EQ(ProbeFor(second, 60).move, 202u);

        // Both slots taken: the third overwrites the home slot, and the first is gone.
        StoreHashEntry(WithKey(third), 60, 0, 33, 303, ExactBound, 0, TestUse);
        EXPECT_EQ(KeyAt(c.home), third);
        EXPECT_EQ(KeyAt(c.neighbour), second);
        EXPECT_EQ(Statistics().filled, 2u);
        EXPECT_EQ(Statistics().collisions, 1u);
        const Probe lost = ProbeFor(first, 0);
        EXPECT_EQ(lost.result, 0);
        EXPECT_EQ(lost.move, NoMove);
        EXPECT_EQ(lost.threat, -1) << "a miss leaves the threat output alone";
        EXPECT_EQ(ProbeFor(third, 60).score, 33);
        EXPECT_EQ(ProbeFor(second, 60).score, 22);
    }
}

// The slot is found without a division; it must be the remainder for every count a
// table can have and every key, the extremes of both included.
TEST(HashHomeIndexTest, EqualsTheRemainderForAnyCountAndKey) {
    const std::uint32_t counts[] = {1, 2, 3, 7, 1'000'001, 1u << 31, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
    std::uint64_t       state    = 0x9E3779B97F4A7C15u;
    for (const std::uint32_t count : counts) {
        SCOPED_TRACE(count);
        const std::uint64_t magic = HashIndexMagic(count);
        std::vector<std::uint64_t> keys = {0, 1, count - 1u, count, std::uint64_t(count) + 1, 0xFFFFFFFF,
                                           0xFFFFFFFE, 0xFFFFFFFF00000000u};
        for (int i = 0; i < 20000; ++i) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            keys.push_back(state);
        }
        for (const std::uint64_t key : keys)
            ASSERT_EQ(HashHomeIndex(key, magic, count), HashHomeIndex(key, count)) << key;
    }
}

TEST_F(HashTableTest, StoreGoesHomeEvenWhenItsKeySitsInTheNeighbour) {
    const std::uint64_t first = Key(500, 1), second = Key(500, 2);
    StoreHashEntry(WithKey(first), 60, 0, 1, 101, ExactBound, 0, TestUse);
    StoreHashEntry(WithKey(second), 60, 0, 2, 202, ExactBound, 0, TestUse);
    StoreHashEntry(WithKey(second), 60, 0, 3, 303, ExactBound, 0, TestUse);
    EXPECT_EQ(KeyAt(500), second);
    EXPECT_EQ(KeyAt(501), second);
    EXPECT_EQ(Statistics().collisions, 1u);
    EXPECT_EQ(ProbeFor(second, 0).move, 303u) << "the home copy is found first";
    EXPECT_EQ(ProbeFor(first, 0).move, NoMove);
}

TEST_F(HashTableTest, LaterStoresOverwriteWhateverTheirDepth) {
    const std::uint64_t key = Key(77, 9);
    StoreHashEntry(WithKey(key), 600, 0, 50, 101, LowerBound, 1, TestUse);
    StoreHashEntry(WithKey(key), 120, 0, -40, 202, UpperBound, 0, TestUse);
    EXPECT_EQ(DepthAt(77), 120);
    EXPECT_EQ(FlagsAt(77), UpperBound);
    EXPECT_EQ(Statistics().filled, 1u);
    EXPECT_EQ(Statistics().collisions, 0u);
    EXPECT_EQ(ProbeFor(key, 600).move, 202u);
}

// While helpers search, a store keeps the slot worth more: its own key's, an empty one,
// else the shallower of home and neighbour, an entry of an earlier search counting as
// eight plies shallower; a probe takes the threat flag only from an entry deep enough. Home is slot 900, its neighbour 901; `near_gen` 0 is an entry
// of one thread's search.
TEST_F(HashTableTest, SharedStoresReplaceTheShallowerOrOlderSlot) {
    struct Case {
        const char* name;
        int         home_depth, home_generation;
        int         near_depth, near_generation;   // near_depth 0: the neighbour stays empty
        bool        same_key_in_near;              // the stored key sits in the neighbour
        std::uint32_t expected;                    // the slot the store takes
    };
    constexpr int P = OnePly;
    const Case cases[] = {
        {"neighbour free", 10 * P, 7, 0, 0, false, 901},
        {"neighbour shallower", 10 * P, 7, 3 * P, 7, false, 901},
        {"home shallower", 3 * P, 7, 10 * P, 7, false, 900},
        {"equal depths: home", 5 * P, 7, 5 * P, 7, false, 900},
        {"own key in the neighbour, though deeper", 2 * P, 7, 12 * P, 7, true, 901},
        {"home of an earlier search", 10 * P, 6, 3 * P, 7, false, 900},
        {"neighbour of one thread's search", 5 * P, 7, 12 * P, 0, false, 901},
        {"both old: the shallower", 4 * P, 3, 9 * P, 5, false, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTable();
        const std::uint64_t home_key = Key(900, 1), near_key = Key(900, 2), stored = Key(900, 3);
        SetPolicy(true, std::uint16_t(c.home_generation));
        StoreHashEntry(WithKey(home_key), c.home_depth, 0, 1, 101, ExactBound, 0, TestUse);
        if (c.near_depth > 0) {
            SetPolicy(c.near_generation != 0, std::uint16_t(c.near_generation));
            const std::uint64_t key = c.same_key_in_near ? stored : near_key;
            StoreHashEntry(WithKey(key), c.near_depth, 0, 2, 202, ExactBound, 0, TestUse);
            ASSERT_EQ(KeyAt(901), key);
        }
        SetPolicy(true, 7);
        StoreHashEntry(WithKey(stored), P, 0, 3, 303, LowerBound, 1, TestUse);
        EXPECT_EQ(KeyAt(c.expected), stored);
        EXPECT_EQ(FlagsAt(c.expected), 7 << 8 | ThreatFlag | LowerBound) << "the generation is kept";
        const Probe probe = ProbeFor(stored, P, 0, -Infinity, 3);
        EXPECT_EQ(probe.result, LowerBound) << "the generation is no part of the bound";
        EXPECT_EQ(probe.threat, 1);
        EXPECT_EQ(probe.move, 303u);
        const Probe deeper = ProbeFor(stored, 2 * P, 0, -Infinity, 3);
        EXPECT_EQ(deeper.move, 303u);
        EXPECT_EQ(deeper.threat, -1) << "a shallower entry's threat is left out";
        const std::uint32_t other = c.expected == 900 ? 901 : 900;
        if (c.near_depth > 0 || other == 900) {
            EXPECT_NE(KeyAt(other), stored);
        }
    }
}

TEST_F(HashTableTest, ShallowEntryGivesMoveAndThreatButNoResultOrHit) {
    const std::uint64_t key = Key(1234, 5);
    StoreHashEntry(WithKey(key), 120, 3, 70, 0x00341404, ExactBound, 1, TestUse);
    EXPECT_EQ(FlagsAt(1234), ThreatFlag | ExactBound);

    const Probe shallow = ProbeFor(key, 180, 3);
    EXPECT_EQ(shallow.result, 0);
    EXPECT_EQ(shallow.move, 0x00341404u);
    EXPECT_EQ(shallow.threat, 1);
    EXPECT_EQ(shallow.score, Untouched);
    EXPECT_EQ(Statistics().hits, 0u);

    const Probe deep_enough = ProbeFor(key, 120, 3);
    EXPECT_EQ(deep_enough.result, ExactBound);
    EXPECT_EQ(deep_enough.score, 70);
    EXPECT_EQ(Statistics().hits, 1u);
}

TEST_F(HashTableTest, MateScoresAreStoredRelativeToTheNode) {
    struct Case {
        std::int32_t score;
        int          store_ply;
        std::int32_t in_entry;
        int          probe_ply;
        std::int32_t read;
    };
    const Case cases[] = {
        {899'999'990, 4, 899'999'994, 6, 899'999'988},
        {-899'999'990, 4, -899'999'994, 6, -899'999'988},
        {899'999'000, 4, 899'999'000, 6, 899'999'000},     // band edge: an ordinary score
        {-899'999'000, 4, -899'999'000, 6, -899'999'000},
        {899'999'001, 0, 899'999'001, 0, 899'999'001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        StoreHashEntry(WithKey(Key(42, 1)), 60, c.store_ply, c.score, 0, ExactBound, 0, TestUse);
        EXPECT_EQ(ScoreAt(42), c.in_entry);
        EXPECT_EQ(ProbeFor(Key(42, 1), 60, c.probe_ply).score, c.read);
    }
}

TEST_F(HashTableTest, BoundDecidesAgainstTheWindow) {
    struct Case {
        int          bound;
        std::int32_t score;
        std::int32_t alpha, beta;
        int          result;
    };
    const Case cases[] = {
        {ExactBound, 500, -10, 10, ExactBound},   // exact whatever the window
        {UpperBound, -10, -10, 10, UpperBound},   // at most alpha: fails low
        {UpperBound, -30, -10, 10, UpperBound},
        {UpperBound, -9, -10, 10, 0},
        {LowerBound, 10, -10, 10, LowerBound},    // at least beta: fails high
        {LowerBound, 40, -10, 10, LowerBound},
        {LowerBound, 9, -10, 10, 0},
    };
    std::uint64_t hits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << " score " << c.score);
        StoreHashEntry(WithKey(Key(9, 9)), 60, 0, c.score, 0x1234, c.bound, 0, TestUse);
        const Probe probe = ProbeFor(Key(9, 9), 60, 0, c.alpha, c.beta);
        EXPECT_EQ(probe.result, c.result);
        EXPECT_EQ(probe.score, c.result ? c.score : Untouched);
        EXPECT_EQ(probe.move, 0x1234u);
        EXPECT_EQ(probe.threat, 0);
        EXPECT_EQ(Statistics().hits, ++hits) << "deep enough: a hit even without a result";
    }
}

TEST_F(HashTableTest, ClearForgetsEverythingAndLogsOnlyWhenSomethingWasStored) {
    const std::size_t log_start = LogFileSize();
    ClearTable();
    EXPECT_EQ(LogTextFrom(log_start).find("Hash table cleared"), std::string::npos);

    StoreHashEntry(WithKey(Key(3, 1)), 60, 0, 5, 101, ExactBound, 0, TestUse);
    ProbeFor(Key(3, 1), 60);
    ClearTable();
    EXPECT_NE(LogTextFrom(log_start).find("Hash table cleared\n"), std::string::npos);
    EXPECT_EQ(Statistics().hits, 0u);
    EXPECT_EQ(Statistics().filled, 0u);
    EXPECT_EQ(ProbeFor(Key(3, 1), 0).move, NoMove);
}

TEST_F(HashTableTest, WithoutATableEveryProbeMissesAndNothingIsStored) {
    FreeHashTable();
    EXPECT_EQ(StoreHashEntry(WithKey(Key(3, 1)), 60, 0, 5, 101, ExactBound, 0, TestUse), 0);
    const Probe probe = ProbeFor(Key(3, 1), 0);
    EXPECT_EQ(probe.result, 0);
    EXPECT_EQ(probe.move, NoMove);
    EXPECT_EQ(Statistics().filled, 0u);
}

// Two stores into one slot whose data words differ by one bit pattern in two places:
// scores and depths are small numbers, so this is common. A check linear in the data
// would pass the entry made of the first store's key and first data words and the second
// store's last ones, its score and depth then read under the first key. Every mix of the
// two stores' words must read back under neither key.
TEST_F(HashTableTest, NoMixOfTwoStoresReadsBackUnderEitherKey) {
    constexpr int  P    = OnePly;
    constexpr Move Best = 0x00341404;
    static_assert((12 ^ 464) == (4 * P ^ 5 * P), "score and depth words differ alike");
    constexpr std::uint32_t Bounds = (4 * P | LowerBound << 16) ^ (5 * P | UpperBound << 16);
    const HashContents cases[][2] = {
        {{Key(600, 1), Best, 12, 4 * P, ExactBound}, {Key(600, 2), Best, 464, 5 * P, ExactBound}},
        {{Key(600, 1), Best, 12, 4 * P, LowerBound}, {Key(600, 1), 0x00251303, 464, 5 * P, LowerBound}},
        {{Key(600, 1), Best, 50, 4 * P, LowerBound}, {Key(600, 3), Best ^ Bounds, 50, 5 * P, UpperBound}},
        // The second went to slot 600 as the neighbour of its home 599, which is taken.
        {{Key(600, 1), Best, 12, 4 * P, ExactBound}, {Key(599, 7), Best ^ (12 ^ -12), -12, 4 * P, ExactBound}},
    };
    StoreHashEntry(WithKey(Key(599, 9)), P, 0, 1, 101, ExactBound, 0, TestUse);
    HashEntry& slot = HashSlot(TranspositionTable, 600);
    for (const auto& stores : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "keys " << stores[0].key << " and " << stores[1].key
                                        << std::dec << ", scores " << stores[0].score << " and "
                                        << stores[1].score);
        HashEntry images[2]{};
        for (int s = 0; s < 2; ++s) SaveHashEntry(images[s], stores[s]);
        constexpr unsigned Words = std::size(images[0].words);
        for (unsigned mix = 0; mix < 1u << Words; ++mix) {
            SCOPED_TRACE(testing::Message() << "words of the second store: mask " << mix);
            bool as_first = true, as_second = true;   // a word both stores wrote alike mixes nothing
            for (unsigned w = 0; w < Words; ++w) {
                const std::uint32_t word = images[mix >> w & 1].words[w].load(std::memory_order_relaxed);
                as_first  = as_first && word == images[0].words[w].load(std::memory_order_relaxed);
                as_second = as_second && word == images[1].words[w].load(std::memory_order_relaxed);
                slot.words[w].store(word, std::memory_order_relaxed);
            }
            if (as_first || as_second) {
                const HashContents& pure = stores[as_first ? 0 : 1];
                const HashContents  read = LoadHashEntry(slot);
                EXPECT_EQ(read.key, pure.key);
                EXPECT_EQ(read.score, pure.score);
                EXPECT_EQ(read.depth, pure.depth);
                EXPECT_EQ(read.flags, pure.flags);
                EXPECT_EQ(ProbeFor(pure.key, 0).move, pure.move);
                continue;
            }
            const std::uint64_t key = LoadHashEntry(slot).key;
            EXPECT_NE(key, stores[0].key);
            EXPECT_NE(key, stores[1].key);
            EXPECT_EQ(ProbeFor(stores[0].key, 0).move, NoMove);
            EXPECT_EQ(ProbeFor(stores[1].key, 0).move, NoMove);
        }
    }
}

// A slot across two cache lines costs a probe two loads and tears more easily.
TEST_F(HashTableTest, NoSlotStraddlesACacheLine) {
    for (const std::uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 999'999u, 1'000'000u}) {
        const auto first = reinterpret_cast<std::uintptr_t>(&HashSlot(TranspositionTable, index));
        EXPECT_EQ(first / 64, (first + sizeof(HashEntry) - 1) / 64) << "slot " << index;
    }
}

// Several search threads store and probe the same two slots at once: every entry a probe
// takes holds the data stored with its own key, never a mix of two stores (the keys share
// their low half, so a check of each half against part of the data would let mixes
// through). Each thread counts into its own statistics, as search threads do.
// Both ways of choosing the slot: one thread's, and the one kept while helpers search.
TEST_F(HashTableTest, SharedSlotsUnderConcurrentStoresAndProbesNeverYieldATornEntry) {
    constexpr int      Threads = 4;
    constexpr int      Rounds  = 100'000;
    constexpr unsigned Keys    = 16;   // one home slot for all: low half 7
    const auto expected_move  = [](std::uint32_t high) { return Move(high * 0x01010101u); };
    const auto expected_score = [](std::uint32_t high) { return std::int32_t(high) * 1000 - 9000; };
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared stores" : "one thread's stores");
        ClearTable();
        SetPolicy(shared, 3);   // published to the threads by their start
        std::vector<int>         torn(Threads, 0), found(Threads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back([&, t] {
                TableUse own{shared ? TABLE_SHARED : TABLE_ONE_THREAD, 3, HashStatistics{}};
                for (int i = 0; i < Rounds; ++i) {
                    const std::uint32_t high = 1 + std::uint32_t(i * 7 + t * 5) % Keys;
                    if (i % 3 == 0) {
                        StoreHashEntry(WithKey(Key(7, high)), int(high) * 60, 0, expected_score(high),
                                       expected_move(high), ExactBound, int(high & 1), own);
                        continue;
                    }
                    std::int32_t score  = Untouched;
                    int          threat = -1;
                    Move         move   = NoMove;
                    const int    result = ProbeHashTable(WithKey(Key(7, high)), 0, 0, -Infinity,
                                                         Infinity, &score, &threat, &move, own);
                    if (move == NoMove) continue;
                    ++found[t];
                    if (result != ExactBound || move != expected_move(high) ||
                        score != expected_score(high) || threat != int(high & 1))
                        ++torn[t];
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        int hits = 0;
        for (int t = 0; t < Threads; ++t) {
            EXPECT_EQ(torn[t], 0) << "thread " << t;
            hits += found[t];
        }
        EXPECT_GT(hits, 0);
    }
}

}   // namespace
