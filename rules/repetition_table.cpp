#include "rules/repetition_table.h"

#include <memory>
#include <mutex>
#include <new>

#include "frontend/output.h"

RepetitionTable Repetitions;

namespace {

using repetition_detail::BucketOf;

// Owns the node pool for the life of the process.
std::unique_ptr<RepetitionNode[]> NodePool;
// Guards the game's table: the command thread plays and takes back moves while the
// engine thread reads it.
SpinLock GameLock;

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
            repetition_detail::AdjustActiveCount(to, 1);
        }
    }
}

void repetition_detail::ReportFullPool(const RepetitionTable& table) {
    LogMessage(LOG_ERROR, "No Repetition Entry! Active Count %d\n", int(table.active_count));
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
