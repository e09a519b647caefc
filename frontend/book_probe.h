// The engine's use of the opening book: a book move for the position to be searched.
#pragma once
#include "rules/move_gen.h"

struct EngineContext;
struct GameState;

// 1 with a legal move of search_position from the book; after three searches in a row
// without one the book is not asked again in this game.
int TryBookMove(GameState& game, Move* move);
int ProbeBook(EngineContext& engine, Move* move);   // one query, without the miss rule
