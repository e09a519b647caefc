// Reading moves from coordinate and SAN text, and writing them back.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"

constexpr std::uint8_t NotGiven = 255;

struct SanRecord {
    std::int32_t piece;       // kind 1-6, 0 for castling
    std::int32_t promotion;   // kind 2-5, 0 none
    std::int32_t castle;      // 0 none, 1 kingside, 2 queenside
    std::uint8_t from_rank;
    std::uint8_t from_file;
    std::uint8_t to_rank;
    std::uint8_t to_file;
    std::int32_t capture;
    std::int32_t check;
    std::int32_t mate;
};

constexpr int SanBufferLength = 8;   // longest SAN text plus its terminator

int   ParseCoordinateMove(const char* text, int side_to_move, Move* candidate);   // 1 read, 0 not
int   ParseSan(const char* text, SanRecord& record);                               // 1 read, 0 not
int   ScoreSanMatch(const SanRecord& record, Move move);
Move  MatchSanMove(const SanRecord& record, const Position& position);             // 0 none or many
int   ParseSanMove(const char* text, const Position& position, Move* move);        // 0, 1 or 2
// A move as a front end sends it, coordinate or SAN: 1 read (not yet checked legal), 0 not.
int   ParseUserMove(const char* text, const Position& position, Move* move);
int   FindLegalMove(const Position& position, Move* candidate);                    // 1 found
void  DescribeMove(const Position& position, Move move, SanRecord& record);
void  FormatSan(const SanRecord& record, char* buffer);
char* MoveToSan(char* buffer, const Position& position, Move move);
void  MoveToCoordinate(const Position& position, Move move, char* buffer);   // at least 6 chars
// The lower-case form UCI uses (e2e4, e7e8q, castling as the king's move): at least 6 chars.
void  MoveToLongAlgebraic(const Position& position, Move move, char* buffer);
