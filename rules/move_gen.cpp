#include "rules/move_gen.h"

int GeneratePseudoLegalMoves(const Position&, MoveList&) { return 0; }
int GenerateLegalMoves(const Position&, MoveList&) { return 0; }
Move TestMoveLegality(const Position&, Move) { return 0; }
bool UncoversAttack(const Position&, Move, int) { return false; }
bool GivesDirectCheck(const Position&, Move, int) { return false; }
void MakeTrialMove(Position&, Move, TrialRecord&) {}
void UnmakeTrialMove(Position&, Move, const TrialRecord&) {}
