// Making and unmaking moves, with the hash code, material and lists kept by difference.
#include "rules/make_move.h"

#include "rules/make_move_inline.h"

using namespace make_move_detail;

int MakeMove(Position& position, UndoRecord& undo, Move* move, int validate) {
    return position.side_to_move == WHITE ? MakeMoveAs<WHITE>(position, undo, move, validate)
                                          : MakeMoveAs<BLACK>(position, undo, move, validate);
}

void UnmakeMove(Position& position, const UndoRecord& undo, Move move) {
    // The side that made the move is the one not to move now.
    if (position.side_to_move == BLACK)
        UnmakeFor<WHITE>(position, undo, move);
    else
        UnmakeFor<BLACK>(position, undo, move);
}
