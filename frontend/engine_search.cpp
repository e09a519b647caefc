#include "frontend/engine_search.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "frontend/book_probe.h"
#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/search_poll.h"
#include "frontend/search_settings.h"
#include "frontend/thinking_output.h"
#include "frontend/time_control.h"
#include "rules/game_record.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "rules/repetition_table.h"
#include "search/alpha_beta.h"
#include "search/hash_table.h"
#include "search/search_driver.h"
#include "search/search_threads.h"

namespace {

constexpr int PonderProbeDepth = 2;   // sixtieths: one ply and captures
constexpr int RepetitionEnded  = 4;   // occurrences of a drawn position

// The book's move for the root, shown as the protocol wants; NoMove when it has none.
Move TakeBookMove(GameState& game, bool pondering) {
    Move book_move = NoMove;
    if (!TryBookMove(game, &book_move)) return NoMove;
    const Position& root = game.worker.search_position;
    char            text[SanBufferLength];
    MoveToSan(text, root, book_move);
    if (!pondering) {
        LogMessage(LOG_INFO, "Playing Book Move %s\n", text);
        if (game.engine->uci_mode) {
            char coordinates[8];
            MoveToLongAlgebraic(root, book_move, coordinates);
            PrintOutput("info string book move %s\n", coordinates);
        } else if (game.post_thinking) {
            PrintOutput("0      0       0      0  (BOOK %s)\n", text);
        }
    }
    return book_move;
}

// The game's line count, and its root moves when they were given for the root searched
// now. A search for a move must end in one: it ignores a list that leaves out every move.
void TakeGameRootMoves(const GameState& game, SearchJob& job) {
    const std::int32_t lines = game.search_lines;
    job.line_count           = lines < 1 ? 1 : lines;
    std::lock_guard lock(game.engine->game_mutex);
    if (game.root_moves.count < 0 || game.root_moves_key != game.root_key || game.root_moves_ply != game.root_ply)
        return;
    if (game.root_moves.count == 0 && job.purpose != PURPOSE_ANALYSIS) {
        LogMessage(LOG_WARNING, "Every root move is excluded: all of them searched for the move\n");
        return;
    }
    job.root_moves = game.root_moves;
}

}   // namespace

void InitGameSearch(GameState& game, EngineContext& engine) {
    game.engine  = &engine;
    game.control = MainSearchControl(game);
    // A new game's searches start from a clean worker (killer moves included), so that
    // a game's searches do not depend on what was searched before it.
    std::destroy_at(&game.worker);
    std::construct_at(&game.worker);
    InitSearchWorker(game.worker, 0);
    game.worker.control = &game.control;
}

void SetSearchRoot(GameState& game, const Position& root) {
    game.root_key          = root.hash;
    game.root_ply          = root.ply;
    game.root_insufficient = 0;
}

void PrepareGameSearch(GameState& game, const Position& root) {
    PrepareSearch(game.worker, root);
    CopyGameRepetitions(game.worker.repetitions);
    SetSearchRoot(game, root);
}

int PlayEngineMove(GameState& game, Move move, std::uint64_t expected_key, int verify) {
    Position before;
    int      result;
    {
        std::lock_guard lock(game.engine->game_mutex);
        Position&       position = game.record.position;
        if (position.hash != expected_key) {
            LogMessage(LOG_WARNING, "Game changed during the search; move not played\n");
            return RESULT_STOPPED;
        }
        if (verify) {
            if (LegalMoveOrNone(position, move) == NoMove) return RESULT_STOPPED;
            // A dead draw is announced by the go request that follows the opponent's
            // move, so that it is announced once.
            if (IsDeadDrawByMaterial(position)) return RESULT_STOPPED;
        }
        before = position;
        result = PlayMoveInGame(game.record, move);
        if (result == RESULT_CONTINUE) {
            game.ponder_root     = game.record.position;
            game.ponder_root_set = 1;
        }
    }
    SendEngineMove(before, move);
    StopMove(game.time_control);
    return result;
}

int Think(GameState& game, Move* move) {
    return Think(game, move, game.analyzing ? PURPOSE_ANALYSIS : PURPOSE_GAME);
}

int Think(GameState& game, Move* move, SearchPurpose purpose, const SearchJob* request) {
    Position root;
    {
        std::lock_guard lock(game.engine->game_mutex);
        root = game.record.position;
    }
    PrepareGameSearch(game, root);
    if (!game.analyzing) {
        // A game already ended by rule is not played on.
        // A side mated with the move that reached the count has lost, not drawn.
        if (root.halfmove_clock >= FiftyMoveHalfMoves &&
            FiftyMoveScore(root, 0, game.worker.move_lists[0]) == 0)
            return RESULT_FIFTY_MOVES;
        if (CountRepetitions(root) >= RepetitionEnded) return RESULT_REPETITION;
    }
    // Only a position that no moves can mate is claimed drawn: the evaluation's wider
    // rule also scores king and minor against king and minor as a draw, but such a game
    // goes on under the rules, and a claim there is forfeited.
    if (IsDeadDrawByMaterial(root)) return RESULT_NO_MATERIAL;
    return RunGameSearch(game, move, purpose, false, request);
}

int SearchQuietly(GameState& game, SearchPurpose purpose, int depth, int milliseconds, Move* move) {
    SearchJob job{};
    job.purpose   = purpose;
    job.max_depth = depth > 0 ? depth : MaxPly;
    return SearchQuietly(game, job, milliseconds, move);
}

int SearchQuietly(GameState& game, const SearchJob& job, int milliseconds, Move* move) {
    const int depth    = job.max_depth;
    game.post_thinking = 0;
    game.log_flags     = 0;
    game.book_off      = 1;
    game.analyzing     = 0;
    game.node_limit    = 0;
    game.max_depth     = depth > 0 ? depth : MaxPly;
    ClearTimeControl(game.time_control);
    game.time_control.kind       = milliseconds > 0 ? TIME_PER_MOVE : TIME_DEPTH_ONLY;
    const std::uint32_t now      = ElapsedMilliseconds();
    game.time_control.move_start = now;
    game.time_control.deadline   = now + std::uint32_t(milliseconds);
    return Think(game, move, job.purpose, &job);
}

int Ponder(GameState& game, Move* move) {
    SearchWorker& worker = game.worker;
    Position      root;
    {
        // Only from the position the engine's own move left, and only while the game
        // still stands there: a move of the opponent's is answered by a search instead.
        std::lock_guard lock(game.engine->game_mutex);
        if (!game.ponder_root_set || game.record.position.hash != game.ponder_root.hash ||
            game.record.position.ply != game.ponder_root.ply)
            return RESULT_STOPPED;
        root = game.ponder_root;
    }

    if (!game.ponder_move_known) {
        int          threat = 0;
        std::int32_t score  = 0;
        Move         stored = NoMove;
        TableUse     use    = BeginTableUse(TABLE_ONE_THREAD);
        ProbeHashTable(root, 0, 0, 0, 0, &score, &threat, &stored, use);
        EndTableUse(use);
        game.ponder_move = LegalMoveOrNone(root, stored);
        if (game.ponder_move == NoMove) {
            PrepareGameSearch(game, root);
            worker.search_status = SEARCH_PONDERING;   // a stop left over from the last search must not end this one
            worker.log_flags     = game.log_flags;
            AlphaBeta(worker, -Infinity, Infinity, 0, PonderProbeDepth);
            EndTableUse(worker.table);
            if (worker.search_status == SEARCH_ABANDONED) {
                StartEngineMove(*game.engine, 0);
                return Think(game, move);
            }
            if (worker.search_status != SEARCH_PONDERING) return RESULT_STOPPED;
            game.ponder_move = worker.pv_table[0][0];
        }
    }
    game.ponder_move       = LegalMoveOrNone(root, game.ponder_move);
    game.ponder_move_known = 0;
    if (game.ponder_move == NoMove) return RESULT_STOPPED;

    char text[SanBufferLength];
    MoveToSan(text, root, game.ponder_move);
    LogMessage(LOG_INFO, "Pondering move %s\n", text);
    if (game.post_thinking) PrintOutput("Hint: %s\n", text);

    Position   after = root;
    UndoRecord undo;
    Move       guess = game.ponder_move;
    MakeMove(after, undo, &guess, 0);
    PrepareGameSearch(game, after);
    game.root_insufficient         = IsDeadDrawByMaterial(after);
    game.time_control.ponder_start = ElapsedMilliseconds();

    const int result = RunGameSearch(game, move, PURPOSE_GAME, true);
    if (result == RESULT_PONDER_ABANDONED) {
        StartEngineMove(*game.engine, 0);
        return Think(game, move);
    }
    return result;
}

int RunGameSearch(GameState& game, Move* move, SearchPurpose purpose, bool pondering, const SearchJob* request) {
    SearchWorker& worker = game.worker;
    worker.search_status = pondering ? SEARCH_PONDERING : SEARCH_RUNNING;
    int           result      = RESULT_CONTINUE;
    Move          line[MaxPly + 1];
    int           line_length = 0;

    const Move book_move = TakeBookMove(game, pondering);
    if (book_move != NoMove) {
        line[0]     = book_move;
        line_length = 1;
    }
    if (book_move == NoMove || game.analyzing) {
        // The settings the front end sent since the last search take effect now, while
        // no search runs; the benchmark keeps its own table and one thread.
        if (purpose == PURPOSE_GAME || purpose == PURPOSE_ANALYSIS) ApplySearchSettings(*game.engine);
        const std::int32_t max_depth = game.max_depth;
        SearchJob          job{};
        job.purpose        = purpose;
        job.max_depth      = max_depth;
        job.pondering      = pondering;
        job.lone_move_ends = purpose == PURPOSE_GAME && max_depth >= MaxPly && UnderClock(game.time_control);
        job.log_flags      = game.log_flags;
        if (request) {
            job.line_count = request->line_count;
            job.root_moves = request->root_moves;
        } else if (purpose == PURPOSE_GAME || purpose == PURPOSE_ANALYSIS) {
            TakeGameRootMoves(game, job);
        }
        const SearchOutcome outcome = IterativeDeepening(worker, job);
        result      = outcome.result;
        line_length = outcome.line_length;
        std::memcpy(line, outcome.line, sizeof(Move) * std::size_t(line_length));
    }

    // In UCI mode the front end plays the move and judges the game: hand over the line
    // however the search ended, for `bestmove` and its `ponder` move.
    if (game.engine->uci_mode) {
        *move                  = line_length > 0 ? line[0] : NoMove;
        game.ponder_move_known = line_length >= 2 ? 1 : 0;
        game.ponder_move       = line_length >= 2 ? line[1] : NoMove;
        return result;
    }

    // A short search may end before its poll ever looked at the queue: before the move
    // goes out, take what the front end sent meanwhile, so that a `result`, `new` or
    // `force` sent during the search keeps the engine from moving after it.
    if (result == RESULT_CONTINUE && !game.analyzing && worker.search_status != SEARCH_PONDERING) {
        Command* command = nullptr;
        while (worker.search_status != SEARCH_STOPPED && FetchCommand(*game.engine, &command))
            HandleSearchCommand(game, command);
    }

    if (worker.search_status == SEARCH_STOPPED) {
        result = RESULT_STOPPED;
    } else if (worker.search_status == SEARCH_ABANDONED) {
        result = RESULT_PONDER_ABANDONED;
    } else if (worker.search_status == SEARCH_PONDERING) {
        result = line_length > 0 && result == RESULT_CONTINUE ? RESULT_PONDER_REPLY : RESULT_STOPPED;
        if (result == RESULT_PONDER_REPLY) *move = line[0];
    }
    game.ponder_move_known = 0;
    if (result == RESULT_CONTINUE && !game.analyzing && line_length > 0) {
        *move = line[0];
        if (purpose == PURPOSE_BENCH || purpose == PURPOSE_COMMAND_LINE) return result;
        result = PlayEngineMove(game, line[0], game.root_key, false);
        if (result != RESULT_STOPPED && line_length >= 2) {
            game.ponder_move_known = 1;
            game.ponder_move       = line[1];
        }
    }
    return result;
}

int AnnounceResult(int result) {
    switch (result) {
        case RESULT_CONTINUE: return 1;
        case RESULT_WHITE_MATES: PrintOutput("1-0 {White mates}\n"); return 1;
        case RESULT_BLACK_MATES: PrintOutput("0-1 {Black mates}\n"); return 1;
        case RESULT_STALEMATE: PrintOutput("1/2-1/2 {Stalemate}\n"); return 1;
        case RESULT_FIFTY_MOVES: PrintOutput("1/2-1/2 {50 moves draw rule}\n"); return 1;
        case RESULT_NO_MATERIAL: PrintOutput("1/2-1/2 {Draw due to insufficient material}\n"); return 1;
        case RESULT_REPETITION: PrintOutput("1/2-1/2 {Draw by repetition}\n"); return 1;
        default: return 0;
    }
}

