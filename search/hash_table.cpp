#include "search/hash_table.h"

#include <cstdint>
#include <cstdlib>

#include "frontend/output.h"
#include "frontend/platform.h"
#include "rules/repetition_table.h"

HashTable TranspositionTable;

namespace {

bool RepetitionTableCreated = false;

// Zeroed buckets for `entry_count` entries on a cache line each, nullptr when the memory
// is not there. From calloc: a large table gets the system's zero pages, resident only as
// the searches fill them, so that making even a table of gigabytes costs no time and a
// table a search never fills costs no memory. `block` is what to free.
HashBucket* AllocateBuckets(std::uint32_t entry_count, void*& block) {
    const std::size_t bytes = std::size_t(HashTableBytes(entry_count));
    block                   = std::calloc(bytes + alignof(HashBucket), 1);
    if (!block) return nullptr;
    // Probes land anywhere in the table: on small pages nearly each one would miss the
    // address cache as well as the data cache.
    AdviseLargePages(block, bytes + alignof(HashBucket));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t align = alignof(HashBucket);
    return reinterpret_cast<HashBucket*>((start + align - 1) / align * align);
}

void ReleaseBuckets() {
    std::free(TranspositionTable.block);
    TranspositionTable.block   = nullptr;
    TranspositionTable.buckets = nullptr;
}

}   // namespace

int CreateHashTable(std::uint32_t entry_count) {
    if (!RepetitionTableCreated) {
        CreateRepetitionTable();
        RepetitionTableCreated = true;
    }
    // A table made again (at another size) replaces the old one instead of leaking it,
    // and goes first, so that the two are never held at once.
    ReleaseBuckets();
    TranspositionTable.statistics  = HashStatistics{};
    TranspositionTable.entry_count = entry_count;
    TranspositionTable.buckets     = entry_count ? AllocateBuckets(entry_count, TranspositionTable.block) : nullptr;
    if (!TranspositionTable.buckets) {
        LogMessage(LOG_INFO, "HashTable entries %u could not be created; default used\n", entry_count);
        TranspositionTable.entry_count = DefaultHashEntries;
        TranspositionTable.buckets     = AllocateBuckets(DefaultHashEntries, TranspositionTable.block);
        if (!TranspositionTable.buckets) {
            TranspositionTable.entry_count = 0;
            LogMessage(LOG_ERROR, "HashTable of %u entries could not be created\n", DefaultHashEntries);
            return 0;
        }
    }
    TranspositionTable.index_magic = HashIndexMagic(TranspositionTable.entry_count);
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

namespace {

void AddStatistics(HashStatistics& total, const HashStatistics& part) {
    total.hits += part.hits;
    total.collisions += part.collisions;
    total.filled += part.filled;
}

}   // namespace

void EndTableUse(const TableUse& use) { AddStatistics(TranspositionTable.statistics, use.statistics); }

HashStatistics TableStatistics(const TableUse& running) {
    HashStatistics total = TranspositionTable.statistics;
    AddStatistics(total, running.statistics);
    return total;
}

void FreeHashTable() {
    ReleaseBuckets();
    TranspositionTable.entry_count = 0;
    TranspositionTable.index_magic = 0;
}
