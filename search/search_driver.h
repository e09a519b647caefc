// Turns a request of the engine thread into a move: iterative deepening with thinking
// output, the choice and announcement of the move, and pondering.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"

struct GameState;

int  Think(GameState& game, Move* move);    // a GameResult
int  Ponder(GameState& game, Move* move);   // a GameResult
void PrepareSearch(GameState& game, const Position& position);
int  IterativeDeepening(GameState& game, Move* move, int pondering);

// Plays the engine's move into the game, then announces it (a front end may answer at
// once, and its move must meet the position after ours) and books its time. Nothing is
// played unless the game still stands at `expected_key`; with `verify` the move must also
// be legal there and the position no dead draw. RESULT_STOPPED when nothing was played.
int PlayEngineMove(GameState& game, Move move, std::uint64_t expected_key, int verify);
// The position a search answers: its key and ply, the dead-draw flag cleared.
void SetSearchRoot(GameState& game, const Position& root);

enum ThinkingKind : int { THINKING_PLAIN = 0, THINKING_FAILED_HIGH = 1, THINKING_FAILED_LOW = 2 };
void PrintThinking(std::int32_t score, GameState& game, int kind);
int  ShouldStopOnMate(std::int32_t score, int root_depth);
// The score as the thinking line shows it: mates as 32,768 less the distance in plies.
std::int32_t ShownScore(std::int32_t score);
