/*
 * Checks the path from FEN text to a playable position and back: parsing with its error texts,
 * removal of castling and en passant claims the board cannot support, derived counts and hash,
 * writing and printing. Several tests run a table of texts through ReadFen and compare the result
 * code, the error text and the Position fields. Each test calls PrepareEngineTables first and
 * works on its own Position objects, so none depends on another having run. The log file of the
 * process is shared, so warnings are searched for or counted in it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "frontend/platform.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "support/test_positions.h"

namespace {

constexpr char StartPlacement[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// The text passed in has to begin with a blank: ReadFen takes one character after the last row
// whatever it is, so a side letter placed there would be swallowed.
std::string WithPlacement(const char* rest) { return std::string(StartPlacement) + rest; }

// The process's log so far; warnings go only there.
std::string LogText() {
    // The process id keeps the logs of programs running side by side apart. A log that cannot be
    // opened reads as an empty string, so counts taken from it are 0.
    std::ifstream      log("tolvar-" + std::to_string(ProcessId()) + ".log");
    std::ostringstream text;
    text << log.rdbuf();
    return text.str();
}

// Resumes one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int CountOccurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

struct RejectedFen {
    std::string fen;
    const char* error;
};

// Rows count from 7 at the top rank down to 0, columns and FEN positions from 0. In
// "rnbqkbnr/ppppxppp" eight pieces, the slash and four pawns come first, which puts x at 8 + 1 + 4
// = 13.
TEST(ReadFen, RejectsMalformedTextsAndImpossiblePositionsWithTheirReason) {
    PrepareEngineTables();
    // The material limits follow from promotion: P + Q may reach 9, and 10 for the pieces that
    // start as pairs, with 15 men besides the king. The row with 16 men keeps within each sum, P +
    // N = 9, P + B = 9, P + R = 8 and P + Q = 8, and fails on the total.
    const RejectedFen cases[] = {
        {"8/8/8/8/8/8/8/8", "Unexpected end of FEN for Row 0, Column 8."},
        {"rnbqkbnr/ppppppp", "Unexpected end of FEN for Row 6, Column 7."},
        {"", "Unexpected end of FEN for Row 7, Column 0."},
        {"4k3/8/8/8/8/8/8/4K3", "Unexpected end of FEN for Row 0, Column 8."},
        {"rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "Unexpected character x at FEN position 13."},
        {"rnbqkbnr/pppp0ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "Unexpected character 0 at FEN position 13."},
        {"rnbqkbnr/pppp9/8/8/8/8/PPPPPPPP/RNBQKBNR w", "Unexpected character 9 at FEN position 13."},
        {"rnbqkbnr-pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "Unexpected character - at row separator for row 7"},
        {"4k3/8/8/8/8/8/8 4K3 w", "Unexpected character   at row separator for row 1"},
        {"4k3/8/8/8/8/8/8/4K3 ", "Unexpected end of FEN when looking for side to move."},
        {"4k3/8/8/8/8/8/8/4K3 //  ", "Unexpected end of FEN when looking for side to move."},
        {"4k3/8/8/8/8/8/8/4K3 x", "Unexpected character x for side to move."},
        {"4k3/8/8/8/8/8/8/4K3 W", "Unexpected character W for side to move."},
        {"4k3/8/8/8/8/8/8/4K3 wb KQkq - 0 1", "Unexpected character b after side to move."},
        {WithPlacement(" w KX - 0 1"), "Unexpected character X in castling status."},
        {WithPlacement(" w KQkq e9 0 1"), "Unexpected en-passant availability."},
        {WithPlacement(" w KQkq 3e 0 1"), "Unexpected en-passant availability."},
        {WithPlacement(" w KQkq e 0 1"), "Unexpected en-passant availability."},
        {WithPlacement(" w KQkq i6 0 1"), "Unexpected en-passant availability."},
        // The pawn on a8 is met before the missing kings are counted.
        {"P7/8/8/8/8/8/8/8 w", "Invalid square for a pawn"},
        {"4k3/8/8/8/8/8/8/4K2p b", "Invalid square for a pawn"},
        {"4k3/8/8/8/8/8/8/3KK3 w", "Wrong King count"},
        {"8/8/8/8/8/8/8/4K3 w", "Wrong King count"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w", "Too many pawns"},
        {"4k3/pppppppp/p7/8/8/8/8/4K3 w", "Too many pawns"},
        {"QQQQQQQQ/QQ6/8/8/8/8/8/k1K5 b", "Invalid material"},                 // P + Q = 10
        {"4k3/8/8/8/8/RRR5/PPPPPPPP/4K3 w", "Invalid material"},               // P + R = 11
        {"4k3/8/8/8/8/NNN5/PPPPPPPP/4K3 w", "Invalid material"},               // P + N = 11
        {"4k3/8/8/8/8/bbb5/pppppppp/4K3 w", "Invalid material"},               // Black P + B = 11
        {"4k3/8/8/8/NNNBBB2/RRQQ4/PPPPPP2/4K3 w", "Invalid material"},         // 16 men besides the king
        {"4k3/8/8/8/8/8/8/4R1K1 w", "The side which just moved is in check."},
        {"4k3/8/8/8/8/8/3p4/4K3 b", "The side which just moved is in check."},
    };
    for (const RejectedFen& c : cases) {
        Position    position{};
        std::string error;
        EXPECT_EQ(ReadFen(c.fen.c_str(), position, &error), 0) << c.fen;
        EXPECT_EQ(error, c.error) << c.fen;
        // Without a holder the failure is still reported by the result alone.
        EXPECT_EQ(ReadFen(c.fen.c_str(), position, nullptr), 0) << c.fen;
    }
}

struct AcceptedFen {
    std::string fen;
    int         side_to_move;
    // The king's side counts 1 and the queen's side 2, so 3 means both.
    int         white_castling;
    int         black_castling;
    // 0 means none; that index is a1, which cannot be an en passant square. Squares count 16 to a
    // rank, so e3 is 2 * 16 + 4 = 36.
    int         ep_square;
    int         halfmove_clock;
    // Counts half moves from 1: move n is ply 2n - 1 with White to move and 2n with Black, so 40
    // gives 79 and Black's 7 gives 14.
    int         ply;
};

// A castling field that is too long ends the reading and the rest keeps its defaults: "KQkqK - 0
// 9" leaves the rights at 0 and the ply at 1, not 17. A clock is read more leniently: "3x" counts
// as 3 and "x" as 0, and the move number behind it still applies, so "x 2" gives ply 3.
TEST(ReadFen, OptionalFieldsFallBackToDefaultsFromTheFirstMalformedOne) {
    PrepareEngineTables();
    // The order of the castling letters matters. K stores 1 outright, Q after a lone K makes 3,
    // but Q after both rights stores 2. So "QK" goes 2, 1 and "KQQ" goes 1, 3, 2.
    const AcceptedFen cases[] = {
        {InitialFen, WHITE, 3, 3, 0, 0, 1},
        {WithPlacement(" w"), WHITE, 0, 0, 0, 0, 1},
        {WithPlacement(" b"), BLACK, 0, 0, 0, 0, 1},
        {WithPlacement(" w KQkq -"), WHITE, 3, 3, 0, 0, 1},
        {WithPlacement(" w KQkq - 5"), WHITE, 3, 3, 0, 0, 1},        // clock needs a blank after it
        {WithPlacement(" w KQkq - 12 40"), WHITE, 3, 3, 0, 12, 79},
        {WithPlacement(" b KQkq - 0 7"), BLACK, 3, 3, 0, 0, 14},
        {WithPlacement(" w KQkq - 0 7"), WHITE, 3, 3, 0, 0, 13},
        {WithPlacement(" b KQkq - 0 0"), BLACK, 3, 3, 0, 0, 1},
        {WithPlacement(" b KQkq - 3 9999"), BLACK, 3, 3, 0, 3, 19998},
        {WithPlacement(" w KQkq - 7 12345"), WHITE, 3, 3, 0, 7, 1},  // move number too long
        {WithPlacement(" w KQkq - 12345 3"), WHITE, 3, 3, 0, 0, 1},  // clock too long
        {WithPlacement(" w KQkq - 3x 2y"), WHITE, 3, 3, 0, 3, 3},    // leading digits count
        {WithPlacement(" w KQkq - x 2"), WHITE, 3, 3, 0, 0, 3},
        {WithPlacement(" w KQkqK - 0 9"), WHITE, 0, 0, 0, 0, 1},     // castling field too long
        {WithPlacement(" w  KQkq - 0 9"), WHITE, 0, 0, 0, 0, 1},     // two blanks: empty field
        {WithPlacement(" w QKkq - 0 1"), WHITE, 1, 3, 0, 0, 1},      // K overwrites an earlier Q
        {WithPlacement(" w Qk - 0 1"), WHITE, 2, 1, 0, 0, 1},
        {WithPlacement(" w KQQk - 0 1"), WHITE, 2, 1, 0, 0, 1},      // Q after both rights
        {WithPlacement(" w - - 0 1"), WHITE, 0, 0, 0, 0, 1},
        {WithPlacement(" w KQkq --- 0 1"), WHITE, 3, 3, 0, 0, 1},    // en passant field too long
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", BLACK, 3, 3, 36, 0, 2},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", WHITE, 3, 3, 83, 0, 5},
        // Placement quirks: the character after the last row is taken whatever it is, and
        // slashes before the side letter are skipped.
        {"4k3/8/8/8/8/8/8/4K3_w", WHITE, 0, 0, 0, 0, 1},
        {"4k3/8/8/8/8/8/8/4K3 // b", BLACK, 0, 0, 0, 0, 1},
        {"4k4/8/8/8/8/8/8/4K3 w", WHITE, 0, 0, 0, 0, 1},             // a digit may overshoot the row
    };
    for (const AcceptedFen& c : cases) {
        Position    position{};
        std::string error = "untouched";
        ASSERT_EQ(ReadFen(c.fen.c_str(), position, &error), 1) << c.fen << ": " << error;
        EXPECT_EQ(error, "untouched") << c.fen;
        EXPECT_EQ(position.side_to_move, c.side_to_move) << c.fen;
        EXPECT_EQ(position.castling[WHITE], c.white_castling) << c.fen;
        EXPECT_EQ(position.castling[BLACK], c.black_castling) << c.fen;
        EXPECT_EQ(position.ep_square, c.ep_square) << c.fen;
        EXPECT_EQ(position.halfmove_clock, c.halfmove_clock) << c.fen;
        EXPECT_EQ(position.ply, c.ply) << c.fen;
        // Reading leaves the hash at 0. A position meant for play gets it from SetUpPosition,
        // InstallPosition or SetStartPosition, as later tests check.
        EXPECT_EQ(position.hash, 0u) << c.fen;
        EXPECT_EQ(position.last_move_real, 0) << c.fen;
    }
}

TEST(ReadFen, CompletesThePositionForPlay) {
    PrepareEngineTables();
    Position position{};
    ASSERT_EQ(ReadFen(InitialFen, position, nullptr), 1);
    EXPECT_EQ(position.king_square[WHITE], SQ_E1);
    EXPECT_EQ(position.king_square[BLACK], SQ_E8);
    // The king is included here but not in non_pawn_count, which is why nine queens and a king
    // give 9 there.
    EXPECT_EQ(position.piece_count[WHITE], 16);
    EXPECT_EQ(position.piece_count[BLACK], 16);
    EXPECT_EQ(position.material[WHITE], 4075);
    EXPECT_EQ(position.material[BLACK], 4075);
    EXPECT_EQ(position.in_check, 0);
    EXPECT_EQ(position.board[SQ_E1], WHITE_KING);
    EXPECT_EQ(position.board[SQ_D8], BLACK_QUEEN);
    EXPECT_EQ(position.board[MakeSquare(4, 6)], BLACK_PAWN);

    // The side to move may stand in check; it is only the side that just moved that may not.
    ASSERT_EQ(ReadFen("4k3/8/8/8/8/8/8/4r1K1 w", position, nullptr), 1);
    EXPECT_EQ(position.in_check, 1);
    // Nine queens are what eight promotions can reach.
    ASSERT_EQ(ReadFen("QQQQQQQQ/Q7/8/8/8/8/8/k1K5 b", position, nullptr), 1);
    EXPECT_EQ(position.in_check, 1);
    EXPECT_EQ(position.non_pawn_count[WHITE], 9);
}

TEST(ReadFen, DigitsAndShortRowsFillTheRightSquares) {
    PrepareEngineTables();
    Position position{};
    ASSERT_EQ(ReadFen("4k3/4p3/8/8/8/8/8/4K3 w", position, nullptr), 1);
    for (int file = 0; file < 8; ++file)
        EXPECT_EQ(position.board[MakeSquare(file, 6)], file == 4 ? int(BLACK_PAWN) : int(EMPTY)) << file;

    // Two rows stop short. An early slash leaves the rest of its row empty, and the first one is
    // logged: "4k3/ppp" fills positions 0 to 6, so that slash is at 7. The one after "pp", at 12,
    // adds no second warning.
    const std::string fen     = "4k3/ppp/8/pp/8/8/8/4K3 w";
    const std::string warning = "Unexpected '/' at position 7 in FEN: " + fen + "\n";
    // The log also holds what earlier tests of this process caused, so the rise is checked and not
    // the total.
    const int         before  = CountOccurrences(LogText(), "Unexpected '/' at position");
    ASSERT_EQ(ReadFen(fen.c_str(), position, nullptr), 1);
    const std::string log = LogText();
    EXPECT_EQ(CountOccurrences(log, "Unexpected '/' at position"), before + 1);   // once per text
    EXPECT_NE(log.find(warning), std::string::npos);
    for (int file = 0; file < 8; ++file) {
        EXPECT_EQ(position.board[MakeSquare(file, 6)], file < 3 ? int(BLACK_PAWN) : int(EMPTY)) << file;
        EXPECT_EQ(position.board[MakeSquare(file, 4)], file < 2 ? int(BLACK_PAWN) : int(EMPTY)) << file;
    }
    EXPECT_EQ(position.board[SQ_E1], WHITE_KING);
    EXPECT_EQ(position.board[SQ_E8], BLACK_KING);
}

struct SanitisedFen {
    const char* fen;
    int         white_castling;
    int         black_castling;
    int         ep_square;
};

// A dropped claim does not fail the read. A right needs the king on e1 or e8 and a rook of its own
// colour in the corner. An en passant square must be empty, lie on rank 6 for White to move or
// rank 3 for Black, and have an enemy pawn just beyond it: for d6 = 83 that is a black pawn on d5
// = 67. No pawn able to capture is needed.
TEST(ReadFen, DropsCastlingRightsAndEnPassantSquaresThePositionCannotHave) {
    PrepareEngineTables();
    const SanitisedFen cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0, 0, 0},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", 1, 2, 0},
        {"4k2r/8/8/8/8/8/8/R3K3 b KQkq - 0 1", 2, 1, 0},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", 0, 3, 0},          // White king off e1
        {"r3k2r/8/8/8/8/8/8/r3K2R w KQkq - 0 1", 1, 3, 0},          // a Black rook on a1
        {"r3k2r/8/8/8/8/8/8/R3K2N w KQ - 0 1", 2, 0, 0},            // a knight on h1
        {"r4rk1/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 0, 0},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", 3, 3, 0},   // wrong side
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e6 0 1", 3, 3, 0},   // wrong rank
        {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", 0, 0, 0},                // no pawn that passed
        {"4k3/8/8/8/4p3/8/8/4K3 b - e3 0 1", 0, 0, 0},              // the mover's own pawn
        {"4k3/8/8/8/4N3/8/8/4K3 b - e3 0 1", 0, 0, 0},              // a knight, not a pawn
        {"4k3/8/8/8/4P3/4N3/8/4K3 b - e3 0 1", 0, 0, 0},            // the square is occupied
        {"4k3/8/4n3/4p3/8/8/8/4K3 w - e6 0 1", 0, 0, 0},            // the square is occupied
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 0, 0, 83},
        {"4k3/8/8/8/6Pp/8/8/4K3 b - g3 0 1", 0, 0, 38},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", 0, 0, 81},
    };
    for (const SanitisedFen& c : cases) {
        Position position{};
        ASSERT_EQ(ReadFen(c.fen, position, nullptr), 1) << c.fen;
        EXPECT_EQ(position.castling[WHITE], c.white_castling) << c.fen;
        EXPECT_EQ(position.castling[BLACK], c.black_castling) << c.fen;
        EXPECT_EQ(position.ep_square, c.ep_square) << c.fen;
    }
    Position position{};
    ASSERT_EQ(ReadFen("r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", position, nullptr), 1);
    // The message names the letters that were dropped: with the king on d1 both white rights go,
    // while Black's stay.
    EXPECT_NE(LogText().find("Castling rights KQ do not match the position; cleared\n"),
              std::string::npos);
}

TEST(ValidatePosition, ClearsRightsOnAPositionChangedAfterReading) {
    PrepareEngineTables();
    Position position{};
    ASSERT_EQ(ReadFen(InitialFen, position, nullptr), 1);
    // Editing the board leaves counts and rights stale until ValidatePosition works them out
    // again. Without h8 Black keeps the queen's side, without a1 White keeps the king's side, and
    // one rook less takes 4075 to 3575.
    position.board[SQ_H8] = EMPTY;
    position.board[SQ_A1] = EMPTY;
    std::string error;
    ASSERT_EQ(ValidatePosition(position, &error), 1) << error;
    EXPECT_EQ(position.castling[WHITE], CASTLE_KINGSIDE);
    EXPECT_EQ(position.castling[BLACK], CASTLE_QUEENSIDE);
    EXPECT_EQ(position.piece_count[WHITE], 15);
    EXPECT_EQ(position.material[BLACK], 3575);
}

// The texts already have the form WriteFen produces; one that ReadFen repairs could not come back
// unchanged. The move number is rebuilt from the ply: 16 with Black to move gives 8, and 19997
// with White to move gives 9999.
TEST(WriteFen, ReadingAndWritingBackGivesTheSameText) {
    PrepareEngineTables();
    const char* texts[] = {
        InitialFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 3 8",
        "4k3/8/8/8/8/8/8/4K3 b - - 49 120",
        "1k6/8/8/8/8/8/8/6QK w - - 0 9999",
    };
    for (const char* text : texts) {
        Position position{};
        ASSERT_EQ(ReadFen(text, position, nullptr), 1) << text;
        EXPECT_EQ(WriteFen(position), text);
    }
}

TEST(WriteFen, CastledColoursWriteNoRights) {
    PrepareEngineTables();
    Position position{};
    ASSERT_EQ(ReadFen("r3k3/8/8/8/8/8/8/5RK1 w q - 0 1", position, nullptr), 1);
    // CASTLE_DONE must not print as a letter. The dash stands for both colours together, so
    // Black's q remains until that side has no right either.
    position.castling[WHITE] = CASTLE_DONE;
    EXPECT_EQ(WriteFen(position), "r3k3/8/8/8/8/8/8/5RK1 w q - 0 1");
    position.castling[BLACK] = CASTLE_DONE;
    EXPECT_EQ(WriteFen(position), "r3k3/8/8/8/8/8/8/5RK1 w - - 0 1");
    // A move number of 0 leaves the first move; the text then says 1.
    ASSERT_EQ(ReadFen("4k3/8/8/8/8/8/8/4K3 b - - 0 0", position, nullptr), 1);
    // The ply stayed at 1 although Black is to move, and that still belongs to move 1, so the text
    // changes on the way.
    EXPECT_EQ(WriteFen(position), "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
}

TEST(SetStartPosition, SetsUpTheInitialPositionWithItsHash) {
    PrepareEngineTables();
    Position position{};
    position.board[SQ_E8] = WHITE_QUEEN;   // leftovers must not survive
    position.ep_square    = 40;
    SetStartPosition(position);
    EXPECT_EQ(WriteFen(position), InitialFen);
    EXPECT_EQ(position.hash, ComputePositionHash(position));
    // Rules out that the two hashes above agree just because both are 0, the value ReadFen leaves.
    EXPECT_NE(position.hash, 0u);
    EXPECT_EQ(position.piece_count[WHITE], 16);
    EXPECT_EQ(position.king_square[BLACK], SQ_E8);
}

TEST(InstallPosition, ReadiesAPositionFromTextOrPlacedByHand) {
    PrepareEngineTables();
    Position    position{};
    std::string error;
    const char  fen[] = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2";
    ASSERT_EQ(SetUpPosition(fen, position, &error), 1) << error;
    EXPECT_EQ(WriteFen(position), fen);
    EXPECT_EQ(position.hash, ComputePositionHash(position));
    EXPECT_EQ(position.piece_count[WHITE], 2);
    std::string read_error;
    EXPECT_EQ(SetUpPosition("8/8/8/8 w - - 0 1", position, &error), 0);
    EXPECT_EQ(ReadFen("8/8/8/8 w - - 0 1", position, &read_error), 0);
    EXPECT_EQ(error, read_error);

    // A queen put next to the black king by hand: lists, check and hash follow the board.
    ASSERT_EQ(ReadFen("4k3/8/8/8/8/8/8/4K3 b - - 0 1", position, nullptr), 1);
    // One rank is 16, so this is e7. The piece lists know nothing of the queen until
    // InstallPosition rebuilds them from the board.
    position.board[SQ_E8 - 16] = WHITE_QUEEN;
    ASSERT_EQ(InstallPosition(position, &error), 1) << error;
    EXPECT_EQ(position.in_check, 1);
    EXPECT_EQ(position.non_pawn_count[WHITE], 1);
    EXPECT_EQ(position.hash, ComputePositionHash(position));
    // With white to move, the side that just moved stands in check.
    position.side_to_move = WHITE;
    EXPECT_EQ(InstallPosition(position, &error), 0);
    EXPECT_EQ(error, "The side which just moved is in check.");
}

TEST(ShowBoard, PrintsTheBoardFenAndMoveNumber) {
    PrepareEngineTables();
    Position position{};
    SetStartPosition(position);
    testing::internal::CaptureStdout();
    ShowBoard(position);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n  ABCDEFGH\n |--------|\n"
              "8|rnbqkbnr|8\n7|pppppppp|7\n6|--------|6\n5|--------|5\n"
              "4|--------|4\n3|--------|3\n2|PPPPPPPP|2\n1|RNBQKBNR|1\n"
              " |--------|\n  ABCDEFGH\n\n"
              "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n\nMove Number: 1\n\n");

    ASSERT_EQ(ReadFen("4k3/8/8/8/8/8/8/4K3 b - - 0 21", position, nullptr), 1);
    testing::internal::CaptureStdout();
    ShowBoard(position);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("8|----k---|8\n"), std::string::npos);
    // The printed number is the move, not the ply, which is 42 here.
    EXPECT_NE(shown.find("\n\nMove Number: 21\n\n"), std::string::npos);
}

}   // namespace
