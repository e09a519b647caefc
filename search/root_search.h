// One pass over the root moves within a window, for the iterative deepening.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"

struct SearchWorker;

// generate is 1 on the first pass of a search. 0 when the search was stopped (callers
// test search_status); the score of a move that reached beta; otherwise alpha.
std::int32_t RootSearch(SearchWorker& worker, std::int32_t alpha, std::int32_t beta, int generate);
void         OrderRootMoves(SearchWorker& worker);
// A new best move at a ply heads its line; the child's line follows it unless the score
// came from a draw rule, below which there is no line.
void         UpdatePV(SearchWorker& worker, int ply, Move move, int child_line = 1);
// Moves the root move at `index` to place root_first, the moves between one place on.
void         MoveRootMoveToFront(SearchWorker& worker, int index);
// Drops from the freshly generated root list the moves the worker's root_moves leaves out.
void         KeepAllowedRootMoves(SearchWorker& worker);
// Exchanges two root places, texts with their moves.
void         SwapRootMoves(SearchWorker& worker, int a, int b);
