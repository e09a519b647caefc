// The single engine object shared by the command thread and the engine thread, the
// per-game state inside it, and the command queue between the two threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "frontend/platform.h"
#include "frontend/time_control.h"
#include "rules/game_record.h"
#include "rules/move_gen.h"
#include "rules/position.h"
#include "search/search_worker.h"

struct EngineContext;

// The game, the settings its searches run under, and the main search thread's worker.
struct GameState {
    GameRecord record;   // the game's position and the positions before its moves

    // Settings and limits, set by the command thread between searches.
    Relaxed<std::int32_t> max_depth;
    Relaxed<std::int32_t> post_thinking;
    std::int32_t          analyzing;
    // Limits of a UCI go: a node count the poll checks (0 none), and no book move.
    std::uint64_t         node_limit;
    std::int32_t          book_off;
    std::int32_t          log_flags;
    TimeControl           time_control;
    std::int32_t          book_misses;
    // Told of every line the search would show, shown or not (`tolvar epd` times its
    // answer by them); none in the engine's own games.
    void (*line_seen)(void* context, const SearchWorker& worker, std::int32_t score, int kind) = nullptr;
    void* line_seen_context = nullptr;
    // Principal variations a game's or an analysis's search shows (1..MaxSearchLines).
    Relaxed<std::int32_t> search_lines;
    // The root moves the searches of one position may play (count -1: all), valid while
    // the game stands at that position; read and written under the game lock.
    RootMoveSet           root_moves;
    std::uint64_t         root_moves_key;
    std::int32_t          root_moves_ply;

    // Engine-thread bookkeeping around a search.
    std::uint64_t root_key;            // hash of the game position the search answers
    std::int32_t  root_ply;
    std::int32_t  root_insufficient;   // the root is a dead draw: a ponder hit ends in it
    // The position after the engine's own last move (or a set-up position): pondering
    // starts only from it, and only while the game still stands there.
    Position      ponder_root;
    std::int32_t  ponder_root_set;
    std::int32_t  ponder_move_known;
    Move          ponder_move;
    EngineContext* engine;

    // How the main search hears the front end: its context is this record.
    SearchControl control;
    SearchWorker  worker;
};

enum EngineCommandKind : std::int32_t {
    CMD_GO            = 0,
    CMD_MOVE_NOW      = 1,
    CMD_STATUS        = 2,
    CMD_ANALYZE       = 3,
    CMD_PONDER        = 4,
    CMD_OPPONENT_MOVE = 6,
    CMD_SYNC          = 7,
    CMD_QUIT          = 8,
    CMD_PING          = 9,
    // UCI mode only.
    CMD_UCI_GO        = 10,   // search as the go request in EngineContext::uci_go says
    CMD_UCI_STOP      = 11,   // `stop`: end the search and send its best move
    CMD_PONDER_HIT    = 12,   // `ponderhit`: the ponder search becomes the move's search
    CMD_READY         = 13,   // `isready`: answered as soon as the engine thread takes it
    CMD_SETTINGS      = 15,   // `cores`, `memory`, UCI `Threads`: taken at once while idle
    CMD_TABLE_SIZE    = 14,   // `setoption name Hash`: a table of `value` entries, made while no search runs
    CMD_CLEAR_TABLE   = 16,   // the table cleared at once while idle, else when the next search starts
};

// What a UCI `go` asked for beyond the clock record. Written by the command thread only
// after a sync and published by the CMD_UCI_GO that follows, so it needs no lock.
struct UciGoRequest {
    std::int32_t ponder;     // search the given position until ponderhit or stop
    std::int32_t infinite;   // no limit; the best move only after stop
    std::int32_t use_book;   // OwnBook, and neither ponder nor infinite
};

struct Command {
    std::int32_t kind;
    std::int32_t value;   // a flag or a Move word, 0 when the kind takes none
    Command*     next;
};

struct EngineContext {
    EngineThreadHandle     engine_thread;
    AutoResetEvent         command_event;
    std::mutex             queue_mutex;
    AutoResetEvent         ack_event;
    Relaxed<std::int32_t>  command_pending;
    Relaxed<std::int32_t>  analyze_mode;
    Relaxed<std::int32_t>  ponder_enabled;
    Relaxed<std::int32_t>  ponder_allowed;
    // 1 while the front end holds the engine in force mode: no ponder step starts, so
    // that no move of the opponent's can turn into a move of the engine's own.
    Relaxed<std::int32_t>  force_mode;
    Relaxed<std::int32_t>  reply_stored;
    Relaxed<Move>          stored_reply;
    // The position the stored reply answers: the ponder root after the expected move.
    std::uint64_t          stored_reply_key;
    GameState              game;
    Position               game_record_store[GameRecordLength];
    // The pings taken off the queue and not yet answered, oldest first, under the queue's
    // lock. A ping joins when its CMD_PING is fetched, so a pong never overtakes commands
    // queued before it; a search for a move answers all of them after its move.
    std::deque<std::int32_t> pending_pings;
    Command*               queue_tail;
    Command*               queue_head;
    std::int32_t           hash_entries;
    std::int32_t           log_flags;
    std::int32_t           book_available;
    // Ties an acknowledgement to the sync request that asked for it.
    Relaxed<std::uint32_t> sync_requested;   // last number posted by SyncEngine
    Relaxed<std::uint32_t> sync_seen;        // last CMD_SYNC number fetched
    // sync_seen as of the last finished drain. Stored with release after the drain and
    // read with acquire by SyncEngine, so everything the engine thread wrote before the
    // acknowledgement is visible to the thread that then rewrites the game.
    std::atomic<std::uint32_t> sync_acknowledged;
    // Guards the game position and its record against the two threads: the command
    // thread holds it to read or play a move into the game while a search may run, the
    // engine thread to copy the position for a search and to play its own move.
    std::mutex game_mutex;
    // Clock settings from the command thread, taken by the engine thread when its next
    // move starts, so that a running search never sees a half-written record.
    ClockSettings clock_settings;
    // 1 once the first line read was `uci`: the engine thread then prints UCI output.
    // Set before any command is posted, never cleared.
    Relaxed<std::int32_t> uci_mode;
    UciGoRequest          uci_go;
    // Search threads and the front end's memory budget in megabytes (0: none), as the
    // command thread last set them; the engine thread takes them when its next search
    // starts, so that no running search sees its helpers or its table change.
    Relaxed<std::int32_t> threads_requested;
    Relaxed<std::int32_t> memory_requested;
    // 1 while the engine thread makes its table or its helpers: a sync waits for it
    // however long that takes, since the thread is running, not asleep.
    Relaxed<std::int32_t> settings_busy;
    // The table size of a CMD_TABLE_SIZE that came during a search (0: none), made when
    // the search has ended. Engine thread only.
    std::int32_t          table_entries_pending;
    // A clear of the table that came during a search, done when the next one starts.
    // Engine thread only.
    std::int32_t          table_clear_pending;
    // The front end's book switch (xboard's Book option): no book move while 1.
    Relaxed<std::int32_t> book_refused;
};

void PostCommand(EngineContext& engine, std::int32_t kind, std::int32_t value);
int  FetchCommand(EngineContext& engine, Command** command);   // 1 with a command, 0 when empty
int  SyncEngine(EngineContext& engine);                        // 1 acknowledged, 0 after 5 s
int  EngineThreadMain(void* engine);
int  PlayStoredReply(GameState& game, Move reply);
// A go request carries 0 (`go`: always search) or the game ply after the opponent's move
// it answers; the latter is void once the game has moved on from that ply.
bool GoRequestIsCurrent(EngineContext& engine, std::int32_t ply);
