#include "search/evaluation.h"

// Material balance only, until the full evaluation lands.
int ComputeGamePhase(const Position&) { return 0; }

std::int32_t Evaluate(const Position& position, int) {
    const int side = position.side_to_move;
    return position.material[side] - position.material[side ^ 1];
}

int IsInsufficientMaterial(const Position&) { return 0; }
