// Playing moves into the game, taking them back, and judging the end of the game.
#pragma once
#include <cstdint>

#include "rules/move_gen.h"
#include "rules/position.h"

constexpr int GameRecordLength = 5000;   // positions kept for take-back

// The game being played. The position after every move goes into the game's repetition
// table (rules/repetition_table.h) and is withdrawn when the move is taken back.
struct GameRecord {
    Position  position;    // the game's current position
    // Entry ply - 1 holds the position before half move number ply; GameRecordLength
    // entries, kept outside the record.
    Position* positions;
};

enum GameResult : std::int32_t {
    RESULT_ILLEGAL          = 0,
    RESULT_CONTINUE         = 1,
    RESULT_WHITE_MATES      = 3,
    RESULT_BLACK_MATES      = 4,
    RESULT_STALEMATE        = 5,
    RESULT_FIFTY_MOVES      = 6,
    RESULT_NO_MATERIAL      = 7,
    RESULT_REPETITION       = 8,
    RESULT_STOPPED          = 9,    // search stopped on request
    RESULT_PONDER_ABANDONED = 10,   // the opponent did not play the expected move
    RESULT_PONDER_REPLY     = 11,   // pondering finished with a reply stored
};

int PlayMoveInGame(GameRecord& game, Move move);
// On success the candidate becomes the legal move as played (check and en passant bits).
int PlayCandidateMove(GameRecord& game, Move* candidate);
int TakeBackMove(GameRecord& game);   // 1 taken back, 0 refused
// No sequence of moves can mate: king against king, against king and one knight or
// bishop, or king and bishop against king and bishop on squares of one colour. Only then
// is the game claimed drawn by material; front ends forfeit a claim in any other position.
bool IsDeadDrawByMaterial(const Position& position);
