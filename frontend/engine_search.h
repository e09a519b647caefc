// The engine thread's searches: the move for the game (or an analysis), pondering, and
// playing and announcing the engine's move. The search itself is search/'s; this unit
// prepares its job, takes the book move, and does what the protocol wants with its line.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_worker.h"

struct EngineContext;
struct GameState;

// The main search's control and worker ready for `game` (once, when the record is made).
void InitGameSearch(GameState& game, EngineContext& engine);

// The game position searched for `purpose` (PURPOSE_GAME or PURPOSE_ANALYSIS as
// game.analyzing says, when not given): a GameResult. A game's move is played and
// announced; the benchmark's and a command-line search's are only left in `move`.
// Beside its limits, a game's or an analysis's search looks for game.search_lines lines
// among the game's root moves; with `request` it takes its line count and root moves
// from there instead.
int  Think(GameState& game, Move* move);
int  Think(GameState& game, Move* move, SearchPurpose purpose, const SearchJob* request = nullptr);
int  Ponder(GameState& game, Move* move);   // a GameResult
// A search for the benchmarks or the command line: the game position to `depth` plies
// (0: no limit) and for `milliseconds` (0: no limit), with nothing shown, no detail
// logged, no book and nothing played. A GameResult, the move in `move`, the rest in
// game.worker.
int  SearchQuietly(GameState& game, SearchPurpose purpose, int depth, int milliseconds, Move* move);
// The same for the job's purpose (PURPOSE_BENCH or PURPOSE_COMMAND_LINE), its depth
// (MaxPly or less than 1: no limit), its line count and its root moves; the other fields
// are the front end's. With more than one line, game.worker.lines holds the last finished
// iteration's (game.worker.line_total of them, best first); lines[0] is the move's.
int  SearchQuietly(GameState& game, const SearchJob& job, int milliseconds, Move* move);
// The main worker ready to search `root` for the game: the search prepared, the game's
// repetitions copied into it, and the root recorded as the position the search answers.
void PrepareGameSearch(GameState& game, const Position& root);
// Searches the prepared root; the line's first move goes to `move` and, with a second
// move, the guess to ponder on to game.ponder_move. A GameResult.
int  RunGameSearch(GameState& game, Move* move, SearchPurpose purpose, bool pondering,
                   const SearchJob* request = nullptr);

// Plays the engine's move into the game, then announces it (a front end may answer at
// once, and its move must meet the position after ours) and books its time. Nothing is
// played unless the game still stands at `expected_key`; with `verify` the move must also
// be legal there and the position no dead draw. RESULT_STOPPED when nothing was played.
int PlayEngineMove(GameState& game, Move move, std::uint64_t expected_key, int verify);
// The position a search answers: its key and ply, the dead-draw flag cleared.
void SetSearchRoot(GameState& game, const Position& root);
// The game-end text of a result; 0 for a result that ends nothing to announce.
int AnnounceResult(int result);
