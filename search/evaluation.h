// Static evaluation of a position from the side to move's view.
#pragma once
#include <cstdint>

#include "rules/position.h"

int          ComputeGamePhase(const Position& position);
std::int32_t Evaluate(const Position& position, int phase);
int          IsInsufficientMaterial(const Position& position);
