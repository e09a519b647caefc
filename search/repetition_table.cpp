/*
 * Counts positions by hash in chained buckets whose nodes come from one fixed pool, so adding or
 * removing a position allocates nothing. A node is on either the free list or one bucket chain,
 * and it moves between them under the table's lock. CreateRepetitionTable has to run first,
 * because it builds the free list that adds draw from.
 */
#include "search/repetition_table.h"

#include <memory>
#include <mutex>
#include <new>

#include "frontend/output.h"

RepetitionTable Repetitions;

namespace {

// Owns the node pool for the life of the process.
std::unique_ptr<RepetitionNode[]> NodePool;

// Only the low 32 bits of the key pick the bucket: key 0x100000005 lands in bucket 5, as key 5
// does. The chains therefore compare the full key.
std::uint32_t BucketOf(std::uint64_t key) {
    return std::uint32_t(key) % std::uint32_t(RepetitionBucketCount);
}

}   // namespace

void CreateRepetitionTable() {
    std::lock_guard lock(Repetitions.mutex);
    if (!NodePool) NodePool.reset(new (std::nothrow) RepetitionNode[RepetitionNodeCount]());
    Repetitions.nodes     = NodePool.get();
    Repetitions.free_list = nullptr;
    for (RepetitionNode*& head : Repetitions.buckets) head = nullptr;
    Repetitions.active_count = 0;
    if (!Repetitions.nodes) {
        // Without a pool every add reports the table as full, and the game goes on.
        LogMessage(LOG_ERROR, "Repetition table of %d nodes could not be created\n", RepetitionNodeCount);
        return;
    }
    // Linking from the last node down leaves nodes[0] at the head of the free list.
    for (int i = RepetitionNodeCount - 1; i >= 0; --i) {
        Repetitions.nodes[i]  = RepetitionNode{0, 0, Repetitions.free_list};
        Repetitions.free_list = &Repetitions.nodes[i];
    }
}

int AddRepetition(const Position& position) {
    const std::uint64_t key = position.hash;
    std::lock_guard     lock(Repetitions.mutex);
    RepetitionNode*&    head = Repetitions.buckets[BucketOf(key)];
    for (RepetitionNode* node = head; node; node = node->next) {
        // The post-increment returns the count before this call: 0 for a new position, then 1,
        // then 2. Known positions are still counted when the pool is exhausted.
        if (node->key == key) return node->count++;
    }
    RepetitionNode* node = Repetitions.free_list;
    if (!node) {
        LogMessage(LOG_ERROR, "No Repetition Entry! Active Count %d\n", int(Repetitions.active_count));
        return 0;
    }
    Repetitions.free_list = node->next;
    node->key             = key;
    node->count           = 1;
    node->next            = head;
    head                  = node;
    Repetitions.active_count += 1;
    return 0;
}

int CountRepetitions(const Position& position) {
    const std::uint64_t key = position.hash;
    std::lock_guard     lock(Repetitions.mutex);
    for (RepetitionNode* node = Repetitions.buckets[BucketOf(key)]; node; node = node->next)
        if (node->key == key) return node->count;
    return 0;
}

void RemoveRepetition(const Position& position) {
    const std::uint64_t key = position.hash;
    std::lock_guard     lock(Repetitions.mutex);
    // Pointing at the link rather than the node lets the head and a later node be unlinked the
    // same way.
    RepetitionNode**    link = &Repetitions.buckets[BucketOf(key)];
    while (*link && (*link)->key != key) link = &(*link)->next;
    RepetitionNode* node = *link;
    if (!node) return;   // never recorded, or lost to a full pool
    if (--node->count > 0) return;
    *link                 = node->next;
    node->next            = Repetitions.free_list;
    Repetitions.free_list = node;
    Repetitions.active_count -= 1;
}

void ClearRepetitions() {
    std::lock_guard lock(Repetitions.mutex);
    Repetitions.active_count = 0;
    for (RepetitionNode*& head : Repetitions.buckets) {
        while (head) {
            RepetitionNode* node  = head;
            // The chain's next pointer is read before the node's own is redirected to the free
            // list.
            head                  = node->next;
            node->next            = Repetitions.free_list;
            Repetitions.free_list = node;
        }
    }
}
