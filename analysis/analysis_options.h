// The command lines of `tolvar annotate` and `tolvar epd`: one input file, the limit of
// each position's search and, for annotate, where the games and the plots go.
#pragma once
#include <string>

#include "analysis/position_search.h"

enum AnalysisCommand : int { ANALYSIS_ANNOTATE, ANALYSIS_EPD };

struct AnalysisOptions {
    std::string  input;      // "-" for standard input
    std::string  output;     // annotate only; empty or "-": standard output
    std::string  plot_dir;   // annotate only; empty: no plots
    SearchLimits limits;     // 1000 ms a move when neither a depth nor a move time is given
    // Annotate only: the games numbered first to last (1-based, last 0 for no end), and
    // whether games that already carry the annotator's summary are copied as they stand.
    int  first_game     = 1;
    int  last_game      = 0;
    bool skip_annotated = false;
    bool help           = false;   // --help was asked for and printed
};

// Reads what follows the command's word: 0 when it is good (or --help was printed, with
// `help` set), 1 when the help text could not be written, otherwise 2 (the exit status
// for bad usage) after the message and the command's usage on standard error.
int ReadAnalysisOptions(AnalysisCommand command, int argc, char** argv, AnalysisOptions& options);

// `tolvar --help`: the program's command lines on standard output; the exit status.
int PrintProgramHelp();
