/*
 * Builds up and takes down the engine and the shared transposition table around each search test,
 * and helps tests to empty the table, load a root position, start a game and compare positions.
 * The table is global, so SetUp notes its size before replacing it and TearDown brings that size
 * back.
 */
#include "support/search_fixture.h"

#include <cstring>

#include "frontend/startup.h"
#include "frontend/time_control.h"
#include "search/hash_table.h"
#include "rules/repetition_table.h"
#include "frontend/engine_search.h"
#include "support/engine_fixture.h"
#include "support/test_positions.h"

namespace {

// Small enough to clear quickly, large enough that the searches here rarely collide.
constexpr std::uint32_t TestTableEntries = 131'071;

} // namespace

void SearchTest::SetUp() {
    // Must be read before the next line replaces the table. The new table in turn has to exist
    // before the engine is made, because making it clears the table.
    saved_entry_count_ = TranspositionTable.entry_count;
    ASSERT_EQ(CreateHashTable(TestTableEntries), 1);
    engine_                  = MakeTestEngine(); // clears the repetitions and the table
    Game().post_thinking     = 0;
    Game().time_control.kind = TIME_DEPTH_ONLY;
}

void SearchTest::TearDown() {
    // A command that no poll took would outlive the engine object.
    Command* command = nullptr;
    // Fetched commands belong to the caller, so each one is deleted here.
    while (FetchCommand(*engine_, &command))
        delete command;
    ClearRepetitions();
    // A count of 0 means there was no table before the test. Otherwise only the size is restored,
    // not the entries.
    if (saved_entry_count_ == 0)
        FreeHashTable();
    else
        CreateHashTable(saved_entry_count_);
}

// Resets the worker's statistics together with the entries, so that later counts start from zero.
void SearchTest::ClearTable() {
    EndTableUse(Worker().table);
    Worker().table.statistics = HashStatistics{};
    ClearHashTable();
}

// Returns the game's own search position, not a copy, so moves made on it change the game's state,
// and the next call with another position overwrites it.
Position& SearchTest::PrepareRoot(const char* fen) {
    PrepareGameSearch(Game(), LoadTestPosition(fen));
    Worker().search_status = 0;
    return Game().worker.search_position;
}

// A failed assertion leaves only this function; the calling test goes on unless it checks for a
// fatal failure. The depth limit is set after the position has been accepted.
void SearchTest::StartGame(const char* fen, int max_depth) {
    ASSERT_EQ(SetGamePosition(Game(), LoadTestPosition(fen)), 1) << fen;
    Game().max_depth         = max_depth;
    Game().time_control.kind = TIME_DEPTH_ONLY;
}

// Returns the names of the differing fields, each followed by a blank, such as "hash ep_square ",
// or an empty string when none differ. Fields are compared byte by byte, which treats arrays and
// single values alike.
std::string PositionDifferences(const Position& before, const Position& after) {
    std::string differences;
    auto        compare = [&](const auto& was, const auto& now, const char* field) {
        if (std::memcmp(&was, &now, sizeof was) != 0) differences += std::string(field) + " ";
    };
    compare(before.board, after.board, "board");
    compare(before.piece_count, after.piece_count, "piece_count");
    compare(before.piece_squares, after.piece_squares, "piece_squares");
    compare(before.material, after.material, "material");
    compare(before.non_pawn_count, after.non_pawn_count, "non_pawn_count");
    compare(before.hash, after.hash, "hash");
    compare(before.castling, after.castling, "castling");
    compare(before.ep_square, after.ep_square, "ep_square");
    compare(before.side_to_move, after.side_to_move, "side_to_move");
    compare(before.in_check, after.in_check, "in_check");
    compare(before.last_move_real, after.last_move_real, "last_move_real");
    compare(before.king_square, after.king_square, "king_square");
    compare(before.ply, after.ply, "ply");
    compare(before.halfmove_clock, after.halfmove_clock, "halfmove_clock");
    // list_index means something only on occupied squares.
    for (int square = 0; square < 128; ++square)
        if (before.board[square] != 0 && before.list_index[square] != after.list_index[square]) {
            // Named once, however many squares differ.
            differences += "list_index ";
            break;
        }
    return differences;
}
