// The UCI protocol, spoken for the rest of the process when the first line read is
// `uci`: the command thread's loop, and the engine thread's answer to a go request.
#pragma once
#include <string>
#include <vector>

struct EngineContext;

// What the UCI loop keeps between lines.
struct UciState {
    bool own_book = true;
    bool chess960 = false;   // UCI_Chess960
    // The game as the last `position` set it up, so that the next one, which repeats
    // it with one or two moves more, only plays the new moves (each logged once).
    bool                     game_known = false;
    std::string              start;   // "startpos" or the FEN text
    std::vector<std::string> moves;
};

// Command thread, after the first line `uci` was read and logged: sends the identity
// and the options, then reads commands until `quit` or end of input.
void RunUciLoop(EngineContext& engine);
// One line of the loop, split into its first word and the rest: 0 after `quit`, 1 when
// the loop goes on.
int  HandleUciLine(EngineContext& engine, UciState& state, std::string word, std::string argument);
// The answer to an over-long line.
void RefuseLongUciLine();

// Engine thread, for CMD_UCI_GO: searches as EngineContext::uci_go and the clock record
// say, waits for `ponderhit` or `stop` when the front end still owes one, and prints
// exactly one `bestmove`. Clears `running` when it took CMD_QUIT meanwhile.
void RunUciGo(EngineContext& engine, int& running);
