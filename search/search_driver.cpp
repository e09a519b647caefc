#include "search/search_driver.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "frontend/output.h"
#include "frontend/platform.h"
#include "rules/game_record.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "search/evaluation.h"
#include "search/hash_table.h"
#include "search/root_search.h"
#include "search/search_threads.h"
#include "search/search_worker.h"

namespace {

constexpr std::int32_t AspirationWindow = 300;

double Percent(double part, double whole) { return whole > 0 ? part * 100.0 / whole : 0.0; }

// The iteration's line in SAN, its statistics and the table's, into the log as one
// record: written in pieces, another thread's record (a command read meanwhile) could land
// inside it and be lost in its text.
void LogPrincipalContinuation(const SearchWorker& worker, std::int32_t score) {
    std::string text = "PRINCIPAL CONTINUATION ";
    WalkRootLine(worker, [&text](const Position& position, Move move) {
        char san[SanBufferLength];
        text += MoveToSan(san, position, move);
        text += ' ';
    });
    const std::uint64_t   nodes   = WorkerNodes(worker) + HelperNodeCount();
    const double          seconds = std::uint32_t(worker.iteration_end_time - worker.search_start_time) * 0.001;
    const double          rate    = seconds > 0 ? double(nodes) / seconds : 0.0;
    const std::uint64_t   fails   = worker.first_move_fail_highs + worker.later_fail_highs;
    const HashStatistics  seen    = TableStatistics(worker.table);
    char                  statistics[1024];
    std::snprintf(statistics, sizeof statistics,
                  "   %d\nHash Hits %" PRIu64 ", Collisions %" PRIu64 " (%3.2f%%), Full %3.2f%%\n"
                  "%" PRIu64 " positions searched in %f seconds; quiescent positions %" PRIu64 "\n"
                  "%d NPS; %" PRIu64 " moves generated; check extensions %" PRIu64
                  ", mate extensions %" PRIu64 "\n%.2f%% first move fail high: %" PRIu64 " : %" PRIu64 "\n"
                  "Active Repetition Count %d\n",
                  score, seen.hits, seen.collisions, Percent(double(seen.collisions), double(seen.hits)),
                  Percent(double(seen.filled), double(TranspositionTable.entry_count)), nodes, seconds,
                  worker.quiescent_node_count, rate >= 2147483647.0 ? 2147483647 : int(rate),
                  worker.moves_generated, worker.check_extensions, worker.mate_extensions,
                  Percent(double(worker.first_move_fail_highs), double(fails)), worker.first_move_fail_highs,
                  worker.later_fail_highs, int(worker.repetitions.active_count));
    text += statistics;
    LogMessage(LOG_INFO, "%s", text.c_str());
}

}   // namespace

void PrepareSearch(SearchWorker& worker, const Position& position) {
    worker.root_depth                     = 1;
    worker.max_ply_reached                = 1;
    worker.search_position                = position;
    worker.search_position.last_move_real = 0;
    for (auto& slots : worker.killers)
        for (KillerSlot& slot : slots) slot.count = 0;
    std::memset(worker.pv_table, 0, sizeof worker.pv_table);
    std::memset(worker.pv_length, 0, sizeof worker.pv_length);
    worker.node_count            = 0;
    worker.quiescent_node_count  = 0;
    worker.moves_generated       = 0;
    worker.check_extensions      = 0;
    worker.mate_extensions       = 0;
    worker.first_move_fail_highs = 0;
    worker.later_fail_highs      = 0;
    worker.table                 = TableUse{TABLE_ONE_THREAD, 0, HashStatistics{}};
    worker.poll_counter          = 0;
    worker.search_start_time     = ElapsedMilliseconds();
    worker.iteration_end_time    = worker.search_start_time;
    worker.phase                 = ComputeGamePhase(position);
    worker.finished_depth        = 0;
    worker.finished_length       = 0;
}

int ShouldStopOnMate(std::int32_t score, int root_depth) {
    if (!IsMateScore(score)) return 0;
    const int plies = MateScore - (score < 0 ? -score : score);
    const int moves = (plies + 1) / 2;
    return moves < 2 || root_depth >= moves + 4 ? 1 : 0;
}

namespace {

// One pass of an iteration over the root places from root_first on, its window widened
// on the side that failed until the score falls inside it (or the search stops).
std::int32_t SearchWindow(SearchWorker& worker, bool main, std::int32_t alpha, std::int32_t beta, int& generate) {
    const bool   reports    = worker.line_count == 1;
    std::int32_t score      = 0;
    int          aspiration = 0;   // 1 failed high, 2 failed low
    for (;;) {
        if (main)
            LogMessage(LOG_INFO, "Iterate: Ply %d/%d, Alpha %d, Beta %d\n", worker.root_depth,
                       worker.max_ply_reached, alpha, beta);
        score    = RootSearch(worker, alpha, beta, generate);
        generate = 0;
        if (worker.search_status > SEARCH_PONDERING) break;
        if (score <= alpha) {
            if (reports) ReportThinking(worker, score, THINKING_FAILED_LOW);
            if (main)
                LogMessage(LOG_INFO, "Ply %d/%d move failed low, score %d\n", worker.root_depth,
                           worker.max_ply_reached, score);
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
            if (main) {
                char text[SanBufferLength];
                MoveToSan(text, worker.search_position, worker.pv_table[0][0]);
                LogMessage(LOG_INFO, "Ply %d/%d move %s failed high, score %d\n", worker.root_depth,
                           worker.max_ply_reached, text, score);
            }
            if (reports) ReportThinking(worker, score, THINKING_FAILED_HIGH);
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
    return score;
}

void KeepLine(SearchLine& line, const SearchWorker& worker, std::int32_t score) {
    line.score  = score;
    line.length = worker.pv_length[0];
    std::memcpy(line.moves, worker.pv_table[0], sizeof(Move) * std::size_t(line.length));
}

// A pass over part of the root often meets its moves' subtrees in the table, and a cut
// there ends its line early: the line goes on with the table's moves, each legal where it
// is played, up to the iteration's depth.
void ExtendLine(const SearchWorker& worker, SearchLine& line) {
    Position   copy = worker.search_position;
    UndoRecord undo;
    for (int j = 0; j < line.length; ++j) {
        Move move = line.moves[j];
        if (!IsPseudoLegalMove(copy, move)) return;
        MakeMove(copy, undo, &move, 0);
    }
    TableUse use = worker.table;   // a look only: the search's counts stay as they are
    while (line.length < worker.root_depth && line.length < MaxPly) {
        std::int32_t score  = 0;
        int          threat = 0;
        Move         stored = NoMove;
        ProbeHashTable(copy, 0, 0, -Infinity, Infinity, &score, &threat, &stored, use);
        Move move = stored != NoMove ? LegalMoveOrNone(copy, stored) : NoMove;
        if (move == NoMove) return;
        line.moves[line.length++] = move;
        MakeMove(copy, undo, &move, 0);
    }
}

void ShowLine(SearchWorker& worker, const SearchLine& line) {
    worker.pv_length[0] = line.length;
    std::memcpy(worker.pv_table[0], line.moves, sizeof(Move) * std::size_t(line.length));
}

// The iteration's other lines, each a pass over the root places after the lines before
// it, then all of them sorted best first (their root moves with them), kept in the
// worker and reported; the best is left in pv_table[0] and `score`. Line 0, searched over
// the whole root, comes in pv_table[0] with `score`. False when the search stopped during
// a pass: line 0 is then back in pv_table[0], and the last iteration's lines stand.
bool SearchOtherLines(SearchWorker& worker, bool main, std::int32_t& score, SearchLine* lines, int& generate) {
    const int wanted = worker.line_count < worker.root_move_count ? worker.line_count : worker.root_move_count;
    KeepLine(lines[0], worker, score);
    int found = 1;
    for (; found < wanted; ++found) {
        worker.root_first = found;
        // Around the line's score of the last iteration, when it had this many lines.
        const bool   known = worker.root_depth > 1 && found < worker.line_total;
        const std::int32_t last  = known ? worker.lines[found].score : 0;
        const std::int32_t line  = SearchWindow(worker, main, known ? last - AspirationWindow : -Infinity,
                                                known ? last + AspirationWindow : Infinity, generate);
        if (worker.search_status > SEARCH_PONDERING) break;
        KeepLine(lines[found], worker, line);
    }
    worker.root_first = 0;
    if (found < wanted) {
        ShowLine(worker, lines[0]);
        return false;
    }
    // A later pass may score above an earlier one: the search is not exact.
    for (int i = 1; i < found; ++i)
        for (int j = i; j > 0 && lines[j].score > lines[j - 1].score; --j) {
            std::swap(lines[j], lines[j - 1]);
            SwapRootMoves(worker, j, j - 1);
        }
    for (int i = 0; i < found; ++i) ExtendLine(worker, lines[i]);
    worker.line_total = found;
    std::memcpy(worker.lines, lines, sizeof(SearchLine) * std::size_t(found));
    for (int i = 0; i < found; ++i) {
        worker.shown_line = i + 1;
        ShowLine(worker, lines[i]);
        ReportThinking(worker, lines[i].score, THINKING_PLAIN);
    }
    worker.shown_line = 0;
    ShowLine(worker, lines[0]);
    score = lines[0].score;
    return true;
}

}   // namespace

SearchOutcome IterativeDeepening(SearchWorker& worker, const SearchJob& job) {
    const bool main      = worker.thread_index == 0;
    bool       pondering = job.pondering;
    worker.search_status = pondering ? SEARCH_PONDERING : SEARCH_RUNNING;
    worker.log_flags     = job.log_flags;
    SearchOutcome outcome{};
    outcome.result = RESULT_CONTINUE;

    int          limit    = pondering || job.purpose == PURPOSE_ANALYSIS ? MaxPly : job.max_depth;
    std::int32_t score    = 0;
    std::int32_t alpha    = -Infinity;
    std::int32_t beta     = Infinity;
    int          generate = 1;
    worker.line_count     = job.line_count < 1 ? 1 : job.line_count > MaxSearchLines ? MaxSearchLines : job.line_count;
    worker.root_moves     = job.root_moves.count >= 0 ? &job.root_moves : nullptr;
    worker.root_first     = 0;
    worker.shown_line     = 0;
    worker.line_total     = 0;
    const bool several    = worker.line_count > 1;
    if (main) StartHelperSearch(worker, job);
    for (;;) {
        // Helpers spread over neighbouring depths instead of all searching one tree.
        while (!main && worker.root_depth > 1 && HelperSkipsDepth(worker.thread_index, worker.root_depth))
            worker.root_depth += 1;
        if (worker.root_depth > limit) break;
        if (worker.search_status > SEARCH_PONDERING || outcome.result != RESULT_CONTINUE) break;
        // No iteration starts once the time is up.
        if (SearchTimedOut(worker)) break;
        score = SearchWindow(worker, main, alpha, beta, generate);
        if (several && worker.search_status <= SEARCH_PONDERING && worker.root_move_count > 0) {
            SearchLine lines[MaxSearchLines];
            SearchOtherLines(worker, main, score, lines, generate);
        }
        // A root left without moves by the job's list has nothing to search or to judge.
        if (worker.root_moves && worker.root_move_count == 0) break;

        outcome.line_length = worker.pv_length[0];
        std::memcpy(outcome.line, worker.pv_table[0], sizeof(Move) * std::size_t(outcome.line_length));
        outcome.score = score;
        if (worker.search_status <= SEARCH_PONDERING) {
            worker.finished_depth  = worker.root_depth;
            worker.finished_score  = score;
            worker.finished_length = outcome.line_length;
            std::memcpy(worker.finished_line, outcome.line, sizeof(Move) * std::size_t(outcome.line_length));
        }
        // One legal move, searched for a clock (pondering only once the guess was
        // played): the first iteration has shown it (its root search printed the line)
        // and more thinking cannot change it.
        const bool forced = worker.root_move_count == 1 && job.lone_move_ends &&
                            worker.search_status == SEARCH_RUNNING;
        if (worker.search_status == SEARCH_RUNNING && !forced && !several)
            ReportThinking(worker, score, THINKING_PLAIN);
        worker.iteration_end_time = ElapsedMilliseconds();
        if (worker.search_status == SEARCH_ABANDONED || worker.search_status == SEARCH_STOPPED) break;
        if (pondering && worker.search_status == SEARCH_RUNNING) {
            limit     = job.max_depth;
            pondering = false;
        }
        if (main) LogPrincipalContinuation(worker, score);
        // Judged by the root list, not the line: a move-now taken before the first root
        // move was searched leaves the line empty in a position with moves.
        if (worker.root_move_count == 0) {
            if (IsMateScore(score))
                outcome.result = worker.search_position.side_to_move == WHITE ? RESULT_BLACK_MATES
                                                                              : RESULT_WHITE_MATES;
            else
                outcome.result = RESULT_STALEMATE;
        }
        if (forced) break;
        if (job.purpose != PURPOSE_ANALYSIS && ShouldStopOnMate(score, worker.root_depth)) break;
        worker.root_depth += 1;
        alpha = score - AspirationWindow;
        beta  = score + AspirationWindow;
    }
    if (main) {
        // No helper is still searching when the move goes out or the next search starts.
        StopHelperSearch();
        EndTableUse(worker.table);
    }

    // The job's list lives no longer than the job; a root search run on its own after
    // this one searches the whole root for one line.
    worker.root_moves = nullptr;
    worker.line_count = 1;
    // A stop before any root move was finished leaves no line: the first root move, as
    // the first ordering put it, is still a legal answer.
    if (outcome.line_length == 0 && outcome.result == RESULT_CONTINUE && worker.root_move_count > 0) {
        outcome.line[0]     = worker.move_lists[0].moves[0];
        outcome.line_length = 1;
    }
    return outcome;
}
