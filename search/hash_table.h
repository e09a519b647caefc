// The transposition table: one heap array of entries indexed by the position's hash.
#pragma once
#include <cstdint>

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

struct HashStatistics {
    std::uint64_t hits;
    std::uint64_t collisions;
    std::uint32_t filled;
};

struct HashTable {
    std::uint32_t  entry_count;
    HashEntry*     entries;
    HashStatistics statistics;
};

constexpr std::uint32_t DefaultHashEntries = 1'000'001;

extern HashTable TranspositionTable;

int  CreateHashTable(std::uint32_t entry_count);   // 1 when a table exists afterwards
void ClearHashTable();
void FreeHashTable();
