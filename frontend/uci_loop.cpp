/*
 * Speaks the UCI protocol with a chess front end. RunUciLoop reads lines on the command thread and
 * HandleUciLine passes each to a handler, which either posts a command to the engine thread or
 * calls SyncEngine and then changes the game itself. A `go` takes both ways: HandleGo syncs, fills
 * the clock record, limits and engine.uci_go, and posts CMD_UCI_GO last, after which RunUciGo
 * searches and prints the best move. UciState carries the last accepted start and move list from
 * one `position` to the next, so that a longer list only adds its new moves. Whatever changes the
 * game in another way must clear game_known, or the next `position` would build on the wrong game.
 */
#include "frontend/uci_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/benchmark.h"
#include "frontend/command_loop.h"
#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/search_settings.h"
#include "frontend/startup.h"
#include "frontend/time_control.h"
#include "frontend/version.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/game_record.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "rules/number_text.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "frontend/engine_search.h"
#include "frontend/excluded_moves.h"
#include "search/search_threads.h"

namespace {

constexpr const char* AuthorName = "Vannory";   // as the banner names him
// A double, so that the division in DefaultHashMegabytes keeps its fraction for the rounding.
constexpr double Megabyte = 1048576.0;

// Runs of blanks and tabs count as one separator, and those at either end yield no empty words: "
// e2e4   e7e5 " gives two words.
std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t              i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        // After trailing blanks i and end both stand at the end of the text, and the test keeps an
        // empty word out.
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// Folds only the letters A to Z, whatever the locale. It serves option names, which UCI treats
// without regard to case; command words and the values true and false are compared exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A whole word as a decimal number within the bounds; false for anything else.
bool ReadNumber(const std::string& word, std::int64_t low, std::int64_t high, std::int64_t& value) {
    return ReadInteger(word, low, high, value) == NUMBER_IN_RANGE;
}

// Rounds to the nearest whole megabyte but never below 1, the minimum offered for the option: a
// table of 0.3 MB would round to 0 and is shown as 1.
int DefaultHashMegabytes(const EngineContext& engine) {
    const double megabytes = double(HashTableBytes(std::uint32_t(engine.hash_entries))) / Megabyte;
    return std::max(1, int(std::lround(megabytes)));
}

void SendIdentity(const EngineContext& engine) {
    PrintOutput("id name Tolvar %s\n", EngineVersion);
    PrintOutput("id author %s\n", AuthorName);
    // The bounds here and for MultiPV are the ones HandleSetOption enforces, so both places must
    // change together.
    PrintOutput("option name Hash type spin default %d min 1 max %d\n", DefaultHashMegabytes(engine),
                int(MaxHashMegabytes));
    PrintOutput("option name Ponder type check default false\n");
    PrintOutput("option name OwnBook type check default true\n");
    PrintOutput("option name Clear Hash type button\n");
    PrintOutput("option name Threads type spin default 1 min 1 max %d\n", MaxSearchThreads);
    PrintOutput("option name MultiPV type spin default 1 min 1 max %d\n", int(MaxSearchLines));
    PrintOutput("option name UCI_Chess960 type check default false\n");
    // Ends the list of options: the front end takes `uciok` as the sign that no more follow, so a
    // new option line belongs above it.
    PrintOutput("uciok\n");
}

// Answers a failed SyncEngine. The callers return at once, before they touch the game, the clock
// record or the hash table, because the engine thread may still be using them.
void ReportSleeping() {
    PrintOutput("info string the engine thread does not answer\n");
}

// `setoption name <id> [value <x>]`; the name may hold blanks ("Clear Hash").
void HandleSetOption(EngineContext& engine, UciState& state, const std::string& argument) {
    const std::vector<std::string> words = SplitWords(argument);
    std::string                    name, value;
    bool                           in_value = false;
    if (words.empty() || words[0] != "name") {
        LogMessage(LOG_WARNING, "setoption without a name ignored: %s\n", argument.c_str());
        return;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Only the first "value" divides name from value; a later one is part of the value text.
        if (!in_value && words[i] == "value") {
            in_value = true;
            continue;
        }
        // The words are joined again with single blanks, so "Clear   Hash" still matches "Clear
        // Hash".
        std::string& text = in_value ? value : name;
        if (!text.empty()) text += ' ';
        text += words[i];
    }
    // Leaves the flag as it was unless the value is exactly true or false, so a bad value keeps
    // the earlier setting.
    const auto read_check = [&](bool& flag) {
        if (value == "true" || value == "false") {
            flag = value == "true";
            return true;
        }
        return false;
    };
    if (SameName(name, "Hash")) {
        std::int64_t megabytes = 0;
        if (!ReadNumber(value, 1, MaxHashMegabytes, megabytes)) {
            LogMessage(LOG_WARNING, "setoption Hash: bad value \"%s\" ignored (1 to %d MB)\n", value.c_str(),
                       int(MaxHashMegabytes));
            return;
        }
        // The table is replaced only while no search uses it: a running search goes on.
        RequestTableEntries(engine, std::uint32_t(TableEntriesFor(double(megabytes))));
    } else if (SameName(name, "Ponder")) {
        // The front end decides when to ponder (go ponder); the option only tells us it may.
        bool ponder = false;
        if (!read_check(ponder))
            LogMessage(LOG_WARNING, "setoption Ponder: bad value \"%s\" ignored\n", value.c_str());
    } else if (SameName(name, "OwnBook")) {
        if (!read_check(state.own_book))
            LogMessage(LOG_WARNING, "setoption OwnBook: bad value \"%s\" ignored\n", value.c_str());
    } else if (SameName(name, "Threads")) {
        // Out of range is clamped; taken when the next search starts.
        if (!RequestSearchThreads(engine, value, "setoption Threads"))
            LogMessage(LOG_WARNING, "setoption Threads: bad value \"%s\" ignored (1 to %d)\n", value.c_str(),
                       MaxSearchThreads);
    } else if (SameName(name, "MultiPV")) {
        // Read by the engine thread when its next search starts.
        std::int64_t lines = 0;
        if (!ReadNumber(value, 1, MaxSearchLines, lines)) {
            PrintOutput("info string setoption MultiPV: bad value \"%s\" ignored (1 to %d)\n", value.c_str(),
                        int(MaxSearchLines));
            return;
        }
        engine.game.search_lines = std::int32_t(lines);
    } else if (SameName(name, "UCI_Chess960")) {
        // Positions set up from now on castle by Chess960 rules and write castling as
        // the king taking its rook; the next `position` sets up the game again.
        if (!read_check(state.chess960))
            LogMessage(LOG_WARNING, "setoption UCI_Chess960: bad value \"%s\" ignored\n", value.c_str());
        state.game_known = false;
    } else if (SameName(name, "Clear Hash")) {
        // The table may be cleared only when no search is reading or filling it, hence the sync
        // first.
        if (!SyncEngine(engine)) return ReportSleeping();
        ClearHashTable();
    } else {
        LogMessage(LOG_WARNING, "setoption: unknown option \"%s\" ignored\n", name.c_str());
    }
}

// The sync comes first because the game and the posted clock settings may be reset only while the
// engine thread is idle. With game_known cleared, the next `position` sets up its root anew even
// if it repeats the old moves.
void HandleNewGame(EngineContext& engine, UciState& state) {
    if (!SyncEngine(engine)) return ReportSleeping();
    ResetGame(engine, engine.game);
    ClearClockSettings(engine);
    state.game_known = false;
}

// A move word of the long algebraic form: e2e4, e7e8q.
bool IsLongAlgebraic(const std::string& word) {
    const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    const auto rank = [](char c) { return c >= '1' && c <= '8'; };
    // Tests the shape alone: e2e5 passes here and is refused later by FindLegalMove. HandleGo also
    // relies on this to find the end of a `searchmoves` list, as no other word of `go` has this
    // shape.
    if (word.size() != 4 && word.size() != 5) return false;
    if (!file(word[0]) || !rank(word[1]) || !file(word[2]) || !rank(word[3])) return false;
    // The promotion letter must be lower case: e7e8q passes, e7e8Q does not.
    return word.size() == 4 || std::string_view("qrbn").find(word[4]) != std::string_view::npos;
}

// `position startpos|fen <fen> [moves <move> ...]`. The whole command is checked first:
// a bad FEN or move leaves the game as it was.
void HandlePosition(EngineContext& engine, UciState& state, const std::string& argument) {
    const std::vector<std::string> words = SplitWords(argument);
    std::size_t                    i     = 0;
    std::string                    start;
    if (!words.empty() && words[0] == "startpos") {
        start = "startpos";
        i     = 1;
    } else if (!words.empty() && words[0] == "fen") {
        // Takes every word up to "moves" as FEN text, however many there are; SetUpPosition judges
        // whether they make a position.
        for (i = 1; i < words.size() && words[i] != "moves"; ++i) {
            if (!start.empty()) start += ' ';
            start += words[i];
        }
    } else {
        PrintOutput("info string position needs startpos or fen: %s\n", argument.c_str());
        return;
    }
    // Here i stands on "moves" or at the end of the words. Only the startpos form can fail this
    // test, as in "startpos e2e4", because the loop for a FEN stops nowhere else.
    if (i < words.size() && words[i] != "moves") {
        PrintOutput("info string position: unexpected \"%s\"\n", words[i].c_str());
        return;
    }
    // The min covers a command without "moves": for "startpos" alone i and the size are both 1, so
    // the range starts at 1 and is empty instead of starting past the end.
    const std::vector<std::string> moves(words.begin() + std::ptrdiff_t(std::min(i + 1, words.size())),
                                         words.end());
    // Refused before the sync and before any move is played, so the record is never asked to hold
    // more than its length.
    if (moves.size() > std::size_t(GameRecordLength)) {
        PrintOutput("info string position: %zu moves, more than the %d a game holds\n", moves.size(),
                    GameRecordLength);
        return;
    }

    Position    root{};
    std::string error;
    if (!SetUpPosition(start == "startpos" ? InitialFen : start.c_str(), root, &error, state.chess960)) {
        PrintOutput("info string illegal FEN: %s : %s\n", start.c_str(), error.c_str());
        return;
    }

    // Any search still running answers the old position first.
    if (!SyncEngine(engine)) return ReportSleeping();
    GameState& game = engine.game;

    // True when the old move list is a prefix of the new one from the same start. After "e2e4
    // e7e5", the list "e2e4 e7e5 g1f3" plays g1f3 alone, and an equal list plays nothing. A
    // shorter or different list, as after a takeback, rebuilds from the root. This needs the
    // record to stand where state.moves ends, which holds because SendBestMove prints its move
    // without playing it into the game.
    const bool extends = state.game_known && start == state.start && moves.size() >= state.moves.size() &&
                         std::equal(state.moves.begin(), state.moves.end(), moves.begin());
    Position scratch;
    {
        std::lock_guard lock(engine.game_mutex);
        scratch = extends ? game.record.position : root;
    }
    // The new moves are tried on the scratch position and collected here. If one is illegal the
    // function returns with both the game and the UciState untouched, so the two still agree.
    std::vector<Move> played;
    for (std::size_t k = extends ? state.moves.size() : 0; k < moves.size(); ++k) {
        Move move = NoMove;
        if (!IsLongAlgebraic(moves[k]) || !ParseCoordinateMove(moves[k].c_str(), scratch.side_to_move, &move) ||
            !FindLegalMove(scratch, &move)) {
            PrintOutput("info string illegal move %s in %s\n", moves[k].c_str(), WriteFen(scratch).c_str());
            return;
        }
        UndoRecord undo;
        MakeMove(scratch, undo, &move, 0);
        // The next move of the list is looked up in this same scratch position, so its piece lists
        // are brought up to date after each move.
        BuildPieceLists(scratch);
        played.push_back(move);
    }

    // From here on nothing can be refused. The record changes under one hold of the mutex, so
    // another holder never sees the moves half played.
    std::lock_guard lock(engine.game_mutex);
    if (!extends) {
        // A new game record from the root; the hash table keeps what it knows.
        game.record.position = root;
        game.ponder_root     = root;
        game.ponder_root_set = 1;
        game.book_misses     = 0;
        ClearRepetitions();
    }
    // Played into the game, so that repetitions before the root count in the search.
    for (Move move : played) PlayMoveInGame(game.record, move);
    // The expected reply belonged to the earlier position and must not be offered with the next
    // best move.
    game.ponder_move_known = 0;
    state.game_known       = true;
    state.start            = start;
    state.moves            = moves;
}

// Reads all words into locals first, then syncs, then writes the shared records. Words that are
// unknown or have bad values are logged and skipped, so the rest of the command still starts a
// search.
void HandleGo(EngineContext& engine, const UciState& state, const std::string& argument) {
    const std::vector<std::string> words = SplitWords(argument);
    // A time of -1 means the front end gave no clock for that side, which differs from a clock
    // standing at 0.
    std::int64_t time[2] = {-1, -1}, increment[2] = {0, 0};
    std::int64_t moves_to_go = 0, move_time = 0, depth = 0;
    std::uint64_t nodes = 0;
    bool          ponder = false, infinite = false;
    std::vector<std::string> search_moves;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "ponder") {
            ponder = true;
            continue;
        }
        if (word == "infinite") {
            infinite = true;
            continue;
        }
        if (word == "searchmoves") {
            // The moves run to the next word that is no move; each is checked once the
            // position is known.
            while (i + 1 < words.size() && IsLongAlgebraic(words[i + 1])) search_moves.push_back(words[++i]);
            if (search_moves.empty()) PrintOutput("info string searchmoves without a move ignored\n");
            continue;
        }
        std::int64_t* field = word == "wtime"       ? &time[WHITE]
                              : word == "btime"     ? &time[BLACK]
                              : word == "winc"      ? &increment[WHITE]
                              : word == "binc"      ? &increment[BLACK]
                              : word == "movestogo" ? &moves_to_go
                              : word == "movetime"  ? &move_time
                              : word == "depth"     ? &depth
                                                    : nullptr;
        // A known word at the very end of the line has no value to read and is skipped like an
        // unknown one.
        const bool known = field || word == "nodes" || word == "mate";
        if (!known || i + 1 >= words.size()) {
            LogMessage(LOG_WARNING, "go: \"%s\" ignored\n", word.c_str());
            continue;
        }
        // The value is consumed even if it proves bad, so that in "depth x wtime 1000" the x is
        // not taken for a word of its own and wtime is still read.
        const std::string& value = words[++i];
        bool               read  = false;
        if (field) {
            read = ReadNumber(value, std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::max(), *field);
        } else if (word == "nodes") {
            std::int64_t count = 0;
            read  = ReadNumber(value, 0, std::numeric_limits<std::int64_t>::max(), count);
            nodes = read ? std::uint64_t(count) : nodes;
        } else {
            // The number after mate is consumed but sets no limit; read is set so that no second
            // warning follows.
            LogMessage(LOG_WARNING, "go: mate %s ignored\n", value.c_str());
            read = true;
        }
        if (!read) LogMessage(LOG_WARNING, "go: bad value %s for %s ignored\n", value.c_str(), word.c_str());
    }

    // The engine must be idle before its clock record and the request are rewritten.
    if (!SyncEngine(engine)) return ReportSleeping();
    GameState& game = engine.game;
    RestrictRootMoves(engine, search_moves);
    int        side = WHITE;
    {
        std::lock_guard lock(engine.game_mutex);
        side = game.record.position.side_to_move;
    }
    // Brings 64-bit input into the record's 32-bit fields: negative values become 0 and larger
    // ones stop at 2147483647 instead of wrapping.
    const auto clamp = [](std::int64_t value) {
        return std::int32_t(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
    };
    // The clock record as `level`, `st` and `time` would leave it, filled at once.
    ClearClockSettings(engine);
    // Starts from zeros, so nothing of the previous move's clock carries over. A positive movetime
    // is taken before the clock times, and the side to move decides which clock and increment
    // count.
    TimeControl clock{};
    if (move_time > 0) {
        clock.kind                  = TIME_PER_MOVE;
        clock.milliseconds_per_move = clamp(move_time);
        LogMessage(LOG_INFO, "Set MoveTime to %d ms\n", int(clock.milliseconds_per_move));
    } else if (time[side] >= 0 && !infinite) {
        clock.kind               = TIME_CLOCK;
        clock.remaining_ms       = clamp(time[side]);
        clock.remaining_reported = 1;
        clock.increment_ms       = clamp(increment[side]);
        // Exactly one of moves_to_control and estimated_moves is set; the other stays 0.
        if (moves_to_go > 0) {
            clock.moves_to_control = clamp(moves_to_go);
        } else {
            // As a game in one period would have counted down from 50 by this move.
            std::int32_t ply;
            {
                std::lock_guard lock(engine.game_mutex);
                ply = game.record.position.ply;
            }
            // Half the plies played are taken off 50: ply 1 gives 50 and ply 21 gives 50 - 10 =
            // 40. From ply 71 on the result stays at 15, so a long game does not spread the
            // remaining time over ever fewer moves.
            clock.estimated_moves = std::max(15, 50 - (ply - 1) / 2);
        }
        LogMessage(LOG_INFO, "Set Remaining Time to %d (moves to go %d, estimated moves %d)\n",
                   int(clock.remaining_ms), int(clock.moves_to_control), int(clock.estimated_moves));
    } else {
        // Reached with `infinite`, or when no usable time was given for the side to move: the
        // search then runs without a deadline.
        clock.kind = TIME_DEPTH_ONLY;
    }
    game.time_control = clock;
    // A depth of 0, which also stands for no depth given, becomes MaxPly, and a greater depth is
    // cut to it.
    game.max_depth    = depth > 0 ? std::int32_t(std::min<std::int64_t>(depth, MaxPly)) : MaxPly;
    game.node_limit   = nodes;
    // The own book is consulted only for a normal move: a book move would end a ponder or infinite
    // search that the front end means to end itself.
    engine.uci_go     = UciGoRequest{ponder ? 1 : 0, infinite ? 1 : 0, state.own_book && !ponder && !infinite};
    // Must stay last: once the command is posted the engine thread may run RunUciGo, which reads
    // the request and the clock without a further handshake.
    PostCommand(engine, CMD_UCI_GO, 0);
}

// After a search that ended on its own while the front end still owes `ponderhit` or
// `stop`: the best move waits for either (or for a sync or quit, which end it too).
void WaitForStop(EngineContext& engine, int& running) {
    // An empty queue makes the loop sleep on the command event and then look again, so it uses no
    // processor time while waiting.
    for (;;) {
        Command* command = nullptr;
        if (!FetchCommand(engine, &command)) {
            WaitEvent(engine.command_event);
            continue;
        }
        // The fetched command belongs to this function, so its fields are copied before it is
        // deleted.
        const std::int32_t kind  = command->kind;
        const std::int32_t value = command->value;
        delete command;
        switch (kind) {
        case CMD_READY: PrintOutput("readyok\n"); break;
        // Only noted here, so a later size replaces an earlier one that is still pending.
        case CMD_TABLE_SIZE: engine.table_entries_pending = value; break;
        // Clears the caller's running flag, but RunUciGo still prints its best move after this
        // return.
        case CMD_QUIT: running = 0; return;
        case CMD_UCI_STOP:
        case CMD_PONDER_HIT:
        case CMD_SYNC: return;
        // Other commands are dropped, having been deleted above, and the wait goes on.
        default: break;
        }
    }
}

// The move is checked against the root once more, and "0000", the UCI null move, is printed when
// there is no legal one. The reply to ponder on is added only if it is legal after the best move;
// otherwise the line carries the best move alone.
void SendBestMove(GameState& game, const Position& root, Move move) {
    char       best[8] = "0000";
    char       ponder[24] = "";
    const Move legal      = move != NoMove ? LegalMoveOrNone(root, move) : NoMove;
    if (legal != NoMove) {
        MoveToLongAlgebraic(root, legal, best);
        if (game.ponder_move_known) {
            // The reply is a move of the other side, so it can be checked and written only in the
            // position after the best move. A copy is used because root belongs to the caller.
            Position   after = root;
            UndoRecord undo;
            Move       made = legal;
            MakeMove(after, undo, &made, 0);
            const Move reply = LegalMoveOrNone(after, game.ponder_move);
            if (reply != NoMove) {
                char text[8];
                MoveToLongAlgebraic(after, reply, text);
                std::snprintf(ponder, sizeof ponder, " ponder %s", text);
            }
        }
    }
    // Cleared even when no reply was printed, so that a later search cannot offer this one.
    game.ponder_move_known = 0;
    PrintOutput("bestmove %s%s\n", best, ponder);
}

}   // namespace

// Carries out a posted `go` on the engine thread. The root is copied under the mutex once, and
// that copy serves both to prepare the search and to check and print its result.
void RunUciGo(EngineContext& engine, int& running) {
    GameState&         game    = engine.game;
    const UciGoRequest request = engine.uci_go;
    // Set anew for each `go`, so a ponder or infinite search does not leave the book off for the
    // next one.
    game.book_off              = request.use_book ? 0 : 1;
    StartEngineMove(engine, 0);
    Position root;
    {
        std::lock_guard lock(engine.game_mutex);
        root = game.record.position;
    }
    // The front end judges the game: whatever the rules say of the root, a legal move
    // is searched for.
    PrepareGameSearch(game, root);
    if (request.ponder) game.time_control.ponder_start = ElapsedMilliseconds();
    Move move = NoMove;
    RunGameSearch(game, &move, game.analyzing ? PURPOSE_ANALYSIS : PURPOSE_GAME, request.ponder != 0);
    // Either status means that the search ran out of work before the front end ended it. UCI
    // forbids a best move during `go ponder` or `go infinite` until `ponderhit` or `stop` arrives,
    // so printing it now would break the exchange.
    if (game.worker.search_status == SEARCH_PONDERING || (request.infinite && game.worker.search_status == SEARCH_RUNNING))
        WaitForStop(engine, running);
    SendBestMove(game, root, move);
}

// Sends the identity before reading any line; a later `uci` sends it again. The end of input stops
// the loop just as `quit` does, while a line that is too long is refused and reading goes on.
void RunUciLoop(EngineContext& engine) {
    engine.uci_mode = 1;
    UciState state;
    SendIdentity(engine);
    std::string word, argument;
    for (;;) {
        const int read = ReadCommandLine(word, argument);
        if (read == LINE_END) break;
        if (read == LINE_TOO_LONG)
            RefuseLongUciLine();
        else if (!HandleUciLine(engine, state, word, argument))
            break;
    }
}

// Tells both the log and the front end. The refused line never reaches HandleUciLine, so no part
// of it is carried out.
void RefuseLongUciLine() {
    LogMessage(LOG_WARNING, "Input line of more than %zu characters refused\n", MaxLineLength);
    PrintOutput("info string line of more than %zu characters refused\n", MaxLineLength);
}

// Returns 0 only for `quit`, which ends RunUciLoop; bad or unknown commands return 1 and the loop
// goes on.
int HandleUciLine(EngineContext& engine, UciState& state, std::string word, std::string argument) {
    LogMessage(LOG_INPUT, "%s %s\n", word.c_str(), argument.c_str());
    // Front ends on some systems end their lines with a carriage return.
    if (!argument.empty() && argument.back() == '\r') argument.pop_back();
    // The carriage return sticks to the command word when there is no argument, as in "isready\r",
    // which would otherwise count as unknown.
    if (!word.empty() && word.back() == '\r') word.pop_back();
    if (word == "quit") return 0;
    if (word == "uci") {
        SendIdentity(engine);
    } else if (word == "isready") {
        // Posted instead of answered here, so `readyok` shows that the engine thread is taking
        // commands; WaitForStop answers it too while a finished search waits.
        PostCommand(engine, CMD_READY, 0);
    } else if (word == "setoption") {
        HandleSetOption(engine, state, argument);
    } else if (word == "ucinewgame") {
        HandleNewGame(engine, state);
    } else if (word == "position") {
        HandlePosition(engine, state, argument);
    } else if (word == "go") {
        HandleGo(engine, state, argument);
    } else if (word == "stop") {
        // Posted without a sync, so the command thread goes straight back to reading lines; the
        // best move is printed by RunUciGo.
        PostCommand(engine, CMD_UCI_STOP, 0);
    } else if (word == "ponderhit") {
        PostCommand(engine, CMD_PONDER_HIT, 0);
    } else if (word == "bench") {
        // The benchmark searches in the game's record and leaves a new game.
        RunConsoleBench(engine);
        state.game_known = false;
    } else if (word == "debug" || word == "register") {
        // Nothing to switch and nothing to register.
    } else if (!word.empty()) {
        PrintOutput("info string unknown command %s\n", word.c_str());
    }
    return 1;
}
