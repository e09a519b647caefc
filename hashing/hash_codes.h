// Zobrist keys: one fixed random 64-bit key per position feature.
#pragma once
#include <cstdint>

#include "rules/position.h"

constexpr int HashCodeCount = 1098;   // keys in hashcodes.bin, in key order

extern std::uint64_t PieceSquareKeys[16][128];
extern std::uint64_t CastleKeys[2][4];
extern std::uint64_t SideKeys[2];
extern std::uint64_t EnPassantKeys[128];

void          LoadHashCodes();
void          GenerateHashCodes(std::uint64_t (&keys)[HashCodeCount]);
std::uint64_t DrawRandomKey();
int           CountDifferingBits(std::uint64_t a, std::uint64_t b);
std::uint64_t ComputePositionHash(const Position& position);
