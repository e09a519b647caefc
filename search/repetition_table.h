// Counts how often each position occurs on the game line and the line being searched.
// Both threads add and remove positions, so every operation holds the table's lock.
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
int  AddRepetition(const Position& position);   // occurrences recorded before this call
void RemoveRepetition(const Position& position);
int  CountRepetitions(const Position& position);   // occurrences recorded, nothing changed
void ClearRepetitions();
