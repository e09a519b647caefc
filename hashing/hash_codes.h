// Zobrist keys: one fixed random 64-bit key per position feature.
#pragma once
#include <cstdint>

#include "rules/position.h"

constexpr int HashCodeCount    = 1098;                // keys in hashcodes.bin, in key order
constexpr int HashCodeFileSize = HashCodeCount * 8;   // little-endian 64-bit keys, no header
constexpr int MinKeyDistance   = 6;                   // created keys differ pairwise in this many bits

extern std::uint64_t PieceSquareKeys[16][128];
extern std::uint64_t CastleKeys[2][4];
extern std::uint64_t SideKeys[2];
extern std::uint64_t EnPassantKeys[128];

// Once per process: the keys of "hashcodes.bin", or fresh ones when it is missing or short.
void LoadHashCodes();
// Fills the key tables from the key file at `path`, or with fresh keys when it cannot be
// opened or is too short. 1 when the file's keys were taken, 0 when keys were created.
int  LoadHashCodesFrom(const char* path);

// Fills `keys` from `draw_key`, redrawing any key that lies closer than MinKeyDistance
// bits to an earlier one. `source` is handed to every call of `draw_key`.
void FillKeysWithMinDistance(std::uint64_t (&keys)[HashCodeCount],
                             std::uint64_t (*draw_key)(void* source), void* source);
void          GenerateHashCodes(std::uint64_t (&keys)[HashCodeCount]);   // from DrawRandomKey
// The fixed keys that hashcodes.bin holds as the build writes it: the same on every run,
// so that a search's node count does not depend on the keys drawn.
void          GenerateSeededHashCodes(std::uint64_t (&keys)[HashCodeCount]);
void          UseSeededHashCodes();   // fills the key tables with the fixed keys
std::uint64_t DrawRandomKey();                                           // secure random source
int           CountDifferingBits(std::uint64_t a, std::uint64_t b);
std::uint64_t ComputePositionHash(const Position& position);

// The en passant key a position carries: that of its square while a pawn of the side to
// move stands beside the pawn that passed it, ready to take; none otherwise. Without such
// a pawn the square changes nothing that can follow, so the position must hash as the
// same placement reached without the double step, or its repetitions go unseen.
inline std::uint64_t EnPassantKeyFor(const std::int8_t* board, int ep_square, int side_to_move) {
    if (ep_square == 0) return 0;
    const int passer = side_to_move == WHITE ? ep_square - 16 : ep_square + 16;
    const int pawn   = CodeOf(PAWN, side_to_move);
    const bool ready = (IsOnBoard(passer - 1) && board[passer - 1] == pawn) ||
                       (IsOnBoard(passer + 1) && board[passer + 1] == pawn);
    return ready ? EnPassantKeys[ep_square] : 0;
}
