// The transposition table: one heap array of entries indexed by the position's hash.
// Each key has a home slot and one neighbour; a store always overwrites. Every search
// thread probes and stores without a lock: an entry is five 32-bit words, each read and
// written as a relaxed atomic, and its key words are kept XOR a non-linear mix of its data
// words, so that an entry torn by two threads storing at once reads back under a key no
// probe asks for. Entries sit three to a 64-byte bucket aligned to a cache line, so that
// none straddles two lines. The table is made, resized and cleared only while no search
// runs.
#pragma once
#include <atomic>
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_state.h"

// What an entry holds, as a probe sees it.
struct HashContents {
    std::uint64_t key;     // 0 marks an empty slot
    std::uint32_t move;
    std::int32_t  score;   // mate scores relative to the node
    std::int16_t  depth;
    std::uint16_t flags;   // bits 0-3 bound type, bit 6 threat
};

// The check kept in the key words: a 64-bit mix of all three data words. It must not be
// linear: with key XOR data, two stores whose score and depth words differ by the same bit
// pattern (small numbers often do) combine into an entry that passes under the first key
// with the second's score and depth. The multiplications carry between bits, and the
// final steps (a bijection) change each bit of the mix about half the time for any change
// of its input, so an entry whose words come from two stores reads back under a key no
// probe asks for, but for a chance of about 2^-64; about 2^-32 when it keeps all of one
// store's data and one of its key words, and then it reads back as that store's own entry.
// Zero data mixes to zero: an all-zero entry reads as empty.
constexpr std::uint64_t HashDataMix(std::uint32_t move, std::uint32_t score, std::uint32_t depth_flags) {
    std::uint64_t x = (std::uint64_t(score) << 32 | move) ^ std::uint64_t(depth_flags) * 0x9E3779B97F4A7C15u;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDu;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53u;
    x ^= x >> 33;
    return x;
}
static_assert(HashDataMix(0, 0, 0) == 0);

// Stored form: the key XOR the mix of the data, in two words (low half first), then the
// data words: move, score, depth | flags << 16. An all-zero entry is empty.
struct HashEntry {
    std::atomic<std::uint32_t> words[5];
};
static_assert(sizeof(HashEntry) == 20);

inline HashContents LoadHashEntry(const HashEntry& entry) {
    const std::uint32_t w0  = entry.words[0].load(std::memory_order_relaxed);
    const std::uint32_t w1  = entry.words[1].load(std::memory_order_relaxed);
    const std::uint32_t w2  = entry.words[2].load(std::memory_order_relaxed);
    const std::uint32_t w3  = entry.words[3].load(std::memory_order_relaxed);
    const std::uint32_t w4  = entry.words[4].load(std::memory_order_relaxed);
    const std::uint64_t key = (std::uint64_t(w1) << 32 | w0) ^ HashDataMix(w2, w3, w4);
    return HashContents{key, w2, std::int32_t(w3), std::int16_t(w4 & 0xFFFF), std::uint16_t(w4 >> 16)};
}

inline std::uint64_t LoadHashKey(const HashEntry& entry) { return LoadHashEntry(entry).key; }

inline void SaveHashEntry(HashEntry& entry, const HashContents& contents) {
    const std::uint32_t w2 = contents.move;
    const std::uint32_t w3 = std::uint32_t(contents.score);
    const std::uint32_t w4 = std::uint32_t(std::uint16_t(contents.depth)) | std::uint32_t(contents.flags) << 16;
    const std::uint64_t checked = contents.key ^ HashDataMix(w2, w3, w4);
    entry.words[0].store(std::uint32_t(checked), std::memory_order_relaxed);
    entry.words[1].store(std::uint32_t(checked >> 32), std::memory_order_relaxed);
    entry.words[2].store(w2, std::memory_order_relaxed);
    entry.words[3].store(w3, std::memory_order_relaxed);
    entry.words[4].store(w4, std::memory_order_relaxed);
}

// Three entries and 4 bytes of padding fill one cache line: slot i is place i % 3 of
// bucket i / 3 (a multiply, the divisor being constant), and the table is allocated
// aligned to the line.
constexpr std::uint32_t HashBucketEntries = 3;
struct alignas(64) HashBucket {
    HashEntry entries[HashBucketEntries];
};
static_assert(sizeof(HashBucket) == 64);

// The bytes a table of `entry_count` entries takes, padding included, and the most
// entries that fit in `bytes`: every size computed for the table goes through these.
constexpr std::uint64_t HashTableBytes(std::uint64_t entry_count) {
    return (entry_count + HashBucketEntries - 1) / HashBucketEntries * sizeof(HashBucket);
}
constexpr std::uint64_t HashEntriesInBytes(std::uint64_t bytes) {
    return bytes / sizeof(HashBucket) * HashBucketEntries;
}
static_assert(HashTableBytes(1'000'001) == 21'333'376 && HashEntriesInBytes(21'333'375) == 999'999 &&
              HashTableBytes(HashEntriesInBytes(64)) == 64);

enum BoundType : int { ExactBound = 1, UpperBound = 2, LowerBound = 3 };
constexpr std::uint16_t BoundMask  = 15;
constexpr std::uint16_t ThreatFlag = 64;

// Counted by each search thread in its own record, so that the hot path shares no
// counter; the counts are added into the table's when the thread's search has ended.
struct HashStatistics {
    std::uint64_t hits;
    std::uint64_t collisions;
    std::uint32_t filled;
};

struct HashTable {
    std::uint32_t  entry_count;   // 0 when no table exists: every probe misses
    std::uint64_t  index_magic;   // HashIndexMagic(entry_count)
    HashBucket*    buckets;       // (entry_count + 2) / 3 of them
    void*          block;         // the allocation the buckets lie in
    // The counts of the searches since the table was made or cleared; each search thread
    // counts in its own TableUse, added in here when its search has ended.
    HashStatistics statistics;
    std::uint16_t  generation;   // of the last shared search
};

// How one search thread uses the table in one search, chosen when the search starts.
// One thread alone always overwrites, as it always has. While helper threads search, a
// store takes its own key's slot or an empty one, else the less worth keeping of home
// and neighbour: the shallower, an entry of an earlier search counting as far
// shallower. And a probe then takes an entry's threat flag only when the entry is deep
// enough: the helpers' deeper searches find mate threats in many nodes, and the
// extension each would hand the main search for a shallower one grows its tree.
enum TablePolicy : std::uint8_t { TABLE_ONE_THREAD = 0, TABLE_SHARED = 1 };
struct TableUse {
    TablePolicy    policy;
    std::uint16_t  generation;   // of a shared search, 1 to 255, kept in bits 8-15 of the flags
    HashStatistics statistics;   // this thread's counts in this search
};

// The use of the table by a search that starts now: shared searches get a new generation.
TableUse BeginTableUse(TablePolicy policy);
// A search thread's counts join the table's once its search has ended.
void EndTableUse(const TableUse& use);
// The table's counts with those of a search still running.
HashStatistics TableStatistics(const TableUse& running);

constexpr std::uint32_t DefaultHashEntries = 1'000'001;

extern HashTable TranspositionTable;

int  CreateHashTable(std::uint32_t entry_count);   // 1 when a table exists afterwards
void ClearHashTable();
void FreeHashTable();

// Searches return mate scores as distance from the root; the table keeps them as
// distance from the node that stored them, so that a transposition reached at another
// ply reads back the right distance.
constexpr std::int32_t ScoreToTable(std::int32_t score, int ply) {
    return score > MateBand ? score + ply : score < -MateBand ? score - ply : score;
}
constexpr std::int32_t ScoreFromTable(std::int32_t score, int ply) {
    return score > MateBand ? score - ply : score < -MateBand ? score + ply : score;
}
static_assert(ScoreToTable(899'999'990, 4) == 899'999'994 &&
              ScoreFromTable(899'999'994, 6) == 899'999'988);

constexpr std::uint32_t HashHomeIndex(std::uint64_t key, std::uint32_t entry_count) {
    return std::uint32_t(key) % entry_count;
}

// The same remainder without a division, which every probe, prefetch and store would
// otherwise wait for: with magic = 2^64 / entry_count rounded up, the high word of the
// fraction (magic * key mod 2^64) times entry_count is exactly key mod entry_count for
// every 32-bit key and count.
constexpr std::uint64_t HashIndexMagic(std::uint32_t entry_count) {
    return entry_count ? ~std::uint64_t(0) / entry_count + 1 : 0;
}
constexpr std::uint32_t HashHomeIndex(std::uint64_t key, std::uint64_t magic, std::uint32_t entry_count) {
    const std::uint64_t fraction = magic * std::uint32_t(key);
    // The top 64 bits of the 96-bit product fraction * entry_count, in two halves.
    return std::uint32_t(((fraction >> 32) * entry_count + (((fraction & 0xFFFFFFFFu) * entry_count) >> 32)) >> 32);
}
static_assert(HashHomeIndex(0xFFFFFFFFu, HashIndexMagic(1'000'001), 1'000'001) == 0xFFFFFFFFu % 1'000'001 &&
              HashHomeIndex(123'456'789, HashIndexMagic(1), 1) == 0 &&
              HashHomeIndex(0xFFFFFFFEu, HashIndexMagic(0xFFFFFFFFu), 0xFFFFFFFFu) == 0xFFFFFFFEu);

// The home slot of `key` in `table`.
inline std::uint32_t HashHomeIndex(const HashTable& table, std::uint64_t key) {
    return HashHomeIndex(key, table.index_magic, table.entry_count);
}
constexpr std::uint32_t HashNeighbourIndex(std::uint32_t index, std::uint32_t entry_count) {
    return index + 1 == entry_count ? 0 : index + 1;
}

// Slot `index` (below the entry count) of `table`.
inline HashEntry& HashSlot(const HashTable& table, std::uint32_t index) {
    return table.buckets[index / HashBucketEntries].entries[index % HashBucketEntries];
}

// Whether the neighbour holds `key` when its home slot holds another position: only the
// neighbour can, since a key goes there only while its home is occupied.
inline bool FindNeighbourEntry(std::uint64_t key, std::uint32_t home, HashContents& found) {
    const HashTable& table = TranspositionTable;
    found                  = LoadHashEntry(HashSlot(table, HashNeighbourIndex(home, table.entry_count)));
    return found.key == key;
}

// Starts loading the home slot of `key` into the cache for a probe that follows soon:
// the table is far larger than the cache, so nearly every probe would otherwise wait.
#if defined(__GNUC__)
// Forced inline: the compiler takes a function whose only effect is a prefetch for one
// without effect and drops every call to it, prefetch and all.
[[gnu::always_inline]] inline void PrefetchHashEntry(std::uint64_t key) {
    const HashTable& table = TranspositionTable;
    if (table.entry_count != 0) __builtin_prefetch(&HashSlot(table, HashHomeIndex(table, key)));
}
#else
inline void PrefetchHashEntry(std::uint64_t) {}
#endif

// Depth in the search's units, an entry of an earlier shared search (or of one thread's
// search, which keeps generation 0) counting eight plies shallower.
inline int ReplacementWorth(const HashContents& entry, std::uint16_t generation) {
    constexpr int StalePenalty = 8 * OnePly;
    return entry.depth - ((entry.flags >> 8) == generation ? 0 : StalePenalty);
}

// Stores what a search learned about `position`: `depth` in the search's units, `ply`
// the node's distance from the root, `bound` a BoundType, `threat` 0 or 1. Returns 1,
// or 0 when there is no table to store into.
inline int StoreHashEntry(const Position& position, int depth, int ply, std::int32_t score,
                          Move move, int bound, int threat, TableUse& use) {
    HashTable& table = TranspositionTable;
    if (table.entry_count == 0) return 0;
    const std::uint64_t key      = position.hash;
    const std::uint32_t home     = HashHomeIndex(table, key);
    HashEntry*          slot     = &HashSlot(table, home);
    std::uint64_t       slot_key;
    std::uint16_t       flags    = std::uint16_t((threat ? ThreatFlag : 0) | bound);
    if (use.policy == TABLE_SHARED) {
        // Several threads store here, each more often than the table holds: the slot
        // kept is the one that cost more to fill, so that the deep entries every thread
        // needs are not washed out by the many shallow ones.
        const HashContents home_entry = LoadHashEntry(*slot);
        slot_key                      = home_entry.key;
        if (home_entry.key != key && home_entry.key != 0) {
            HashEntry&         neighbour  = HashSlot(table, HashNeighbourIndex(home, table.entry_count));
            const HashContents near_entry = LoadHashEntry(neighbour);
            if (near_entry.key == key || near_entry.key == 0 ||
                ReplacementWorth(near_entry, use.generation) < ReplacementWorth(home_entry, use.generation)) {
                slot     = &neighbour;
                slot_key = near_entry.key;
            }
        }
        flags |= std::uint16_t(use.generation << 8);
    } else {
        slot_key = LoadHashKey(*slot);
        if (slot_key != 0 && slot_key != key) {
            // Home taken by another position: the neighbour if it is free, else home again.
            HashEntry& neighbour = HashSlot(table, HashNeighbourIndex(home, table.entry_count));
            if (LoadHashKey(neighbour) == 0) {
                slot     = &neighbour;
                slot_key = 0;
            }
        }
    }
    if (slot_key == 0) {
        use.statistics.filled += 1;
    } else if (slot_key != key) {
        use.statistics.collisions += 1;
    }
    SaveHashEntry(*slot, HashContents{key, move, ScoreToTable(score, ply), std::int16_t(depth), flags});
    return 1;
}

// Looks `position` up. A found entry always yields its move and its threat flag (while
// helpers search, the flag only from an entry at least `depth` deep); when it is at least
// `depth` deep it counts a hit, and when its bound decides the window
// (alpha, beta) the score converted to `ply` goes to `score` and the result is its
// BoundType. Otherwise the result is 0. A miss sets `move` to 0 and leaves `threat` and
// `score` alone.
inline int ProbeHashTable(const Position& position, int depth, int ply, std::int32_t alpha,
                          std::int32_t beta, std::int32_t* score, int* threat, Move* move,
                          TableUse& use) {
    HashTable&   table = TranspositionTable;
    HashContents entry{};
    bool         found = false;
    if (table.entry_count != 0) {
        const std::uint64_t key  = position.hash;
        const std::uint32_t home = HashHomeIndex(table, key);
        entry                    = LoadHashEntry(HashSlot(table, home));
        if (entry.key == key) {
            found = true;
        } else if (entry.key != 0) {
            // An empty home proves a miss: slots are never emptied one by one.
            found = FindNeighbourEntry(key, home, entry);
        }
    }
    if (!found) {
        *move = NoMove;
        return 0;
    }
    *move = entry.move;
    if (use.policy == TABLE_ONE_THREAD || entry.depth >= depth) *threat = (entry.flags & ThreatFlag) ? 1 : 0;
    if (entry.depth < depth) return 0;

    use.statistics.hits += 1;
    const std::int32_t value = ScoreFromTable(entry.score, ply);
    switch (entry.flags & BoundMask) {
    case ExactBound: *score = value; return ExactBound;
    case UpperBound:
        if (value > alpha) return 0;
        *score = value;
        return UpperBound;
    case LowerBound:
        if (value < beta) return 0;
        *score = value;
        return LowerBound;
    default: return 0;
    }
}
