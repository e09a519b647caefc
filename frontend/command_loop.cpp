#include "frontend/command_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "frontend/benchmark.h"
#include "frontend/engine.h"
#include "frontend/engine_search.h"
#include "frontend/excluded_moves.h"
#include "frontend/output.h"
#include "frontend/search_settings.h"
#include "frontend/startup.h"
#include "frontend/time_control.h"
#include "frontend/uci_loop.h"
#include "frontend/diagnostics.h"
#include "frontend/version.h"
#include "frontend/xboard_options.h"
#include "rules/fen.h"
#include "rules/game_record.h"
#include "rules/notation.h"
#include "rules/number_text.h"

Relaxed<int> san_moves;

namespace {

// The game position as it stands, copied under the game lock: the console commands
// read the copy while the engine thread may go on searching and playing.
Position CopyGamePosition(EngineContext& engine) {
    std::lock_guard lock(engine.game_mutex);
    return engine.game.record.position;
}

constexpr std::uint32_t InputWaitMs = 100;   // how long a lost output can go unnoticed when idle

std::int32_t ClampProduct(std::int32_t value, std::int32_t factor) {
    const std::int64_t product = std::int64_t(value) * factor;
    if (product > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (product < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(product);
}

// `level MPS BASE INC`: BASE is minutes, or minutes:seconds; INC is seconds and may
// have a fraction (`level 0 0:10 0.1`).
void HandleLevel(EngineContext& engine, const std::string& argument) {
    std::string_view fields[3];
    std::string_view rest = argument;
    for (std::string_view& field : fields) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        field                 = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    const std::int32_t moves     = ParseDecimal(fields[0]);
    const std::string_view time  = fields[1].substr(0, 19);
    const std::int32_t increment = ParseThousandths(fields[2]);
    std::int64_t       base      = 0;
    const std::size_t  colon     = time.find(':');
    if (colon != std::string_view::npos)
        base = std::int64_t(ParseDecimal(time.substr(0, colon))) * 60 + ParseDecimal(time.substr(colon + 1));
    else
        base = std::int64_t(ParseDecimal(time)) * 60;
    base = std::clamp<std::int64_t>(base, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
    SetTimeControl(engine, moves, std::int32_t(base), increment);
}

// Every opponent move outside force mode gets a go request naming the game ply after
// it. While pondering, the engine thread usually answers the move before the request
// arrives (a ponder hit or a stored reply) and then drops it; otherwise the request
// makes it search, so that no move is left unanswered.
void AfterUserMove(EngineContext& engine, CommandLoopState& loop, std::int32_t ply) {
    if (loop.force_mode == 0) PostCommand(engine, CMD_GO, ply);
    if (loop.hard_mode == 1 && loop.force_mode == 0 && loop.first_move == 1) {
        SetPondering(engine, 1);
        loop.first_move = 0;
    }
}

// After a sync, nothing the engine found on its own time belongs to the game any more.
void ForgetPonderState(EngineContext& engine) {
    engine.reply_stored           = 0;
    engine.stored_reply           = NoMove;
    engine.game.ponder_move       = NoMove;
    engine.game.ponder_move_known = 0;
}

// The loop's force flag and the engine thread's copy, which keeps it from pondering: a
// set-up position or `hard` in force mode would otherwise start a ponder search, and the
// next move recorded would become a ponder hit or miss and a move of the engine's own.
void SetForceMode(EngineContext& engine, CommandLoopState& loop, int value) {
    loop.force_mode   = value;
    engine.force_mode = value;
}

// `force`: the engine stops thinking and pondering and makes no move of its own until
// it is told to play again.
void EnterForceMode(EngineContext& engine) {
    if (!SyncEngine(engine)) return;
    ForgetPonderState(engine);
    engine.ponder_allowed = 0;
}

// `playother` leaves the engine the side not on move, as its own move does: the game as
// it stands becomes the root to ponder from, and with `hard` the pondering starts now.
void PonderAfterPlayOther(EngineContext& engine, CommandLoopState& loop) {
    ForgetPonderState(engine);
    {
        std::lock_guard lock(engine.game_mutex);
        engine.game.ponder_root     = engine.game.record.position;
        engine.game.ponder_root_set = 1;
    }
    loop.first_move = 0;
    if (loop.hard_mode == 1) SetPondering(engine, 1);
}

// A setting whose value is no number keeps what it had.
void RefuseNumber(const std::string& word, const std::string& argument) {
    PrintOutput("Error (not a number): %s%s%s\n", word.c_str(), argument.empty() ? "" : " ", argument.c_str());
}

constexpr const char* SleepingRestart = "tellusererror Tolvar has gone to sleep. Please restart it\n";
constexpr const char* SleepingKill    = "tellusererror Tolvar has gone to sleep. Please kill it\n";

// `exclude` and `include` change the moves searched in the game position: an analysis
// starts again with them, and in force mode the next `go` searches with them. While the
// engine plays on, or once the game has ended, they are refused.
void ChangeExclusions(EngineContext& engine, const CommandLoopState& loop, const std::string& word,
                      const std::string& argument) {
    const char* refusal = loop.game_over                                ? "game over"
                          : loop.analysis_on == 0 && loop.force_mode == 0 ? "not analysing nor in force mode"
                                                                          : nullptr;
    if (refusal) {
        PrintOutput("Error (%s): %s %s\n", refusal, word.c_str(), argument.c_str());
        return;
    }
    if (!SyncEngine(engine)) {
        PrintOutput("%s", SleepingKill);
        return;
    }
    std::string error;
    if (!ChangeRootMoves(engine, word == "exclude", argument, error))
        PrintOutput("Error (%s): %s %s\n", error.c_str(), word.c_str(), argument.c_str());
    // The sync ended the analysis, whatever the change came to.
    if (engine.analyze_mode == 1) PostCommand(engine, CMD_ANALYZE, 0);
}

}   // namespace

int ReadCommandLine(std::string& word, std::string& argument, std::FILE* input) {
    for (;;) {
        // A front end that stopped reading may still hold the input open: waiting for
        // input must not keep the engine from seeing that its output has gone.
        while (input == stdin && !OutputFailed() && !WaitForInput(InputWaitMs)) {
        }
        if (OutputFailed()) return LINE_END;
        std::string line;
        int         c = 0;
        while ((c = std::getc(input)) != EOF) {
            line.push_back(char(c));
            if (c == '\n') break;
            if (line.size() > MaxLineLength) {
                // Refused whole: nothing of it may be taken for a command.
                while ((c = std::getc(input)) != EOF && c != '\n') {
                }
                word.clear();
                argument.clear();
                return LINE_TOO_LONG;
            }
        }
        if (line.empty()) return LINE_END;
        // Text after a NUL byte is not part of the command.
        line.resize(std::strlen(line.c_str()));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        const std::size_t blank = line.find(' ');
        if (blank == 0) continue;
        if (blank == std::string::npos) {
            word = line;
            argument.clear();
        } else {
            word     = line.substr(0, blank);
            argument = line.substr(blank + 1);
        }
        return LINE_READ;
    }
}

void RefuseLongLine(CommandLoopState& loop) {
    loop.first_line = 0;
    LogMessage(LOG_WARNING, "Input line of more than %zu characters refused\n", MaxLineLength);
    PrintOutput("Error (line too long): more than %zu characters\n", MaxLineLength);
}

void SendFeatures(const EngineContext& engine) {
    san_moves = 1;
    PrintOutput("feature myname=\"Tolvar %s QR by Vannory\"\n", EngineVersion);
    PrintOutput("feature variants=\"normal,fischerandom\"\n");
    PrintOutput("feature setboard=1\n");
    PrintOutput("feature san=1\n");
    PrintOutput("feature colors=0\n");
    PrintOutput("feature playother=1\n");
    PrintOutput("feature ping=1\n");
    PrintOutput("feature time=1\n");
    PrintOutput("feature name=1\n");
    PrintOutput("feature analyze=1\n");
    PrintOutput("feature smp=1\n");
    PrintOutput("feature memory=1\n");
    PrintOutput("feature exclude=1\n");
    SendOptionFeatures(engine);
    PrintOutput("feature done=1\n");
}

void NewGame(EngineContext& engine) {
    if (!SyncEngine(engine)) {
        PrintOutput("%s", SleepingRestart);
        return;
    }
    ResetGame(engine, engine.game);
    ClearClockSettings(engine);
    engine.ponder_enabled = 0;
    engine.ponder_allowed = 0;
    engine.analyze_mode   = 0;
    engine.reply_stored   = 0;
    engine.stored_reply   = NoMove;
}

int HandleUserMove(EngineContext& engine, const std::string& word, std::int32_t* ply_after) {
    GameState& game   = engine.game;
    int        result = RESULT_ILLEGAL;
    {
        // The engine thread may be copying the position for a search or playing its own move.
        std::lock_guard lock(engine.game_mutex);
        Move            candidate = NoMove;
        if (!ParseUserMove(word.c_str(), game.record.position, &candidate)) {
            PrintOutput("Error (unknown command): %s\n", word.c_str());
            return 0;
        }
        result = PlayCandidateMove(game.record, &candidate);
        if (AnnounceResult(result) == 0) {
            PrintOutput("Illegal move: %s\n", word.c_str());
            return 0;
        }
        game.root_moves.count = -1;   // a new position: every move counts again
        if (result == RESULT_CONTINUE) {
            PostCommand(engine, CMD_OPPONENT_MOVE, std::int32_t(candidate));
            if (engine.analyze_mode == 1) PostCommand(engine, CMD_ANALYZE, 0);
            if (ply_after) *ply_after = game.record.position.ply;
            return 1;
        }
    }
    // The game is over: a ponder or analysis search on the old position must end.
    SyncEngine(engine);
    return 0;
}

void SendEngineMove(const Position& position, Move move) {
    char text[SanBufferLength > 6 ? SanBufferLength : 6];
    if (san_moves == 1)
        MoveToSan(text, position, move);
    else
        MoveToCoordinate(position, move, text);
    PrintOutput("move %s\n", text);
}

void SetPondering(EngineContext& engine, int value) {
    engine.ponder_enabled = value;
    PostCommand(engine, CMD_PONDER, value);
}

void SetAnalyzeMode(EngineContext& engine, int value) {
    if (engine.analyze_mode == value) return;
    if (!SyncEngine(engine)) {
        PrintOutput("%s", SleepingKill);
        return;
    }
    engine.analyze_mode    = value;
    engine.game.analyzing  = value;
    ForgetPonderState(engine);
    engine.ponder_allowed = 0;
    if (value == 1) PostCommand(engine, CMD_ANALYZE, 0);
}

void TakeBack(EngineContext& engine, int half_moves) {
    if (!SyncEngine(engine)) {
        PrintOutput("%s", SleepingKill);
        return;
    }
    ForgetPonderState(engine);
    ForgetRootMoves(engine.game);
    {
        // The engine thread, idle, may look at the game to see whether to ponder.
        std::lock_guard lock(engine.game_mutex);
        for (int i = 0; i < half_moves; ++i)
            if (!TakeBackMove(engine.game.record)) break;
    }
    if (engine.analyze_mode == 1) PostCommand(engine, CMD_ANALYZE, 0);
}

int SetBoard(EngineContext& engine, const std::string& fen) {
    if (!SyncEngine(engine)) {
        PrintOutput("%s", SleepingKill);
        return 0;
    }
    // A Chess960 game reads its positions by Chess960 rules until the next `new`.
    const bool  chess960 = CopyGamePosition(engine).chess960 != 0;
    Position    position{};
    std::string error;
    if (!ReadFen(fen.c_str(), position, &error, chess960)) {
        PrintOutput("Error (Illegal FEN): %s : %s\n", fen.c_str(), error.c_str());
        return 0;
    }
    if (!SetGamePosition(engine.game, position)) {
        PrintOutput("Error (Illegal FEN): Invalid position\n");
        return 0;
    }
    ForgetPonderState(engine);
    if (engine.analyze_mode == 1)
        PostCommand(engine, CMD_ANALYZE, 0);
    else if (engine.ponder_enabled != 0)
        PostCommand(engine, CMD_PONDER, engine.ponder_enabled);
    return 1;
}

int SetVariant(EngineContext& engine, const std::string& name) {
    const bool chess960 = name == "fischerandom";
    if (!chess960 && name != "normal") {
        PrintOutput("Error (unsupported variant): %s\n", name.c_str());
        return 0;
    }
    if (!SyncEngine(engine)) {
        PrintOutput("%s", SleepingKill);
        return 0;
    }
    // The normal start position, castling by the rules of the variant: the front end
    // sends a Chess960 start position with setboard.
    Position position{};
    SetUpPosition(InitialFen, position, nullptr, chess960);
    SetGamePosition(engine.game, position);
    ForgetPonderState(engine);
    return 1;
}

void RequestPing(EngineContext& engine, int number) { PostCommand(engine, CMD_PING, number); }

void AnswerPing(EngineContext& engine) {
    for (;;) {
        std::int32_t number;
        {
            std::lock_guard lock(engine.queue_mutex);
            if (engine.pending_pings.empty()) return;
            number = engine.pending_pings.front();
            engine.pending_pings.pop_front();
        }
        PrintOutput("pong %d\n", int(number));
    }
}

void PrintHelp() {
    PrintConsole("Tolvar is a Chess engine which implements the Winboard (2) Protocol.\n"
                 "In order to use it, it is recommended that you use a user interface\n"
                 "such as Arena or Winboard that supports this.\n\n");
    PrintConsole("Tolvar is free to use for any purpose, without warranty of any kind.\n"
                 "Questions and reports are welcome at tolvar-chess@example.org.\n\n");
    PrintConsole("Please see the README for additional information.\n\n");
}

int HandleCommandLine(EngineContext& engine, CommandLoopState& loop, const std::string& word,
                      const std::string& argument) {
    GameState& game = engine.game;
    LogMessage(LOG_INPUT, "%s %s\n", word.c_str(), argument.c_str());
    // A front end that opens with `uci` is spoken to in UCI for the whole process.
    const bool first_line = loop.first_line != 0;
    loop.first_line       = 0;
    if (first_line && (word == "uci" || word == "uci\r")) {
        RunUciLoop(engine);
        return 0;
    }
    const std::int32_t n = ParseDecimal(argument);
    if (word == "xboard") {
        PrintOutput("\n");
    } else if (word == "protover") {
        SendFeatures(engine);
    } else if (word == "quit") {
        return 0;
    } else if (word == "new" || word == "bench") {
        // The benchmark searches in the game's record, so it ends the game as `new` does.
        if (word == "bench") RunConsoleBench(engine);
        NewGame(engine);
        SetForceMode(engine, loop, 0);
        loop.hard_mode   = 0;
        loop.first_move  = 1;
        loop.game_over   = 0;
        // A new game leaves analysis mode, so `analyze` must be able to enter it again.
        loop.analysis_on = 0;
    } else if (word == "analyze") {
        if (loop.analysis_on == 0) {
            loop.analysis_on = 1;
            SetAnalyzeMode(engine, 1);
        }
    } else if (word == ".") {
        if (loop.analysis_on == 1) PostCommand(engine, CMD_STATUS, 0);
    } else if (word == "exit") {
        if (loop.analysis_on == 1) {
            loop.analysis_on = 0;
            SetAnalyzeMode(engine, 0);
        }
    } else if (word == "easy") {
        loop.hard_mode = 0;
        SetPondering(engine, 0);
    } else if (word == "hard") {
        loop.hard_mode = 1;
        if (loop.first_move == 0) SetPondering(engine, 1);
    } else if (word == "result") {
        loop.game_over = 1;
        SyncEngine(engine);
    } else if (word == "random" || word == "otim" || word == "accepted" || word == "rejected" ||
               word == "draw" || word == "hint" || word == "bk" || word == "name" || word == "rating" ||
               word == "computer") {
        // Allowed by the protocol and of no use to this engine.
    } else if (word == "level") {
        HandleLevel(engine, argument);
    } else if (word == "time") {
        SetRemainingTime(engine, ClampProduct(n, 10));
    } else if (word == "force") {
        SetForceMode(engine, loop, 1);
        EnterForceMode(engine);
    } else if (word == "go") {
        SetForceMode(engine, loop, 0);
        PostCommand(engine, CMD_GO, 0);
        if (loop.hard_mode == 1 && loop.first_move == 1) {
            SetPondering(engine, 1);
            loop.first_move = 0;
        }
    } else if (word == "variant") {
        SetVariant(engine, argument);
    } else if (word == "setboard") {
        if (SetBoard(engine, argument)) loop.game_over = 0;
    } else if (word == "option") {
        HandleOptionCommand(engine, argument);
    } else if (word == "exclude" || word == "include") {
        ChangeExclusions(engine, loop, word, argument);
    } else if (word == "post") {
        game.post_thinking = 1;
    } else if (word == "nopost") {
        game.post_thinking = 0;
    } else if (word == "cores") {
        if (!RequestSearchThreads(engine, argument, "cores")) RefuseNumber(word, argument);
    } else if (word == "memory") {
        if (!RequestMemory(engine, argument)) RefuseNumber(word, argument);
    } else if (word == "sd") {
        if (n >= 1) SetDepth(engine, n);
    } else if (word == "st") {
        if (n >= 1) SetMaxTimePerMove(engine, n);
    } else if (word == "?") {
        PostCommand(engine, CMD_MOVE_NOW, 0);
    } else if (word == "undo") {
        TakeBack(engine, 1);
    } else if (word == "remove") {
        TakeBack(engine, 2);
    } else if (word == "explain") {
        PrintOutput("Explain not available in this build\n");
    } else if (word == "board") {
        ShowBoard(CopyGamePosition(engine));
    } else if (word == "playother") {
        SetForceMode(engine, loop, 0);
        if (SyncEngine(engine)) PonderAfterPlayOther(engine, loop);
    } else if (word == "white" || word == "black") {
        SetForceMode(engine, loop, 0);
        SyncEngine(engine);
    } else if (word == "ping") {
        RequestPing(engine, n);
    } else if (word == "perf") {
        Position position = CopyGamePosition(engine);
        RunPerf(position);
    } else if (word == "perft") {
        Position position = CopyGamePosition(engine);
        RunPerft(position, argument.c_str());
    } else if (word == "help") {
        PrintHelp();
    } else if (!word.empty()) {
        std::int32_t ply = 0;
        if (HandleUserMove(engine, word, &ply) == 1) AfterUserMove(engine, loop, ply);
    }
    return 1;
}

void RunCommandLoop(EngineContext& engine) {
    CommandLoopState loop;
    std::string      word;
    std::string      argument;
    for (;;) {
        const int read = ReadCommandLine(word, argument);
        if (read == LINE_END) break;
        if (read == LINE_TOO_LONG)
            RefuseLongLine(loop);
        else if (!HandleCommandLine(engine, loop, word, argument))
            break;
    }
}
