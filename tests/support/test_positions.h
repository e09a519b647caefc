// Positions and moves for the tests: set-up from FEN, moves by coordinate text, and a
// full consistency check of a position's derived fields.
#pragma once
#include <string>

#include "rules/move_gen.h"
#include "rules/position.h"

// Engine tables (attack tables, hash keys) ready for use; safe to call repeatedly.
void PrepareEngineTables();
// A zero-initialised position set up from `fen` with its hash computed; fails the
// calling test when the text is rejected.
Position LoadTestPosition(const char* fen);

// Coordinate text of a move in `position`: "e2e4", "g7g8q", castling as the king's move.
std::string MoveText(const Position& position, Move move);
// The pseudo-legal move of `position` with that coordinate text, or NoMove.
Move FindMove(const Position& position, const char* text);
// Coordinate texts of the first `count` moves of a list, blank-separated.
std::string MoveListText(const Position& position, const MoveList& list, int count);

// Checks every derived field against the board: lists, material, counts, king squares,
// hash and check flag. Returns the failures as text, empty when consistent.
std::string PositionInconsistencies(const Position& position);
