/*
 * Runs searches one after another on the shared global engine object and copies what its worker
 * leaves behind into a report. After the start, a game is set up from a position, moves are played
 * into its record, and each search reads the position that record has reached. A position that is
 * already over comes back with its result and no best move. Stopping frees the hash table, so it
 * comes after the last search.
 */
#include "analysis/position_search.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/startup.h"
#include "frontend/time_control.h"
#include "hashing/hash_codes.h"
#include "rules/game_record.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "frontend/engine_search.h"
#include "search/search_threads.h"

EngineContext& StartCommandLineEngine(const SearchLimits& limits) {
    DisableLogFile();
    // The built-in keys: the same searches give the same results on every machine, with
    // or without the key file in the working directory.
    UseSeededHashCodes();
    BuildAttackTables();
    EngineContext& engine = Engine;
    engine.hash_entries   = std::int32_t(DefaultHashEntries);
    engine.book_available = 0;
    if (!CreateHashTable(DefaultHashEntries)) {
        std::fprintf(stderr, "tolvar: no memory for the hash table\n");
        std::exit(1);
    }
    // Comes after the table is created, because resetting the game clears it.
    ResetGame(engine, engine.game);
    // Helpers are made once for all the searches of the command.
    if (limits.threads > 1) SetSearchThreadCount(limits.threads);
    return engine;
}

void StopCommandLineEngine(EngineContext& engine) {
    (void)engine;
    // Undoes the start in reverse: the helpers were made after the table, so they go before it.
    SetSearchThreadCount(1);
    FreeHashTable();
}

int StartAnalysisGame(EngineContext& engine, const Position& start) {
    ResetGame(engine, engine.game);   // clears the table and the repetitions
    Position position = start;
    if (!SetGamePosition(engine.game, position)) return 0;
    // The reset emptied the repetitions, so the starting position is entered by hand; otherwise a
    // later return to it would not count it.
    AddRepetition(engine.game.record.position);
    return 1;
}

void PlayAnalysisMove(EngineContext& engine, Move move) { PlayMoveInGame(engine.game.record, move); }

SearchReport SearchGamePosition(EngineContext& engine, const SearchLimits& limits,
                                const SearchScope& scope) {
    GameState&   game = engine.game;
    SearchReport report;
    MoveList     list;
    if (GenerateLegalMoves(game.record.position, list) == 0) {
        report.ended =
            game.record.position.in_check
                ? (game.record.position.side_to_move == WHITE ? RESULT_BLACK_MATES : RESULT_WHITE_MATES)
                : RESULT_STALEMATE;
        // The side to move is the mated one and the score is from its view: White in check without
        // a move gives RESULT_BLACK_MATES and -MateScore.
        report.score = game.record.position.in_check ? -MateScore : 0;
        return report;
    }
    // Stays NoMove when the search ends without choosing a move, which is tested below.
    Move       move  = NoMove;
    const auto start = std::chrono::steady_clock::now();
    SearchJob  job{};
    job.purpose    = PURPOSE_COMMAND_LINE;
    job.max_depth  = limits.depth > 0 ? limits.depth : MaxPly;
    // Brought into the range 1 to 2: a scope of 5 lines asks for 2, one of 0 asks for 1.
    job.line_count = scope.lines > 1 ? 2 : 1;
    if (scope.only != NoMove) {
        job.root_moves.count    = 1;
        job.root_moves.moves[0] = scope.only;
    }
    const int result = SearchQuietly(game, job, limits.movetime_ms, &move);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    report.seconds                              = elapsed.count();
    // Helpers ran only when the search did: a draw by rule ends it before.
    report.nodes = game.worker.node_count + game.worker.quiescent_node_count +
                   (result == RESULT_CONTINUE ? LastHelperNodeCount() : 0);
    if (result != RESULT_CONTINUE || move == NoMove) {
        // Drawn by rule before any search: the fifty-move rule, a repetition, no material.
        report.ended = result != RESULT_CONTINUE ? result : RESULT_STALEMATE;
        report.score = 0;
        return report;
    }
    report.best        = move;
    report.depth       = game.worker.finished_depth;
    report.score       = game.worker.finished_score;
    report.line_length = game.worker.finished_length;
    // finished_length must not exceed MaxPly + 1, the room in report.line.
    std::memcpy(report.line, game.worker.finished_line, sizeof(Move) * std::size_t(game.worker.finished_length));
    // Two lines may be asked for and only one found, so the runner-up is taken only when the
    // worker holds a second line with a move in it.
    if (job.line_count > 1 && game.worker.line_total > 1 && game.worker.lines[1].length > 0) {
        report.second       = game.worker.lines[1].moves[0];
        report.second_score = game.worker.lines[1].score;
    }
    return report;
}
