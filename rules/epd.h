// Test-suite records in EPD: a position's first four FEN fields and its operations, of
// which the best moves (bm), the moves to avoid (am) and the name (id) are read.
#pragma once
#include <string>
#include <vector>

#include "rules/move_gen.h"
#include "rules/position.h"

struct EpdRecord {
    Position                 position;
    std::string              id;            // empty when the record has none
    std::vector<Move>        best_moves;    // bm
    std::vector<Move>        avoid_moves;   // am
    std::vector<std::string> best_texts;    // as written
    std::vector<std::string> avoid_texts;
    int                      mate_in = 0;   // dm: the side to move mates in this many moves; 0 for none
};

// Reads one line: 1 with the record, 0 with the reason in `error`. The position's hash
// is computed with the keys in use.
int ReadEpdRecord(const std::string& line, EpdRecord& record, std::string* error);

// 1 when the line holds nothing to read: blank, or a comment starting with '#'.
int IsEpdBlankLine(const std::string& line);
