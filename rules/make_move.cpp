#include "rules/make_move.h"

int MakeMove(Position&, UndoRecord&, Move*, int) { return 0; }
void UnmakeMove(Position&, const UndoRecord&, Move) {}
