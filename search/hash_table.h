// The transposition table: one heap array of entries indexed by the position's hash.
// Each key has a home slot and one neighbour; a store always overwrites. The table has
// no lock: only the engine thread searches, and a new game clears it only after the
// engine thread has acknowledged a stop.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_state.h"

#pragma pack(push, 1)
struct HashEntry {
    std::uint64_t key;     // 0 marks an empty slot
    std::uint32_t move;
    std::int32_t  score;   // mate scores relative to the node
    std::int16_t  depth;
    std::uint16_t flags;   // bits 0-3 bound type, bit 6 threat
};
#pragma pack(pop)
static_assert(sizeof(HashEntry) == 20);

enum BoundType : int { ExactBound = 1, UpperBound = 2, LowerBound = 3 };
constexpr std::uint16_t BoundMask  = 15;
constexpr std::uint16_t ThreatFlag = 64;

struct HashStatistics {
    std::uint64_t hits;
    std::uint64_t collisions;
    std::uint32_t filled;
};

struct HashTable {
    std::uint32_t  entry_count;   // 0 when no table exists: every probe misses
    HashEntry*     entries;
    HashStatistics statistics;
};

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
constexpr std::uint32_t HashNeighbourIndex(std::uint32_t index, std::uint32_t entry_count) {
    return index + 1 == entry_count ? 0 : index + 1;
}

// The slot holding `key` when its home slot holds another position: only the neighbour
// can, since a key goes there only while its home is occupied. Null when it does not.
inline HashEntry* FindNeighbourEntry(std::uint64_t key, std::uint32_t home) {
    HashEntry& neighbour =
        TranspositionTable.entries[HashNeighbourIndex(home, TranspositionTable.entry_count)];
    return neighbour.key == key ? &neighbour : nullptr;
}

// Starts loading the home slot of `key` into the cache for a probe that follows soon:
// the table is far larger than the cache, so nearly every probe would otherwise wait.
inline void PrefetchHashEntry(std::uint64_t key) {
    const HashTable& table = TranspositionTable;
#if defined(__GNUC__)
    if (table.entry_count != 0)
        __builtin_prefetch(&table.entries[HashHomeIndex(key, table.entry_count)]);
#else
    (void)table;
    (void)key;
#endif
}

// Stores what a search learned about `position`: `depth` in the search's units, `ply`
// the node's distance from the root, `bound` a BoundType, `threat` 0 or 1. Returns 1,
// or 0 when there is no table to store into.
inline int StoreHashEntry(const Position& position, int depth, int ply, std::int32_t score,
                          Move move, int bound, int threat) {
    HashTable& table = TranspositionTable;
    if (table.entry_count == 0) return 0;
    const std::uint64_t key  = position.hash;
    const std::uint32_t home = HashHomeIndex(key, table.entry_count);
    HashEntry*          slot = &table.entries[home];
    if (slot->key != 0 && slot->key != key) {
        // Home taken by another position: the neighbour if it is free, else home again.
        HashEntry& neighbour = table.entries[HashNeighbourIndex(home, table.entry_count)];
        if (neighbour.key == 0) slot = &neighbour;
    }
    if (slot->key == 0) {
        table.statistics.filled += 1;
    } else if (slot->key != key) {
        table.statistics.collisions += 1;
    }
    slot->key   = key;
    slot->flags = std::uint16_t((threat ? ThreatFlag : 0) | bound);
    slot->depth = std::int16_t(depth);
    slot->move  = move;
    slot->score = ScoreToTable(score, ply);
    return 1;
}

// Looks `position` up. A found entry always yields its move and its threat flag; when it
// is at least `depth` deep it counts a hit, and when its bound decides the window
// (alpha, beta) the score converted to `ply` goes to `score` and the result is its
// BoundType. Otherwise the result is 0. A miss sets `move` to 0 and leaves `threat` and
// `score` alone.
inline int ProbeHashTable(const Position& position, int depth, int ply, std::int32_t alpha,
                          std::int32_t beta, std::int32_t* score, int* threat, Move* move) {
    HashTable&       table = TranspositionTable;
    const HashEntry* entry = nullptr;
    if (table.entry_count != 0) {
        const std::uint64_t key  = position.hash;
        const std::uint32_t home = HashHomeIndex(key, table.entry_count);
        const HashEntry&    slot = table.entries[home];
        if (slot.key == key) {
            entry = &slot;
        } else if (slot.key != 0) {
            // An empty home proves a miss: slots are never emptied one by one.
            entry = FindNeighbourEntry(key, home);
        }
    }
    if (!entry) {
        *move = NoMove;
        return 0;
    }
    *move   = entry->move;
    *threat = (entry->flags & ThreatFlag) ? 1 : 0;
    if (entry->depth < depth) return 0;

    table.statistics.hits += 1;
    const std::int32_t value = ScoreFromTable(entry->score, ply);
    switch (entry->flags & BoundMask) {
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
