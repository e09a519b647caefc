// Move words, move generation in a fixed order, and the legality test.
#pragma once
#include <cstdint>

#include "rules/position.h"

// A move is one 32-bit word, 0 meaning none: bits 0-7 flags (1 O-O, 2 O-O-O,
// 4 en passant, 8 gives check), 8-15 origin, 16-23 destination, 24-31 promotion
// piece code of the mover's colour. Castling is the bare word 1 or 2 (plus 8).
using Move = std::uint32_t;
enum MoveFlag : std::uint32_t {
    MOVE_CASTLE_KING   = 1,
    MOVE_CASTLE_QUEEN  = 2,
    MOVE_CASTLE_MASK   = 3,
    MOVE_EN_PASSANT    = 4,
    MOVE_GIVES_CHECK   = 8,
};
constexpr Move NoMove = 0;
constexpr Move ComposeMove(int origin, int destination, int promotion = 0, std::uint32_t flags = 0) {
    return flags | (std::uint32_t(origin) << 8) | (std::uint32_t(destination) << 16) |
           (std::uint32_t(promotion) << 24);
}
constexpr int  MoveOrigin(Move move) { return (move >> 8) & 0xFF; }
constexpr int  MoveDestination(Move move) { return (move >> 16) & 0xFF; }
constexpr int  MovePromotion(Move move) { return (move >> 24) & 0xFF; }
constexpr bool IsCastling(Move move) { return (move & MOVE_CASTLE_MASK) != 0; }
constexpr bool IsEnPassant(Move move) { return (move & MOVE_EN_PASSANT) != 0; }
constexpr bool GivesCheck(Move move) { return (move & MOVE_GIVES_CHECK) != 0; }

constexpr int MoveListCapacity = 324;
struct MoveList {
    Move moves[MoveListCapacity];
};

// What the reduced trial move of the legality test saves.
struct TrialRecord {
    std::int8_t  ep_square;
    std::int32_t ep_victim_index;
    std::int8_t  captured;
    std::int32_t captured_index;
};

int  GeneratePseudoLegalMoves(const Position& position, MoveList& list);   // count
int  GenerateLegalMoves(const Position& position, MoveList& list);         // count, with check bits
Move TestMoveLegality(const Position& position, Move move);   // 0 illegal, else move (+8 if check)
// Whether any word, from any source, is a move the generator could give here (the
// gives-check bit ignored). TestMoveLegality then settles whether it is legal.
bool IsPseudoLegalMove(const Position& position, Move move);
// Any word made safe to play: the legal move (gives-check bit set right) or NoMove.
Move LegalMoveOrNone(const Position& position, Move move);
void MakeTrialMove(Position& position, Move move, TrialRecord& record);
void UnmakeTrialMove(Position& position, Move move, const TrialRecord& record);
