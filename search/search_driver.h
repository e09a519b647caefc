// Turns a request of the engine thread into a move.
#pragma once
#include "rules/move_gen.h"

struct GameState;

int Think(GameState& game, Move* move);    // a GameResult
int Ponder(GameState& game, Move* move);   // a GameResult
