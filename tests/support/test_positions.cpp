#include "support/test_positions.h"

#include <gtest/gtest.h>

#include <string>

#include "hashing/hash_codes.h"
#include "rules/fen.h"

void PrepareEngineTables() {
    LoadHashCodes();
    BuildAttackTables();
}

Position LoadTestPosition(const char* fen) {
    PrepareEngineTables();
    Position    position{};
    std::string error;
    EXPECT_EQ(ReadFen(fen, position, &error), 1) << fen << ": " << error;
    position.hash = ComputePositionHash(position);
    return position;
}
