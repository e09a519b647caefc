/*
 * Plays short games on a test engine and checks the result code of each move, the log lines,
 * take-back and the end-of-game texts. The fixture's Play turns text into a move and plays it on
 * the record, and its SetUpPosition starts a new game from a FEN text. Playing a move stores the
 * position before it under its ply and adds an entry to the Repetitions table; TakeBackMove undoes
 * both. That table is shared by the tests of the process, so the fixture clears it after each of
 * its tests.
 */
#include "rules/game_record.h"
#include "frontend/engine_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/engine.h"
#include "frontend/output.h"
#include "frontend/startup.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/notation.h"
#include "rules/repetition_table.h"
#include "support/engine_fixture.h"

namespace {

// Compares the derived fields as well as the board, so a take-back that restored the squares but
// not the lists or the hash would show. A negative square marks an emptied list slot, which has no
// list_index entry to check. An ASSERT leaves this helper, not the test that called it.
void ExpectSamePosition(const Position& actual, const Position& expected) {
    for (int square = 0; square < 128; ++square) {
        ASSERT_EQ(actual.board[square], expected.board[square]) << "square " << square;
    }
    for (int colour = 0; colour < 2; ++colour) {
        ASSERT_EQ(actual.piece_count[colour], expected.piece_count[colour]);
        for (int slot = 0; slot < expected.piece_count[colour]; ++slot) {
            const int square = expected.piece_squares[colour][slot];
            ASSERT_EQ(actual.piece_squares[colour][slot], square) << colour << "/" << slot;
            if (square >= 0) {
                EXPECT_EQ(actual.list_index[square], slot);
            }
        }
        EXPECT_EQ(actual.material[colour], expected.material[colour]);
        EXPECT_EQ(actual.non_pawn_count[colour], expected.non_pawn_count[colour]);
        EXPECT_EQ(actual.castling[colour], expected.castling[colour]);
        EXPECT_EQ(actual.king_square[colour], expected.king_square[colour]);
    }
    EXPECT_EQ(actual.hash, expected.hash);
    EXPECT_EQ(actual.ep_square, expected.ep_square);
    EXPECT_EQ(actual.side_to_move, expected.side_to_move);
    EXPECT_EQ(actual.in_check, expected.in_check);
    EXPECT_EQ(actual.last_move_real, expected.last_move_real);
    EXPECT_EQ(actual.ply, expected.ply);
    EXPECT_EQ(actual.halfmove_clock, expected.halfmove_clock);
}

class GameRecordTest : public ::testing::Test {
protected:
    void SetUp() override { engine = MakeTestEngine(); }
    // Repetitions does not belong to the engine, so its entries would otherwise carry over into
    // the next test's counts.
    void TearDown() override { ClearRepetitions(); }

    GameState& Game() { return engine->game; }

    // Reads the move as the command loop does (coordinates, then SAN) and plays it;
    // -1 when the text is neither.
    int Play(const char* text) {
        Move move = NoMove;
        // Coordinates come first: "e2e4" is taken here, while "e5" falls through to SAN. A
        // coordinate move is a mere candidate that can still come back as RESULT_ILLEGAL; SAN is
        // resolved against the position and has to return 2 to be played.
        if (ParseCoordinateMove(text, Game().record.position.side_to_move, &move)) {
            return PlayCandidateMove(Game().record, &move);
        }
        if (ParseSanMove(text, Game().record.position, &move) == 2) return PlayMoveInGame(Game().record, move);
        return -1;
    }

    // A failed ASSERT ends just this helper, and the test goes on with the earlier game.
    void SetUpPosition(const char* fen) {
        Position position{};
        ASSERT_EQ(ReadFen(fen, position, nullptr), 1) << fen;
        ASSERT_EQ(SetGamePosition(Game(), position), 1) << fen;
    }

    std::unique_ptr<EngineContext> engine;
};

TEST_F(GameRecordTest, LogsEachPlayedMoveInSanAndTheNewPositionAsFen) {
    // The log is shared, so the search starts where it ended before this test's moves.
    const std::size_t log_start = LogFileSize();
    EXPECT_EQ(Play("e2e4"), RESULT_CONTINUE);
    EXPECT_EQ(Play("e5"), RESULT_CONTINUE);
    const std::string log = LogTextFrom(log_start);
    EXPECT_NE(log.find(" : Played move: 1. e4\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : New Position: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" : Played move: 1... e5\n"), std::string::npos) << log;
    EXPECT_EQ(Game().record.position.ply, 3);
}

TEST_F(GameRecordTest, TakeBackRestoresEachEarlierPositionExactly) {
    // Captures leave holes that the played move's list rebuild removes; the stored
    // copies must come back with their own lists.
    const char* moves[] = {"e4", "d5", "exd5", "Qxd5", "Nc3", "Qe5+", "Be2", "Qxe2+"};
    // before[i] is the position in front of move i, so undoing from i = 7 down must give
    // before[7], then before[6] and so on. Each half move adds one repetition entry and each
    // take-back removes one, hence 8 and then i.
    std::vector<Position> before;
    for (const char* move : moves) {
        before.push_back(Game().record.position);
        ASSERT_EQ(Play(move), RESULT_CONTINUE) << move;
    }
    EXPECT_EQ(Repetitions.active_count, 8);
    for (int i = 7; i >= 0; --i) {
        ASSERT_EQ(TakeBackMove(Game().record), 1) << i;
        ExpectSamePosition(Game().record.position, before[std::size_t(i)]);
        EXPECT_EQ(Repetitions.active_count, i);
    }
    EXPECT_EQ(TakeBackMove(Game().record), 0) << "nothing before the initial position";
    ExpectSamePosition(Game().record.position, before[0]);

    // A take-back followed by another move overwrites the entry of that ply.
    ASSERT_EQ(Play("d4"), RESULT_CONTINUE);
    ASSERT_EQ(Play("Nf6"), RESULT_CONTINUE);
    ASSERT_EQ(TakeBackMove(Game().record), 1);
    ASSERT_EQ(TakeBackMove(Game().record), 1);
    ExpectSamePosition(Game().record.position, before[0]);
}

TEST_F(GameRecordTest, IllegalCandidateChangesNothing) {
    const Position start = Game().record.position;
    Move castle = ComposeMove(SQ_E1, SQ_G1);
    EXPECT_EQ(PlayCandidateMove(Game().record, &castle), RESULT_ILLEGAL);
    // These squares count 8 to a rank, unlike the board's 16: e2 is 1 * 8 + 4 = 12 and e6 is 5 * 8
    // + 4 = 44. On the first rank both countings agree, so SQ_E1 and SQ_G1 fit above.
    Move e2e6 = ComposeMove(12, 44);
    EXPECT_EQ(PlayCandidateMove(Game().record, &e2e6), RESULT_ILLEGAL);   // e2 to e6
    ExpectSamePosition(Game().record.position, start);
    EXPECT_EQ(Repetitions.active_count, 0);
}

TEST_F(GameRecordTest, KnightShuffleDrawsOnTheFourthRecordingOfAPosition) {
    // The initial position is never recorded, so the position after 1. Nf3 is the first
    // to be recorded a fourth time, with White's seventh move.
    const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    // The position after Nf3 arises at half moves 1, 5, 9 and 13. These twelve also return to the
    // initial position three times, which makes three recordings and no draw yet. Ply 1 plus 13
    // half moves gives 14.
    for (int half_move = 0; half_move < 12; ++half_move) {
        ASSERT_EQ(Play(cycle[half_move % 4]), RESULT_CONTINUE) << "half move " << half_move + 1;
    }
    EXPECT_EQ(Play("Nf3"), RESULT_REPETITION);
    EXPECT_EQ(Game().record.position.ply, 14);
}

// Mate is judged first, then the fifty-move rule, then stalemate. The clock counts half moves and
// the draw comes at 100: from 99 the quiet Ra2 reaches it, from 98 it gets to 99 and play goes on.
TEST_F(GameRecordTest, JudgesTheGameEndInOrder) {
    const struct {
        const char* fen;
        const char* move;
        int         result;
    } cases[] = {
        {"7k/8/6K1/8/8/8/8/R7 w - - 0 80", "Ra8", RESULT_WHITE_MATES},
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", "Ra8", RESULT_WHITE_MATES},   // a mate stands on the 50th move
        {"7k/8/6K1/8/8/8/8/R7 w - - 99 80", "Ra2", RESULT_FIFTY_MOVES},
        {"7k/8/6K1/8/8/8/8/R7 w - - 98 80", "Ra2", RESULT_CONTINUE},
        {"7k/8/6K1/8/8/8/r7/R7 w - - 99 80", "Rxa2", RESULT_CONTINUE},   // a capture resets the clock
        {"k7/2K5/8/1Q6/8/8/8/8 w - - 0 1", "Qb6", RESULT_STALEMATE},
        {"k7/2K5/8/1Q6/8/8/8/8 w - - 99 1", "Qb6", RESULT_FIFTY_MOVES},   // a stalemate does not
        {"8/8/8/1q6/8/8/2k5/K7 b - - 0 1", "Qb2#", RESULT_BLACK_MATES},
        {"8/8/8/1q6/8/8/2k5/K7 b - - 0 1", "Qb3", RESULT_STALEMATE},
    };
    for (const auto& c : cases) {
        SetUpPosition(c.fen);
        EXPECT_EQ(Play(c.move), c.result) << c.fen << " / " << c.move;
    }
}

TEST_F(GameRecordTest, FoolsMateIsAnnouncedAsBlackMates) {
    const char* moves[] = {"f3", "e5", "g4"};
    for (const char* move : moves) ASSERT_EQ(Play(move), RESULT_CONTINUE) << move;
    const int result = Play("Qh4#");
    EXPECT_EQ(result, RESULT_BLACK_MATES);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AnnounceResult(result), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0-1 {Black mates}\n");
}

// The return value is 1 for a game that goes on or has ended and 0 for the other codes, including
// the bare 2 and -1. Ended games alone print a line.
TEST(AnnounceResultTest, PrintsTheGameEndTexts) {
    const struct {
        int         result;
        int         returned;
        const char* text;
    } cases[] = {
        {RESULT_ILLEGAL, 0, ""},
        {RESULT_CONTINUE, 1, ""},
        {2, 0, ""},
        {RESULT_WHITE_MATES, 1, "1-0 {White mates}\n"},
        {RESULT_BLACK_MATES, 1, "0-1 {Black mates}\n"},
        {RESULT_STALEMATE, 1, "1/2-1/2 {Stalemate}\n"},
        {RESULT_FIFTY_MOVES, 1, "1/2-1/2 {50 moves draw rule}\n"},
        {RESULT_NO_MATERIAL, 1, "1/2-1/2 {Draw due to insufficient material}\n"},
        {RESULT_REPETITION, 1, "1/2-1/2 {Draw by repetition}\n"},
        {RESULT_STOPPED, 0, ""},
        {RESULT_PONDER_ABANDONED, 0, ""},
        {RESULT_PONDER_REPLY, 0, ""},
        {-1, 0, ""},
    };
    // Without this call that line could land in the first capture, where an empty text is
    // expected.
    LogMessage(LOG_INFO, nullptr);   // opening the log prints a line of its own
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        const int returned = AnnounceResult(c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << c.result;
        EXPECT_EQ(returned, c.returned) << c.result;
    }
}

TEST_F(GameRecordTest, SetPositionStartsANewGameAndKeepsAnalyzing) {
    ASSERT_EQ(Play("e4"), RESULT_CONTINUE);
    Game().analyzing = 1;
    Game().max_depth = 5;
    SetUpPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 3 10");
    // The limits already given (depth, clock, thinking output) stay with the new game.
    EXPECT_EQ(Game().analyzing, 1);
    EXPECT_EQ(Game().max_depth, 5);
    EXPECT_EQ(Game().engine, engine.get());
    EXPECT_EQ(Repetitions.active_count, 0);
    EXPECT_EQ(Game().record.position.ply, 20);
    EXPECT_EQ(Game().record.position.halfmove_clock, 3);
    EXPECT_EQ(Game().record.position.hash, ComputePositionHash(Game().record.position));
    EXPECT_EQ(WriteFen(Game().record.position), "4k3/8/8/8/8/8/4P3/4K3 b - - 3 10");

    // A position that fails validation leaves the game as it was.
    Position rejected = Game().record.position;
    rejected.board[SQ_A1] = WHITE_KING;
    Game().max_depth      = 7;
    EXPECT_EQ(SetGamePosition(Game(), rejected), 0);
    EXPECT_EQ(Game().max_depth, 7);
    EXPECT_EQ(WriteFen(Game().record.position), "4k3/8/8/8/8/8/4P3/4K3 b - - 3 10");
}

// The set-up position has ply 19, so a ply above 1 does not mean that earlier entries exist; the
// take-back has to stop where this game began.
TEST_F(GameRecordTest, TakeBackStopsAtASetUpPosition) {
    SetUpPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 10");
    const Position set_up = Game().record.position;
    EXPECT_EQ(TakeBackMove(Game().record), 0) << "the record holds nothing before the set-up position";
    ExpectSamePosition(Game().record.position, set_up);

    ASSERT_EQ(Play("e4"), RESULT_CONTINUE);
    ASSERT_EQ(Play("Kd7"), RESULT_CONTINUE);
    EXPECT_EQ(TakeBackMove(Game().record), 1);
    EXPECT_EQ(TakeBackMove(Game().record), 1);
    ExpectSamePosition(Game().record.position, set_up);
    EXPECT_EQ(TakeBackMove(Game().record), 0);
    ExpectSamePosition(Game().record.position, set_up);
    EXPECT_EQ(Repetitions.active_count, 0);
}

TEST_F(GameRecordTest, PliesBeyondTheRecordArePlayedButNotTakenBack) {
    // Move 2500 with White to move is ply 4999: the last two plies the record can hold.
    SetUpPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 2500");
    // Each move stores the position it starts from, so Ra2 stores ply 4999 and Kd7 ply 5000, while
    // Ra1 starts at 5001, one too many. At 5002 the take-back then changes nothing, though all
    // three moves have their repetition entries.
    ASSERT_EQ(Game().record.position.ply, 4999);
    const Position set_up = Game().record.position;
    ASSERT_EQ(Play("Ra2"), RESULT_CONTINUE);
    const Position at_5000 = Game().record.position;
    ASSERT_EQ(Play("Kd7"), RESULT_CONTINUE);
    ASSERT_EQ(Game().record.position.ply, 5001);
    ASSERT_EQ(Play("Ra1"), RESULT_CONTINUE);   // ply 5001 is not stored
    EXPECT_EQ(Game().record.position.ply, 5002);
    const Position at_5002 = Game().record.position;
    EXPECT_EQ(TakeBackMove(Game().record), 0);
    ExpectSamePosition(Game().record.position, at_5002);
    EXPECT_EQ(Repetitions.active_count, 3);

    SetUpPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 2500");
    ASSERT_EQ(Play("Ra2"), RESULT_CONTINUE);
    ASSERT_EQ(Play("Kd7"), RESULT_CONTINUE);
    // Stopping at ply 5001 keeps both stored plies within reach: first 5000, then 4999.
    EXPECT_EQ(TakeBackMove(Game().record), 1);
    ExpectSamePosition(Game().record.position, at_5000);
    EXPECT_EQ(TakeBackMove(Game().record), 1);
    ExpectSamePosition(Game().record.position, set_up);

    // The largest move number a FEN text carries.
    SetUpPosition("4k3/8/8/8/8/8/8/R3K3 b - - 0 9999");
    // Move 9999 with Black to move is ply 2 * 9999, far past the record, yet moves can still be
    // played.
    ASSERT_EQ(Game().record.position.ply, 19998);
    EXPECT_EQ(Play("Kd7"), RESULT_CONTINUE);
    EXPECT_EQ(Play("Ra2"), RESULT_CONTINUE);
    EXPECT_EQ(Game().record.position.ply, 20000);
    EXPECT_EQ(TakeBackMove(Game().record), 0);
    EXPECT_EQ(Game().record.position.ply, 20000);
}

}   // namespace
