// An engine object ready for searching in unit tests: a transposition table of its own,
// an empty repetition table, no deadline and no thinking output.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/engine.h"
#include "rules/position.h"

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    GameState&    Game() { return engine_->game; }
    SearchWorker& Worker() { return engine_->game.worker; }
    // The worker's table counts join the table's, as at the end of a search, and the
    // table is cleared.
    void ClearTable();
    // The main worker prepared on the position of `fen` (search status 0, the game's
    // repetitions copied in); returns the search position, on which the search units work.
    Position& PrepareRoot(const char* fen);
    // A new game from `fen`, searched to `max_depth` plies without a deadline.
    void StartGame(const char* fen, int max_depth);

    std::unique_ptr<EngineContext> engine_;

  private:
    std::uint32_t saved_entry_count_ = 0;
};

// The fields of two positions that differ, as text; empty when they are equal.
std::string PositionDifferences(const Position& before, const Position& after);
