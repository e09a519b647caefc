#include "search/search_driver.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "book/book_probe.h"
#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/search_poll.h"
#include "frontend/time_control.h"
#include "rules/game_record.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "search/alpha_beta.h"
#include "search/evaluation.h"
#include "search/hash_table.h"
#include "search/repetition_table.h"
#include "search/root_search.h"
#include "search/search_state.h"
#include "search/search_threads.h"

namespace {

constexpr std::int32_t AspirationWindow  = 300;
constexpr std::int32_t ShownMateOffset   = 899'967'232;   // a mate at ply p shows 32,768 - p
constexpr int          PonderProbeDepth  = 2;             // sixtieths: one ply and captures
constexpr int          RepetitionEnded    = 4;            // occurrences of a drawn position

// Each move of the root line with the position it is played in, on a copy of the root,
// until a move that the copy cannot take (then the line ends there rather than
// corrupting the copy).
template <class Emit> void WalkRootMoves(const GameState& game, Emit&& emit) {
    Position   copy = game.search_position;
    UndoRecord undo;
    for (int j = 0; j < game.pv_length[0]; ++j) {
        Move move = game.pv_table[0][j];
        if (!IsPseudoLegalMove(copy, move)) break;
        emit(copy, move);
        MakeMove(copy, undo, &move, 0);
    }
}

// The SAN text of each move of the root line.
template <class Emit> void WalkRootLine(const GameState& game, Emit&& emit) {
    WalkRootMoves(game, [&](const Position& position, Move move) {
        SanRecord record;
        char      text[SanBufferLength];
        DescribeMove(position, move, record);
        FormatSan(record, text);
        emit(text);
    });
}

// The thinking line of UCI mode: an info line with long algebraic moves.
void PrintUciThinking(std::int32_t score, GameState& game, int kind) {
    char                line[1024];
    const std::size_t   room   = sizeof line - 2;   // the line feed always fits
    const std::uint32_t millis = ElapsedMilliseconds() - game.search_start_time;
    const std::uint64_t nodes  = game.node_count + game.quiescent_node_count + HelperNodeCount();
    const std::uint64_t nps    = millis > 0 ? nodes * 1000 / millis : nodes;
    char                shown[32];
    if (IsMateScore(score)) {
        // In moves, negative when the side to move is mated.
        const int plies = MateScore - (score < 0 ? -score : score);
        std::snprintf(shown, sizeof shown, "mate %d", score > 0 ? (plies + 1) / 2 : -((plies + 1) / 2));
    } else {
        std::snprintf(shown, sizeof shown, "cp %d", int(score));
    }
    int length = std::snprintf(line, room,
                               "info depth %d seldepth %d score %s%s nodes %" PRIu64 " nps %" PRIu64
                               " time %u pv",
                               game.root_depth, game.max_ply_reached, shown,
                               kind == THINKING_FAILED_HIGH  ? " lowerbound"
                               : kind == THINKING_FAILED_LOW ? " upperbound"
                                                             : "",
                               nodes, nps, millis);
    WalkRootMoves(game, [&](const Position& position, Move move) {
        if (length < 0 || std::size_t(length) >= room) return;
        char text[8];
        MoveToLongAlgebraic(position, move, text);
        length += std::snprintf(line + length, room - std::size_t(length), " %s", text);
    });
    if (length < 0 || std::size_t(length) >= room) length = int(room) - 1;
    std::strcpy(line + length, "\n");
    PrintOutput("%s", line);
}

double Percent(double part, double whole) { return whole > 0 ? part * 100.0 / whole : 0.0; }

void LogPrincipalContinuation(GameState& game, std::int32_t score) {
    LogMessage(LOG_INFO, "PRINCIPAL CONTINUATION ");
    WalkRootLine(game, [](const char* text) { LogMessage(LOG_CONTINUATION, "%s ", text); });
    const std::uint64_t nodes   = game.node_count + game.quiescent_node_count + HelperNodeCount();
    const double        seconds = std::uint32_t(game.iteration_end_time - game.search_start_time) * 0.001;
    const double        rate    = seconds > 0 ? double(nodes) / seconds : 0.0;
    const std::uint64_t fails   = game.first_move_fail_highs + game.later_fail_highs;
    LogMessage(LOG_CONTINUATION,
               "   %d\nHash Hits %" PRIu64 ", Collisions %" PRIu64 " (%3.2f%%), Full %3.2f%%\n"
               "%" PRIu64 " positions searched in %f seconds; quiescent positions %" PRIu64 "\n"
               "%d NPS; %" PRIu64 " moves generated; check extensions %" PRIu64
               ", mate extensions %" PRIu64 "\n%.2f%% first move fail high: %" PRIu64 " : %" PRIu64 "\n",
               score, game.hash_hits_seen, game.hash_collisions_seen,
               Percent(double(game.hash_collisions_seen), double(game.hash_hits_seen)),
               Percent(double(game.hash_filled_seen), double(TranspositionTable.entry_count)), nodes,
               seconds, game.quiescent_node_count, rate >= 2147483647.0 ? 2147483647 : int(rate),
               game.moves_generated, game.check_extensions, game.mate_extensions,
               Percent(double(game.first_move_fail_highs), double(fails)), game.first_move_fail_highs,
               game.later_fail_highs);
    LogMessage(LOG_CONTINUATION, "Active Repetition Count %d\n", int(Repetitions.active_count));
}

}   // namespace

void SetSearchRoot(GameState& game, const Position& root) {
    game.root_key          = root.hash;
    game.root_ply          = root.ply;
    game.root_insufficient = 0;
}

int PlayEngineMove(GameState& game, Move move, std::uint64_t expected_key, int verify) {
    Position before;
    int      result;
    {
        std::lock_guard lock(game.engine->game_mutex);
        Position&       position = game.position;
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
        result = PlayMoveInGame(game, move);
        if (result == RESULT_CONTINUE) {
            game.ponder_root     = game.position;
            game.ponder_root_set = 1;
        }
    }
    SendEngineMove(before, move);
    StopMove(game.time_control);
    return result;
}

std::int32_t ShownScore(std::int32_t score) {
    if (score > MateBand) return score - ShownMateOffset;
    if (score < -MateBand) return score + ShownMateOffset;
    return score;
}

void PrepareSearch(GameState& game, const Position& position) {
    game.root_depth                     = 1;
    game.max_ply_reached                = 1;
    game.search_position                = position;
    game.search_position.last_move_real = 0;
    for (auto& slots : game.killers)
        for (KillerSlot& slot : slots) slot.count = 0;
    std::memset(game.pv_table, 0, sizeof game.pv_table);
    std::memset(game.pv_length, 0, sizeof game.pv_length);
    game.node_count            = 0;
    game.quiescent_node_count  = 0;
    game.moves_generated       = 0;
    game.check_extensions      = 0;
    game.mate_extensions       = 0;
    game.first_move_fail_highs = 0;
    game.later_fail_highs      = 0;
    game.hash_hits_seen        = 0;
    game.hash_collisions_seen  = 0;
    game.hash_filled_seen      = 0;
    game.poll_counter          = 0;
    game.status_text[0]        = '\0';
    game.search_start_time     = ElapsedMilliseconds();
    game.iteration_end_time    = game.search_start_time;
    game.phase                 = ComputeGamePhase(position);
    game.finished_depth        = 0;
    game.finished_length       = 0;
}

void PrintThinking(std::int32_t score, GameState& game, int kind) {
    if (game.post_thinking == 0 || game.pv_table[0][0] == NoMove) return;
    if (game.engine->uci_mode) {
        PrintUciThinking(score, game, kind);
        return;
    }
    char         line[1024];
    const std::size_t room = sizeof line - 4;   // the ending always fits
    int          length =
        std::snprintf(line, room, "%d %d %u %" PRIu64, game.root_depth, ShownScore(score),
                      (ElapsedMilliseconds() - game.search_start_time) / 10,
                      game.node_count + game.quiescent_node_count + HelperNodeCount());
    WalkRootLine(game, [&](const char* text) {
        if (length < 0 || std::size_t(length) >= room) return;
        length += std::snprintf(line + length, room - std::size_t(length), " %s", text);
    });
    if (length < 0 || std::size_t(length) >= room) length = int(room) - 1;
    std::strcpy(line + length, kind == THINKING_FAILED_HIGH  ? " ++\n"
                               : kind == THINKING_FAILED_LOW ? " --\n"
                                                             : "\n");
    PrintOutput("%s", line);
}

int ShouldStopOnMate(std::int32_t score, int root_depth) {
    if (!IsMateScore(score)) return 0;
    const int plies = MateScore - (score < 0 ? -score : score);
    const int moves = (plies + 1) / 2;
    return moves < 2 || root_depth >= moves + 4 ? 1 : 0;
}

int Think(GameState& game, Move* move) {
    Position root;
    {
        std::lock_guard lock(game.engine->game_mutex);
        root = game.position;
    }
    PrepareSearch(game, root);
    SetSearchRoot(game, root);
    if (!game.analyzing) {
        // A game already ended by rule is not played on.
        // A side mated with the move that reached the count has lost, not drawn.
        if (root.halfmove_clock >= FiftyMoveHalfMoves && FiftyMoveScore(root, 0, game.move_lists[0]) == 0)
            return RESULT_FIFTY_MOVES;
        if (CountRepetitions(root) >= RepetitionEnded) return RESULT_REPETITION;
    }
    // Only a position that no moves can mate is claimed drawn: the evaluation's wider
    // rule also scores king and minor against king and minor as a draw, but such a game
    // goes on under the rules, and a claim there is forfeited.
    if (IsDeadDrawByMaterial(root)) return RESULT_NO_MATERIAL;
    return IterativeDeepening(game, move, 0);
}

int Ponder(GameState& game, Move* move) {
    Position root;
    {
        // Only from the position the engine's own move left, and only while the game
        // still stands there: a move of the opponent's is answered by a search instead.
        std::lock_guard lock(game.engine->game_mutex);
        if (!game.ponder_root_set || game.position.hash != game.ponder_root.hash ||
            game.position.ply != game.ponder_root.ply)
            return RESULT_STOPPED;
        root = game.ponder_root;
    }

    if (!game.ponder_move_known) {
        int          threat = 0;
        std::int32_t score  = 0;
        Move         stored = NoMove;
        ProbeHashTable(root, 0, 0, 0, 0, &score, &threat, &stored);
        game.ponder_move = LegalMoveOrNone(root, stored);
        if (game.ponder_move == NoMove) {
            PrepareSearch(game, root);
            SetSearchRoot(game, root);
            game.search_status = SEARCH_PONDERING;   // a stop left over from the last search must not end this one
            AlphaBeta(game, -Infinity, Infinity, 0, PonderProbeDepth);
            if (game.search_status == SEARCH_ABANDONED) {
                StartEngineMove(*game.engine, 0);
                return Think(game, move);
            }
            if (game.search_status != SEARCH_PONDERING) return RESULT_STOPPED;
            game.ponder_move = game.pv_table[0][0];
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
    PrepareSearch(game, after);
    SetSearchRoot(game, after);
    game.root_insufficient         = IsDeadDrawByMaterial(after);
    game.time_control.ponder_start = ElapsedMilliseconds();

    const int result = IterativeDeepening(game, move, 1);
    if (result == RESULT_PONDER_ABANDONED) {
        StartEngineMove(*game.engine, 0);
        return Think(game, move);
    }
    return result;
}

int IterativeDeepening(GameState& game, Move* move, int pondering) {
    game.search_status = pondering ? SEARCH_PONDERING : SEARCH_RUNNING;
    int          result = RESULT_CONTINUE;
    Move         line[MaxPly + 1];
    int          line_length = 0;
    std::int32_t score       = 0;
    bool         search      = true;

    Move book_move = NoMove;
    if (TryBookMove(game, &book_move)) {
        char text[SanBufferLength];
        MoveToSan(text, game.search_position, book_move);
        if (!pondering) {
            LogMessage(LOG_INFO, "Playing Book Move %s\n", text);
            if (game.engine->uci_mode) {
                char coordinates[8];
                MoveToLongAlgebraic(game.search_position, book_move, coordinates);
                PrintOutput("info string book move %s\n", coordinates);
            } else if (game.post_thinking) {
                PrintOutput("0      0       0      0  (BOOK %s)\n", text);
            }
        }
        line[0]     = book_move;
        line_length = 1;
        search      = game.analyzing != 0;
    }

    int limit = pondering || game.analyzing ? MaxPly : std::int32_t(game.max_depth);
    if (search) {
        std::int32_t alpha    = -Infinity;
        std::int32_t beta     = Infinity;
        int          generate = 1;
        StartHelperSearch(game);
        while (game.root_depth <= limit) {
            if (game.search_status > SEARCH_PONDERING || result != RESULT_CONTINUE) break;
            // No iteration starts once the time is up.
            if (SearchTimedOut(game)) break;
            int aspiration = 0;   // 1 failed high, 2 failed low
            for (;;) {
                LogMessage(LOG_INFO, "Iterate: Ply %d/%d, Alpha %d, Beta %d\n", game.root_depth,
                           game.max_ply_reached, alpha, beta);
                score    = RootSearch(game, alpha, beta, generate);
                generate = 0;
                if (game.search_status > SEARCH_PONDERING) break;
                if (score <= alpha) {
                    PrintThinking(score, game, THINKING_FAILED_LOW);
                    LogMessage(LOG_INFO, "Ply %d/%d move failed low, score %d\n", game.root_depth,
                               game.max_ply_reached, score);
                    alpha = -Infinity;
                    if (aspiration == 1) {
                        beta = Infinity;
                    } else {
                        aspiration = 2;
                        beta       = score;
                    }
                    continue;
                }
                if (score >= beta) {
                    char text[SanBufferLength];
                    MoveToSan(text, game.search_position, game.pv_table[0][0]);
                    LogMessage(LOG_INFO, "Ply %d/%d move %s failed high, score %d\n", game.root_depth,
                               game.max_ply_reached, text, score);
                    PrintThinking(score, game, THINKING_FAILED_HIGH);
                    beta = Infinity;
                    if (aspiration == 2) {
                        alpha = -Infinity;
                    } else {
                        aspiration = 1;
                        alpha      = score;
                    }
                    continue;
                }
                break;
            }

            line_length = game.pv_length[0];
            std::memcpy(line, game.pv_table[0], sizeof(Move) * std::size_t(line_length));
            if (game.search_status <= SEARCH_PONDERING) {
                game.finished_depth  = game.root_depth;
                game.finished_score  = score;
                game.finished_length = line_length;
                std::memcpy(game.finished_line, line, sizeof(Move) * std::size_t(line_length));
            }
            // One legal move, searched for a clock (pondering only once the guess was
            // played): the first iteration has shown it (its root search printed the
            // line) and more thinking cannot change it. A depth limit asks for the search
            // itself, and is searched as any other root, as is a search from the command
            // line, which reports the score too.
            const bool forced = game.root_move_count == 1 && !game.analyzing &&
                                game.search_status == SEARCH_RUNNING && game.max_depth >= MaxPly &&
                                UnderClock(game.time_control) && game.benchmark == 0;
            if (game.search_status == SEARCH_RUNNING && !forced) PrintThinking(score, game, THINKING_PLAIN);
            game.iteration_end_time   = ElapsedMilliseconds();
            game.hash_hits_seen       = TranspositionTable.statistics.hits;
            game.hash_collisions_seen = TranspositionTable.statistics.collisions;
            game.hash_filled_seen     = TranspositionTable.statistics.filled;
            if (game.search_status == SEARCH_ABANDONED || game.search_status == SEARCH_STOPPED) break;
            if (pondering && game.search_status == SEARCH_RUNNING) {
                limit     = game.max_depth;
                pondering = 0;
            }
            LogPrincipalContinuation(game, score);
            // Judged by the root list, not the line: a move-now taken before the first
            // root move was searched leaves the line empty in a position with moves.
            if (game.root_move_count == 0) {
                if (IsMateScore(score))
                    result = game.search_position.side_to_move == WHITE ? RESULT_BLACK_MATES
                                                                        : RESULT_WHITE_MATES;
                else
                    result = RESULT_STALEMATE;
            }
            if (forced) break;
            if (!game.analyzing && ShouldStopOnMate(score, game.root_depth)) break;
            game.root_depth += 1;
            alpha = score - AspirationWindow;
            beta  = score + AspirationWindow;
        }
        // No helper is still searching when the move goes out or the next search starts.
        StopHelperSearch();
    }

    // A stop before any root move was finished leaves no line: the first root move, as
    // the first ordering put it, is still a legal answer.
    if (line_length == 0 && result == RESULT_CONTINUE && game.root_move_count > 0 && search) {
        line[0]     = game.move_lists[0].moves[0];
        line_length = 1;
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
    if (result == RESULT_CONTINUE && !game.analyzing && game.search_status != SEARCH_PONDERING) {
        Command* command = nullptr;
        while (game.search_status != SEARCH_STOPPED && FetchCommand(*game.engine, &command))
            HandleSearchCommand(game, command);
    }

    if (game.search_status == SEARCH_STOPPED) {
        result = RESULT_STOPPED;
    } else if (game.search_status == SEARCH_ABANDONED) {
        result = RESULT_PONDER_ABANDONED;
    } else if (game.search_status == SEARCH_PONDERING) {
        result = line_length > 0 && result == RESULT_CONTINUE ? RESULT_PONDER_REPLY : RESULT_STOPPED;
        if (result == RESULT_PONDER_REPLY) *move = line[0];
    }
    game.ponder_move_known = 0;
    if (result == RESULT_CONTINUE && !game.analyzing && line_length > 0) {
        *move = line[0];
        if (game.benchmark) return result;
        result = PlayEngineMove(game, line[0], game.root_key, false);
        if (result != RESULT_STOPPED && line_length >= 2) {
            game.ponder_move_known = 1;
            game.ponder_move       = line[1];
        }
    }
    return result;
}
