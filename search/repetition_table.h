// Counts how often each position occurs on the game line and the line being searched.
// The game's table is shared by the command thread and the main search thread, so every
// operation holds the table's lock; each helper search thread searches with a copy of
// its own, taken when its search starts.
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
    SpinLock              mutex;
};

extern RepetitionTable Repetitions;

void CreateRepetitionTable();   // once, at start-up
// An empty table over a pool of RepetitionNodeCount nodes (none: every add fails).
void InitRepetitionTable(RepetitionTable& table, RepetitionNode* pool);
// `to` becomes a copy of `from`; both tables' pools hold RepetitionNodeCount nodes.
void CopyRepetitions(RepetitionTable& to, RepetitionTable& from);
int  AddRepetition(RepetitionTable& table, const Position& position);   // occurrences before this call
void RemoveRepetition(RepetitionTable& table, const Position& position);
int  CountRepetitions(RepetitionTable& table, const Position& position);   // nothing changed
void ClearRepetitions(RepetitionTable& table);
// The same on the game's table.
int  AddRepetition(const Position& position);
void RemoveRepetition(const Position& position);
int  CountRepetitions(const Position& position);
void ClearRepetitions();
