// The protocol command loop of the main thread.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "frontend/platform.h"
#include "rules/move_gen.h"
#include "rules/position.h"

struct EngineContext;

extern Relaxed<int> san_moves;   // 1 once `protover` was seen: the engine's moves go out in SAN

// The loop's own modes, kept between lines.
struct CommandLoopState {
    int force_mode  = 0;
    int hard_mode   = 0;
    int analysis_on = 0;
    int first_move  = 1;
    int first_line  = 1;   // `uci` as the first line hands the process to the UCI loop
    int game_over   = 0;   // a `result` came, and no new game or position since
};

// Far above the longest line a front end sends: a UCI move list of a game as long as
// the game record holds is about 30,000 characters.
constexpr std::size_t MaxLineLength = 65536;   // characters before the line feed

enum LineRead : int {
    LINE_END      = 0,   // end of input or a read error
    LINE_READ     = 1,
    LINE_TOO_LONG = 2,   // more than MaxLineLength characters, read to its end and dropped
};

void RunCommandLoop(EngineContext& engine);
// A LineRead; the word and the argument are set for LINE_READ only.
int  ReadCommandLine(std::string& word, std::string& argument, std::FILE* input = stdin);
// The answer to a line read as LINE_TOO_LONG, which also counts as the first line.
void RefuseLongLine(CommandLoopState& loop);
// One line of the loop, already split into its first word and the rest: 0 after `quit`,
// 1 when the loop goes on.
int  HandleCommandLine(EngineContext& engine, CommandLoopState& loop, const std::string& word,
                       const std::string& argument);
void SendFeatures(const EngineContext& engine);
void NewGame(EngineContext& engine);
// 1 when a move was played and the game goes on; `ply_after` then receives the game's ply.
int  HandleUserMove(EngineContext& engine, const std::string& word, std::int32_t* ply_after = nullptr);
void SendEngineMove(const Position& position, Move move);
void SetPondering(EngineContext& engine, int value);
void SetAnalyzeMode(EngineContext& engine, int value);
void TakeBack(EngineContext& engine, int half_moves);
int  SetBoard(EngineContext& engine, const std::string& fen);
// `variant fischerandom` (or `normal`): the game starts again under that variant's rules.
int  SetVariant(EngineContext& engine, const std::string& name);
void RequestPing(EngineContext& engine, int number);
void AnswerPing(EngineContext& engine);
void PrintHelp();
