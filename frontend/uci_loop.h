// The UCI protocol, spoken for the rest of the process when the first line read is
// `uci`: the command thread's loop, and the engine thread's answer to a go request.
#pragma once

struct EngineContext;

// Command thread, after the first line `uci` was read and logged: sends the identity
// and the options, then reads commands until `quit` or end of input.
void RunUciLoop(EngineContext& engine);

// Engine thread, for CMD_UCI_GO: searches as EngineContext::uci_go and the clock record
// say, waits for `ponderhit` or `stop` when the front end still owes one, and prints
// exactly one `bestmove`. Clears `running` when it took CMD_QUIT meanwhile.
void RunUciGo(EngineContext& engine, int& running);
