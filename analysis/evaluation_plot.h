// The evaluation of a game drawn as an SVG picture: White's view over the moves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The evaluation after one move of the game.
struct PlotPoint {
    std::int32_t score;   // centipawns from White's view; mate scores as the search gives them
    int          nag;     // 6, 2 and 4 (inaccuracy, mistake, blunder) are marked; others are not
    std::string  label;   // the move as a reader names it, "12... Qxd5"
};

constexpr std::int32_t PlotLimit = 500;   // centipawns at the top and the bottom edge

// The whole SVG document: one point a move, `first_move_number` the number of the first
// move shown and `black_first` set when that move is Black's.
std::string WriteEvaluationPlot(const std::string& title, const std::vector<PlotPoint>& points,
                                int first_move_number, bool black_first);

// Text safe inside XML character data and attribute values, always UTF-8 (AsUtf8).
std::string EscapeXml(const std::string& text);

// Text as UTF-8: valid sequences kept, every other byte read as Windows-1252 (which
// Latin-1 game files mostly are) and written as its character.
std::string AsUtf8(const std::string& text);
// UTF-8 text of at most `most` characters: a longer one cut, ending in an ellipsis.
std::string Shortened(const std::string& text, std::size_t most);
