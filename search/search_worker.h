// One search thread's own record, the job every thread of a search works on, and the
// control through which the main thread hears the front end. Each search thread owns a
// worker; the workers of one search share only the transposition table.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"
#include "rules/repetition_table.h"
#include "search/hash_table.h"
#include "search/search_state.h"

// What a search is for. Only a game's search is played or pondered on; an analysis has
// no limit of its own and never stops on a mate it found; the benchmark searches with one
// thread, whose node count must not vary; a command-line search reports its result.
enum SearchPurpose : std::int32_t {
    PURPOSE_GAME         = 0,
    PURPOSE_ANALYSIS     = 1,
    PURPOSE_BENCH        = 2,
    PURPOSE_COMMAND_LINE = 3,
};

// The most principal variations one search keeps.
constexpr std::int32_t MaxSearchLines = 32;

// The root moves a search may play: every legal move, or only those listed (compared by
// their squares and promotion, so a move read from text matches the generated one).
struct RootMoveSet {
    std::int32_t count = -1;   // -1: every legal move; otherwise moves[0..count)
    Move         moves[RootListLength];
};

struct SearchJob {
    SearchPurpose purpose;
    std::int32_t  max_depth;   // the last iteration, in plies (MaxPly: none)
    // Starts as a ponder search: no depth limit until the guess is confirmed.
    bool          pondering;
    // A lone legal move ends the search after the first iteration (a game's move for a
    // clock without a depth limit).
    bool          lone_move_ends;
    std::int32_t  log_flags;   // the LOG_* detail flags of the search's own log lines
    // Principal variations to find at each depth, 1..MaxSearchLines (fewer when the root
    // has fewer moves). With more than one, each iteration searches the root once per
    // line, every later pass without the moves of the lines before it.
    std::int32_t  line_count = 1;
    // With an empty list nothing is searched: the outcome has no line and no result.
    RootMoveSet   root_moves;
};

// The same move, whatever the flags of the generator (check, castling, en passant) say.
constexpr bool SameRootMove(Move a, Move b) { return ((a ^ b) & ~Move(0xFF)) == 0; }
// Whether `move` is one of the set's (every move is, in a set without a list).
bool RootMoveAllowed(const RootMoveSet& set, Move move);

// One principal variation of the last finished iteration.
struct SearchLine {
    std::int32_t score;
    std::int32_t length;
    Move         moves[MaxPly + 1];
};

enum ThinkingKind : int { THINKING_PLAIN = 0, THINKING_FAILED_HIGH = 1, THINKING_FAILED_LOW = 2 };

struct SearchWorker;

// How a running search hears the outside world. The main thread's control is the front
// end's; helpers get one that only watches the helpers' stop flag and reports nothing.
struct SearchControl {
    void* context;
    // Every PollInterval nodes: 1 when the search must stop now, with the worker's
    // search_status saying how.
    int (*poll)(void* context, SearchWorker& worker);
    // Before an iteration and between root moves: the deadline. 1 when it has passed.
    int (*timed_out)(void* context, SearchWorker& worker);
    // A new line at the root (pv_table[0]) with its score; a ThinkingKind. May be null.
    void (*thinking)(void* context, const SearchWorker& worker, std::int32_t score, int kind);
};

struct SearchWorker {
    std::int32_t  phase;
    Position      search_position;   // the copy the search makes and unmakes moves on
    std::int32_t  root_depth;
    std::int32_t  max_ply_reached;
    std::int32_t  root_move_count;
    std::int32_t  root_move_index;
    char          root_move_texts[RootListLength][8];
    MoveList      move_lists[MaxPly];   // row 0 is the root list
    Move          current_line[MaxPly];
    Move          pv_table[MaxPly + 1][MaxPly + 1];
    std::int32_t  pv_length[MaxPly + 1];
    // The last iteration that finished (depth 0: none yet).
    std::int32_t  finished_depth;
    std::int32_t  finished_score;
    std::int32_t  finished_length;
    Move          finished_line[MaxPly + 1];
    // The lines of the last finished iteration, best first (line_total of them; lines[0]
    // is the finished line). Kept only by a search for more than one line.
    std::int32_t  line_total;
    SearchLine    lines[MaxSearchLines];
    // While a search runs: the lines it looks for, the root moves it may play (null: all),
    // the first root place the current pass searches (the places before it hold this
    // iteration's earlier lines), and the line (1 on) a thinking report shows, 0 for the
    // only one.
    std::int32_t       line_count;
    const RootMoveSet* root_moves;
    std::int32_t       root_first;
    std::int32_t       shown_line;
    KillerSlot    killers[MaxPly][2];
    std::uint32_t search_start_time;
    std::uint32_t iteration_end_time;
    std::uint64_t node_count;
    std::uint64_t check_extensions;
    std::uint64_t mate_extensions;
    std::uint64_t quiescent_node_count;
    std::uint64_t moves_generated;
    std::uint64_t first_move_fail_highs;
    std::uint64_t later_fail_highs;
    std::int32_t  search_status;   // a SearchStatus
    std::int32_t  poll_counter;
    std::int32_t  poll_interval;   // nodes between two polls
    // 0 for the main search thread, a helper's number (1 on) for a helper.
    std::int32_t  thread_index;
    std::int32_t  log_flags;
    const SearchControl* control;
    TableUse             table;
    // The game line as the search started, and the line being searched.
    RepetitionTable repetitions;
    RepetitionNode  repetition_nodes[RepetitionNodeCount];
};

// A worker ready for its first search: an empty repetition table over its own nodes.
void InitSearchWorker(SearchWorker& worker, int thread_index);

constexpr std::int32_t PollInterval = 10000;   // the main search asks its control at every 10,001st node
// A helper polls more often: its poll is a flag's load, and many helpers on few cores must
// each reach a poll soon after the stop for the search to end quickly.
constexpr std::int32_t HelperPollInterval = 1000;

// Called at every node of the main search and of the quiescence search, so that the
// interval stays short in time whatever the mix of nodes.
inline int PollSearch(SearchWorker& worker) {
    if (worker.poll_counter++ < worker.poll_interval) return 0;
    worker.poll_counter = 0;
    return worker.control->poll(worker.control->context, worker);
}

inline int SearchTimedOut(SearchWorker& worker) {
    return worker.control->timed_out(worker.control->context, worker);
}

inline void ReportThinking(const SearchWorker& worker, std::int32_t score, int kind) {
    if (worker.control->thinking) worker.control->thinking(worker.control->context, worker, score, kind);
}

inline std::uint64_t WorkerNodes(const SearchWorker& worker) {
    return worker.node_count + worker.quiescent_node_count;
}
