// The root moves the front end leaves out of the game's searches: xboard's `exclude` and
// `include`, UCI's `go searchmoves`. A set belongs to the position it was made in and is
// void once the game stands anywhere else. Command thread, while no search of the game
// position runs (the callers sync first).
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct EngineContext;
struct GameState;

// The game has reached a new position: every move is searched again. Takes the game lock.
void ForgetRootMoves(GameState& game);

// `exclude MOVE`, `exclude all` (excluding) or `include MOVE`, `include all` on the game
// position, the move in SAN or coordinates. False, with nothing changed and the reason in
// `error`, for a word that is no legal move there.
bool ChangeRootMoves(EngineContext& engine, bool excluding, std::string_view argument, std::string& error);

// `go searchmoves M1 M2 ...`: only the legal ones among the long algebraic moves are
// searched; each other word gets an `info string` line. With no legal move among them, or
// no word at all, every move is searched (said by another line when words were given).
void RestrictRootMoves(EngineContext& engine, const std::vector<std::string>& moves);
