// The command lines of `tolvar annotate` and `tolvar epd`: one input file, the limit of
// each position's search and, for annotate, where the games and the plots go.
#pragma once
#include <string>

#include "analysis/position_search.h"

enum AnalysisCommand : int { ANALYSIS_ANNOTATE, ANALYSIS_EPD };

struct AnalysisOptions {
    std::string  input;
    std::string  output;   // annotate only; empty: standard output
    std::string  plot_dir; // annotate only; empty: no plots
    SearchLimits limits;   // 1000 ms a move when neither a depth nor a move time is given
};

// Reads what follows the command's word: 0 when it is good, otherwise 2 (the exit status
// for bad usage) after the message and the command's usage on standard error.
int ReadAnalysisOptions(AnalysisCommand command, int argc, char** argv, AnalysisOptions& options);
