// Counts how often each position occurs on the game line and the line being searched.
// The game's table is shared by the command thread and the engine thread, so every
// operation on it holds its lock; each search thread searches with a table of its own,
// a copy of the game's taken when its search starts, which it alone touches.
#pragma once
#include <cstdint>

#include "frontend/platform.h"
#include "rules/position.h"

constexpr int RepetitionNodeCount   = 10000;
constexpr int RepetitionBucketCount = 10001;

struct RepetitionNode {
    std::uint64_t   key;
    std::int32_t    count;
    RepetitionNode* next;
};

struct RepetitionTable {
    RepetitionNode*       nodes;   // the fixed pool
    RepetitionNode*       buckets[RepetitionBucketCount];
    RepetitionNode*       free_list;
    Relaxed<std::int32_t> active_count;   // read without the lock for display
};

extern RepetitionTable Repetitions;

void CreateRepetitionTable();   // once, at start-up
// An empty table over a pool of RepetitionNodeCount nodes (none: every add fails).
void InitRepetitionTable(RepetitionTable& table, RepetitionNode* pool);
// `to` becomes a copy of `from`; both tables' pools hold RepetitionNodeCount nodes.
void CopyRepetitions(RepetitionTable& to, const RepetitionTable& from);
// One thread's own table, without a lock. The search adds, counts and removes at every
// node, so these three are inline.
inline int  AddRepetition(RepetitionTable& table, const Position& position);   // occurrences before this call
inline void RemoveRepetition(RepetitionTable& table, const Position& position);
inline int  CountRepetitions(const RepetitionTable& table, const Position& position);   // nothing changed
void ClearRepetitions(RepetitionTable& table);
// The same on the game's table, each under its lock.
void CopyGameRepetitions(RepetitionTable& to);
int  AddRepetition(const Position& position);
void RemoveRepetition(const Position& position);
int  CountRepetitions(const Position& position);
void ClearRepetitions();

namespace repetition_detail {

inline std::uint32_t BucketOf(std::uint64_t key) {
    return std::uint32_t(key) % std::uint32_t(RepetitionBucketCount);
}

// The active count has one writer at a time (the owning thread, or the holder of the
// game's lock), so a load and a store keep it exact without a locked read-modify-write.
inline void AdjustActiveCount(RepetitionTable& table, std::int32_t change) {
    table.active_count = table.active_count + change;
}

// Logs the exhausted pool; kept out of line, off the search's path.
void ReportFullPool(const RepetitionTable& table);

}   // namespace repetition_detail

inline int AddRepetition(RepetitionTable& table, const Position& position) {
    using namespace repetition_detail;
    const std::uint64_t key  = position.hash;
    RepetitionNode*&    head = table.buckets[BucketOf(key)];
    for (RepetitionNode* node = head; node; node = node->next) {
        if (node->key == key) return node->count++;
    }
    RepetitionNode* node = table.free_list;
    if (!node) {
        ReportFullPool(table);
        return 0;
    }
    table.free_list = node->next;
    node->key       = key;
    node->count     = 1;
    node->next      = head;
    head            = node;
    AdjustActiveCount(table, 1);
    return 0;
}

inline int CountRepetitions(const RepetitionTable& table, const Position& position) {
    const std::uint64_t key = position.hash;
    for (RepetitionNode* node = table.buckets[repetition_detail::BucketOf(key)]; node; node = node->next)
        if (node->key == key) return node->count;
    return 0;
}

inline void RemoveRepetition(RepetitionTable& table, const Position& position) {
    const std::uint64_t key  = position.hash;
    RepetitionNode**    link = &table.buckets[repetition_detail::BucketOf(key)];
    while (*link && (*link)->key != key) link = &(*link)->next;
    RepetitionNode* node = *link;
    if (!node) return;   // never recorded, or lost to a full pool
    if (--node->count > 0) return;
    *link           = node->next;
    node->next      = table.free_list;
    table.free_list = node;
    repetition_detail::AdjustActiveCount(table, -1);
}
