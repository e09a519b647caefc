// Positions for the tests: load a FEN into a fully set-up position.
#pragma once
#include "rules/position.h"

// Engine tables (attack tables, hash keys) ready for use; safe to call repeatedly.
void PrepareEngineTables();
// A zero-initialised position set up from `fen` with its hash computed; fails the
// calling test when the text is rejected.
Position LoadTestPosition(const char* fen);
