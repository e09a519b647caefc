#include "rules/repetition_table.h"

#include <memory>
#include <mutex>
#include <new>

#include "frontend/output.h"

RepetitionTable Repetitions;

namespace {

// Owns the node pool for the life of the process.
std::unique_ptr<RepetitionNode[]> NodePool;
// Guards the game's table: the command thread plays and takes back moves while the
// engine thread reads it.
SpinLock GameLock;

std::uint32_t BucketOf(std::uint64_t key) {
    return std::uint32_t(key) % std::uint32_t(RepetitionBucketCount);
}

}   // namespace

// Strings the pool into the free list of an empty table.
void InitRepetitionTable(RepetitionTable& table, RepetitionNode* pool) {
    table.nodes     = pool;
    table.free_list = nullptr;
    for (RepetitionNode*& head : table.buckets) head = nullptr;
    table.active_count = 0;
    if (!pool) return;
    for (int i = RepetitionNodeCount - 1; i >= 0; --i) {
        table.nodes[i]  = RepetitionNode{0, 0, table.free_list};
        table.free_list = &table.nodes[i];
    }
}

void CreateRepetitionTable() {
    if (!NodePool) NodePool.reset(new (std::nothrow) RepetitionNode[RepetitionNodeCount]());
    std::lock_guard lock(GameLock);
    InitRepetitionTable(Repetitions, NodePool.get());
    // Without a pool every add reports the table as full, and the game goes on.
    if (!Repetitions.nodes)
        LogMessage(LOG_ERROR, "Repetition table of %d nodes could not be created\n", RepetitionNodeCount);
}

void CopyRepetitions(RepetitionTable& to, const RepetitionTable& from) {
    ClearRepetitions(to);
    for (RepetitionNode* head : from.buckets) {
        for (RepetitionNode* node = head; node; node = node->next) {
            RepetitionNode* copy = to.free_list;
            if (!copy) return;   // the pools are of one size: cannot happen
            to.free_list               = copy->next;
            RepetitionNode*& to_head   = to.buckets[BucketOf(node->key)];
            *copy                      = RepetitionNode{node->key, node->count, to_head};
            to_head                    = copy;
            to.active_count += 1;
        }
    }
}

int AddRepetition(RepetitionTable& table, const Position& position) {
    const std::uint64_t key = position.hash;
    RepetitionNode*&    head = table.buckets[BucketOf(key)];
    for (RepetitionNode* node = head; node; node = node->next) {
        if (node->key == key) return node->count++;
    }
    RepetitionNode* node = table.free_list;
    if (!node) {
        LogMessage(LOG_ERROR, "No Repetition Entry! Active Count %d\n", int(table.active_count));
        return 0;
    }
    table.free_list = node->next;
    node->key       = key;
    node->count     = 1;
    node->next      = head;
    head            = node;
    table.active_count += 1;
    return 0;
}

int CountRepetitions(const RepetitionTable& table, const Position& position) {
    const std::uint64_t key = position.hash;
    for (RepetitionNode* node = table.buckets[BucketOf(key)]; node; node = node->next)
        if (node->key == key) return node->count;
    return 0;
}

void RemoveRepetition(RepetitionTable& table, const Position& position) {
    const std::uint64_t key = position.hash;
    RepetitionNode**    link = &table.buckets[BucketOf(key)];
    while (*link && (*link)->key != key) link = &(*link)->next;
    RepetitionNode* node = *link;
    if (!node) return;   // never recorded, or lost to a full pool
    if (--node->count > 0) return;
    *link           = node->next;
    node->next      = table.free_list;
    table.free_list = node;
    table.active_count -= 1;
}

void ClearRepetitions(RepetitionTable& table) {
    table.active_count = 0;
    for (RepetitionNode*& head : table.buckets) {
        while (head) {
            RepetitionNode* node = head;
            head                 = node->next;
            node->next           = table.free_list;
            table.free_list      = node;
        }
    }
}

int AddRepetition(const Position& position) {
    std::lock_guard lock(GameLock);
    return AddRepetition(Repetitions, position);
}
int CountRepetitions(const Position& position) {
    std::lock_guard lock(GameLock);
    return CountRepetitions(Repetitions, position);
}
void RemoveRepetition(const Position& position) {
    std::lock_guard lock(GameLock);
    RemoveRepetition(Repetitions, position);
}
void ClearRepetitions() {
    std::lock_guard lock(GameLock);
    ClearRepetitions(Repetitions);
}
void CopyGameRepetitions(RepetitionTable& to) {
    std::lock_guard lock(GameLock);
    CopyRepetitions(to, Repetitions);
}
