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
// One thread's own table, without a lock.
int  AddRepetition(RepetitionTable& table, const Position& position);   // occurrences before this call
void RemoveRepetition(RepetitionTable& table, const Position& position);
int  CountRepetitions(const RepetitionTable& table, const Position& position);   // nothing changed
void ClearRepetitions(RepetitionTable& table);
// The same on the game's table, each under its lock.
void CopyGameRepetitions(RepetitionTable& to);
int  AddRepetition(const Position& position);
void RemoveRepetition(const Position& position);
int  CountRepetitions(const Position& position);
void ClearRepetitions();
