// The main search's thinking lines, as the protocol in force wants them: xboard's
// "depth score time nodes line" with SAN moves, or UCI's info lines.
#pragma once
#include <cstdint>

struct SearchWorker;

// `context` is the GameState: nothing is shown unless it posts thinking, nor before the
// search has a line. `kind` a ThinkingKind.
void PrintThinking(void* context, const SearchWorker& worker, std::int32_t score, int kind);
// The score as the thinking line shows it: mates as 32,768 less the distance in plies.
std::int32_t ShownScore(std::int32_t score);
