// `tolvar annotate`: every main-line move of the games of a PGN file searched and
// judged, the games written back with evaluations, marks and the better lines, and
// optionally one evaluation plot a game.
#pragma once
#include <cstdint>
#include <string>

// The expected score of the side a score belongs to, 0 to 1: a logistic curve of its
// centipawns, 1 for a mate it gives and 0 for one it receives.
double ExpectedScore(std::int32_t score);

// Drops of the expected score, by the side that moved, that mark a move: from a balanced
// position about 60, 155 and 275 centipawns. Below them, what this engine measures at a
// second a move is as often its own error as the player's.
constexpr double InaccuracyDrop = 0.06;   // ?!  ($6)
constexpr double MistakeDrop    = 0.15;   // ?   ($2)
constexpr double BlunderDrop    = 0.25;   // ??  ($4)
// Every move but the best dropping this much makes the best an only move ($8).
constexpr double OnlyMoveDrop   = BlunderDrop;
// The NAG for a drop: 6, 2 or 4, 0 for a move that keeps its side's chances.
int JudgementNag(double drop);

// The evaluation as [%eval] writes it, White's view: "0.35", "-1.20", "#3", "#-2", and
// "#0" for a position whose side to move is mated.
std::string EvaluationText(std::int32_t white_score);

// The whole command; `argc` and `argv` hold what follows the word `annotate`. The
// process's exit status: 0 all games annotated, 1 a game or the file failed, 2 bad usage.
int RunAnnotateProgram(int argc, char** argv);
