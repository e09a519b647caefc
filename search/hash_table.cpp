#include "search/hash_table.h"

#include <new>

#include "frontend/output.h"
#include "rules/repetition_table.h"

HashTable TranspositionTable;

namespace {

bool RepetitionTableCreated = false;

// Zeroed buckets for `entry_count` entries, nullptr when the memory is not there. The
// bucket's alignment makes `new` and `delete[]` take the aligned allocation functions, so
// every bucket starts a cache line.
HashBucket* AllocateBuckets(std::uint32_t entry_count) {
    const std::size_t count = std::size_t(HashTableBytes(entry_count) / sizeof(HashBucket));
    return new (std::nothrow) HashBucket[count]();
}

}   // namespace

int CreateHashTable(std::uint32_t entry_count) {
    if (!RepetitionTableCreated) {
        CreateRepetitionTable();
        RepetitionTableCreated = true;
    }
    // A table made again (at another size) replaces the old one instead of leaking it.
    delete[] TranspositionTable.buckets;
    TranspositionTable.statistics  = HashStatistics{};
    TranspositionTable.entry_count = entry_count;
    TranspositionTable.buckets     = entry_count ? AllocateBuckets(entry_count) : nullptr;
    if (!TranspositionTable.buckets) {
        LogMessage(LOG_INFO, "HashTable entries %u could not be created; default used\n", entry_count);
        TranspositionTable.entry_count = DefaultHashEntries;
        TranspositionTable.buckets     = AllocateBuckets(DefaultHashEntries);
        if (!TranspositionTable.buckets) {
            TranspositionTable.entry_count = 0;
            LogMessage(LOG_ERROR, "HashTable of %u entries could not be created\n", DefaultHashEntries);
            return 0;
        }
    }
    // The size is the allocation's, the buckets' padding included; "each" is an entry's own.
    const std::uint64_t bytes = HashTableBytes(TranspositionTable.entry_count);
    LogMessage(LOG_INFO, "HashTable created %d elements, size %.2fMb (each %d)\n",
               int(TranspositionTable.entry_count), double(bytes) / 1048576.0, int(sizeof(HashEntry)));
    return 1;
}

void ClearHashTable() {
    if (TranspositionTable.statistics.filled == 0) return;
    TranspositionTable.statistics = HashStatistics{};
    for (std::uint32_t i = 0; i < TranspositionTable.entry_count; ++i)
        for (std::atomic<std::uint32_t>& word : HashSlot(TranspositionTable, i).words)
            word.store(0, std::memory_order_relaxed);
    LogMessage(LOG_INFO, "Hash table cleared\n");
}

TableUse BeginTableUse(TablePolicy policy) {
    if (policy == TABLE_SHARED)
        TranspositionTable.generation = std::uint16_t(TranspositionTable.generation % 255 + 1);
    return TableUse{policy, policy == TABLE_SHARED ? TranspositionTable.generation : std::uint16_t(0),
                    HashStatistics{}};
}

void EndTableUse(const TableUse& use) {
    HashStatistics& table = TranspositionTable.statistics;
    table.hits += use.statistics.hits;
    table.collisions += use.statistics.collisions;
    table.filled += use.statistics.filled;
}

HashStatistics TableStatistics(const TableUse& running) {
    HashStatistics total = TranspositionTable.statistics;
    total.hits += running.statistics.hits;
    total.collisions += running.statistics.collisions;
    total.filled += running.statistics.filled;
    return total;
}

void FreeHashTable() {
    delete[] TranspositionTable.buckets;
    TranspositionTable.buckets     = nullptr;
    TranspositionTable.entry_count = 0;
}
