// FEN reading, validation and writing, and the board display.
#pragma once
#include <string>

#include "rules/position.h"

inline constexpr char InitialFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// 1 when the text is a valid position (hash left 0), 0 with the reason in `error`.
// With `chess960` the castling field may name rooks by file (HAha) or as the outermost
// rook (KQkq), and the position castles by Chess960 rules.
int  ReadFen(const char* text, Position& position, std::string* error, bool chess960 = false);
int  ValidatePosition(Position& position, std::string* error);
// ValidatePosition, then the hash with the keys in use: a position placed square by square
// or read by ReadFen, ready for play as a game installs it.
int  InstallPosition(Position& position, std::string* error);
// ReadFen with the position installed: what a set-up position from a file or a command
// needs before play or search.
int  SetUpPosition(const char* text, Position& position, std::string* error,
                   bool chess960 = false);
// Whether the text's castling field reads only by Chess960 rules: rook files, or KQkq
// with the king off its square in the normal game. For files that do not say which.
bool FenNeedsChess960(const char* text);
void SetStartPosition(Position& position);
std::string WriteFen(const Position& position);
void ShowBoard(const Position& position);
