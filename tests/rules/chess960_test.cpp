/*
 * Checks castling by Chess960 rules, where king and rooks may start on other files than in the
 * normal game, from reading a FEN through move generation, making and unmaking to writing text.
 * Most positions come in through Load960, which prepares the engine tables, reads the FEN in
 * Chess960 mode and fills in the hash. From there the move tests compare node totals with a
 * reference, walk the move tree with checks before and after each unmake, or list the castling
 * moves as text. The remaining tests look at castling rights in FEN, at move notation, and at PGN
 * and EPD input, with some normal-game positions to show that the two sets of rules stay apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/diagnostics.h"
#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/epd.h"
#include "rules/notation.h"
#include "rules/pgn.h"
#include "support/test_positions.h"

namespace {

// Uses EXPECT rather than ASSERT because a fatal gtest assertion can only stand in a function
// returning void. A FEN that fails to read is therefore reported with its error text, and the
// caller still gets a position and carries on.
Position Load960(const char* fen) {
    PrepareEngineTables();
    Position    position{};
    std::string error;
    // The last argument selects Chess960 reading; without it, rook file letters in the castling
    // field are an error, as a later test shows.
    EXPECT_EQ(ReadFen(fen, position, &error, true), 1) << fen << ": " << error;
    // The hash is computed here, after the read, so that later checks on it start from a full
    // computation over the finished position.
    position.hash = ComputePositionHash(position);
    return position;
}

// Counts are cumulative over plies 1 to depth, from a reference engine's per-ply counts.
// Each position is given in both castling forms: rook files, and KQkq for the outermost
// rook with a file letter for an inner one.
struct Chess960PerftCase {
    const char*   name;
    const char*   shredder;
    const char*   xfen;
    int           depth;
    // The sum over all plies, not the leaf count alone. For Start518, the normal starting
    // position, depth 4 gives 20 + 400 + 8902 + 197281 = 206603.
    std::uint64_t nodes;
};

// gtest finds this overload by argument type, so it must stay in the same namespace as the struct.
// Without it, a failure would print the parameter as raw bytes.
void PrintTo(const Chess960PerftCase& c, std::ostream* out) { *out << c.name; }

class Chess960Perft : public testing::TestWithParam<Chess960PerftCase> {};

// Both spellings describe one position, so a single expected count serves them both. A mismatch in
// only one of them points at the reading of the castling field rather than at move generation.
TEST_P(Chess960Perft, MatchesTheReferenceInBothFenForms) {
    const Chess960PerftCase& c = GetParam();
    for (const char* fen : {c.shredder, c.xfen}) {
        Position position = Load960(fen);
        Position before   = position;
        EXPECT_EQ(CountPerftNodes(position, 0, c.depth, 0, 0), c.nodes) << fen;
        // Counting makes and unmakes moves on the same object, so a byte comparison with the copy
        // catches a field that was not restored even when the total is right.
        EXPECT_EQ(std::memcmp(&position, &before, sizeof position), 0) << fen;
    }
}

// In each row the rook-file form comes first, then the KQkq form, the depth and the total.
// InnerRookNamedByFile shows why a file letter is sometimes needed: White has rooks on a1 and c1
// left of the king, Q would name the outer one on a1, so the c1 right is written KC, while Black's
// outermost a8 rook is plain q. The lambda turns the name field into the test name, so names must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Reference, Chess960Perft,
    testing::Values(
        Chess960PerftCase{"Start0", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", 4, 210569},
        Chess960PerftCase{"Start100", "qbbnrnkr/pppppppp/8/8/8/8/PPPPPPPP/QBBNRNKR w HEhe - 0 1",
         "qbbnrnkr/pppppppp/8/8/8/8/PPPPPPPP/QBBNRNKR w KQkq - 0 1", 4, 210624},
        Chess960PerftCase{"Start255", "nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w FBfb - 0 1",
         "nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w KQkq - 0 1", 4, 175359},
        Chess960PerftCase{"Start381", "nrkbrnbq/pppppppp/8/8/8/8/PPPPPPPP/NRKBRNBQ w EBeb - 0 1",
         "nrkbrnbq/pppppppp/8/8/8/8/PPPPPPPP/NRKBRNBQ w KQkq - 0 1", 4, 172718},
        Chess960PerftCase{"Start518", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 206603},
        Chess960PerftCase{"Start707", "brkqnnrb/pppppppp/8/8/8/8/PPPPPPPP/BRKQNNRB w GBgb - 0 1",
         "brkqnnrb/pppppppp/8/8/8/8/PPPPPPPP/BRKQNNRB w KQkq - 0 1", 4, 208489},
        Chess960PerftCase{"Start959", "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w CAca - 0 1",
         "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", 4, 210569},
        Chess960PerftCase{"KingOnBRookOnA", "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1",
         "rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1", 4, 331317},
        Chess960PerftCase{"KingAlreadyOnG", "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
         "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w KQkq - 0 1", 4, 332468},
        Chess960PerftCase{"KingAndRookSwapOnKingSide", "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1",
         "r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w KQkq - 0 1", 4, 333628},
        Chess960PerftCase{"KingAndRookSwapOnQueenSide", "2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w HChc - 0 1",
         "2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w KQkq - 0 1", 4, 333628},
        Chess960PerftCase{"RookAlreadyOnF", "2r1kr2/pppppppp/8/8/8/8/PPPPPPPP/2R1KR2 w FCfc - 0 1",
         "2r1kr2/pppppppp/8/8/8/8/PPPPPPPP/2R1KR2 w KQkq - 0 1", 4, 330180},
        Chess960PerftCase{"RookAlreadyOnD", "3rk2r/pppppppp/8/8/8/8/PPPPPPPP/3RK2R w HDhd - 0 1",
         "3rk2r/pppppppp/8/8/8/8/PPPPPPPP/3RK2R w KQkq - 0 1", 4, 333628},
        Chess960PerftCase{"RooksOnBAndG", "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1",
         "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1", 5, 9055036},
        Chess960PerftCase{"RooksOnBAndGOpen", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1",
         "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", 4, 285474},
        Chess960PerftCase{"BlackToMoveKingOnG", "1r4kr/8/8/8/8/8/8/1RK4R b HBhb - 0 1",
         "1r4kr/8/8/8/8/8/8/1RK4R b KQkq - 0 1", 4, 231571},
        Chess960PerftCase{"RookShieldsTheKing", "4k3/8/8/8/8/8/8/qRK4R w HB - 0 1",
         "4k3/8/8/8/8/8/8/qRK4R w KQ - 0 1", 4, 111633},
        Chess960PerftCase{"KingOnBInnerRook", "rk2r3/8/8/8/8/8/8/RK2R3 w EAea - 0 1",
         "rk2r3/8/8/8/8/8/8/RK2R3 w KQkq - 0 1", 4, 221520},
        Chess960PerftCase{"InnerRookNamedByFile", "r1r1k2r/8/8/8/8/8/8/R1R1K2R w HCha - 0 1",
         "r1r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1", 4, 809029},
        Chess960PerftCase{"Middlegame", "1r1k2r1/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/1R1K2R1 w GBgb - 0 1",
         "1r1k2r1/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/1R1K2R1 w KQkq - 0 1", 4, 3407405},
        Chess960PerftCase{"BlackRookOnF", "2r1kr2/8/8/8/8/8/8/2R1KR2 b FCfc - 0 1",
         "2r1kr2/8/8/8/8/8/8/2R1KR2 b KQkq - 0 1", 4, 193705},
        Chess960PerftCase{"KingOnBRooksOnAAndC", "rkrnnqbb/8/8/8/8/8/8/RKRNNQBB w CAca - 0 1",
         "rkrnnqbb/8/8/8/8/8/8/RKRNNQBB w KQkq - 0 1", 4, 4124125},
        Chess960PerftCase{"Published1", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", 5, 8485472},
        Chess960PerftCase{"Published2", "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
         "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w KQkq - 1 9", 4, 686196},
        Chess960PerftCase{"Published3", "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9",
         "b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w KQ - 1 9", 4, 284288},
        Chess960PerftCase{"Published4", "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w hf - 0 9",
         "qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w kq - 0 9", 4, 397013},
        Chess960PerftCase{"Published5", "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w HFhf - 0 9",
         "1nbbnrkr/p1p1ppp1/3p4/1p3P1p/3Pq2P/8/PPP1P1P1/QNBBNRKR w KQkq - 0 9", 4, 1203955},
        Chess960PerftCase{"NormalSquares", "r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1",
         "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4, 328684},
        Chess960PerftCase{"TwoStartPositions", "nrbkqrnb/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAfb - 0 1",
         "nrbkqrnb/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 188536}),
    [](const testing::TestParamInfo<Chess960PerftCase>& param) { return std::string(param.param.name); });

// Every move to depth 3 keeps the derived fields and the hash right, leaves every
// remaining right with its king and rook at home, and unmakes byte for byte.
void WalkAndCheck(Position& position, int depth, const std::string& line) {
    // An ASSERT failure returns from the current level only. Outer levels carry on with a position
    // whose deeper move was never unmade and may fail in turn, so the first message is the one to
    // read.
    if (depth == 0) return;
    MoveList  list;
    const int count = GenerateLegalMoves(position, list);
    for (int i = 0; i < count; ++i) {
        const Position before = position;
        UndoRecord     undo;
        // A copy, because MakeMove takes the move by pointer. The same variable then goes to
        // UnmakeMove, so both work with the same value and the list stays as generated.
        Move           move = list.moves[i];
        // The move is put into words from the saved position, as it stood before the move. Since
        // the walk starts with the FEN as its line, a failure shows the starting position and the
        // whole path to it.
        const std::string here = line + " " + MoveText(before, move);
        ASSERT_EQ(MakeMove(position, undo, &move, 0), 1);
        ASSERT_EQ(PositionInconsistencies(position), "") << here;
        for (int colour = WHITE; colour <= BLACK; ++colour) {
            const int state = position.castling[colour];
            // Neither state holds a right, so the home squares of that side no longer bind king or
            // rook and are not compared.
            if (state == CASTLE_NONE || state == CASTLE_DONE) continue;
            ASSERT_EQ(position.board[position.castle_king_home[colour]], CodeOf(KING, colour)) << here;
            for (int wing : {CASTLE_KINGSIDE, CASTLE_QUEENSIDE}) {
                // The state is a set of bits, one wing each, so a side that has lost one right is
                // still checked for the other.
                if (!(state & wing)) continue;
                // The wing constant is a bit, not an index, hence the conversion before it selects
                // the rook's home square. A capture of an unmoved rook that left the right
                // standing would be caught here.
                ASSERT_EQ(position.board[position.castle_rook_home[colour][CastleWingIndex(wing)]],
                          CodeOf(ROOK, colour))
                    << here;
            }
        }
        // Recursing before the unmake means the comparison below also proves that everything
        // deeper was undone.
        WalkAndCheck(position, depth - 1, here);
        UnmakeMove(position, undo, move);
        ASSERT_EQ(std::memcmp(&position, &before, sizeof position), 0) << here;
    }
}

// Castling ends with king and rook on g and f, or on c and d, so these positions make start and
// end squares coincide. With king f1 and rook g1 the two swap; with king g8 and rook h8 the king
// stays put; with rook f8 the rook stays put. Clearing a square after the other piece has been
// placed there would lose a piece. In the last position White's right belongs to the outer b1 rook
// while another rook stands on d1.
TEST(Chess960Moves, MakeAndUnmakeKeepEveryFieldWhereKingAndRookOverlap) {
    for (const char* fen : {"r4kr1/8/8/8/8/8/8/R4KR1 w GAga - 0 1", "2rk3r/8/8/8/8/8/8/2RK3R w HChc - 0 1",
                            "r5kr/8/8/8/8/8/8/RK5R w HAha - 0 1", "1r2kr2/8/8/8/8/8/8/1R1RK1R1 w GBfb - 0 1"}) {
        Position position = Load960(fen);
        WalkAndCheck(position, 3, fen);
    }
}

// The castling moves of a position, in generation order, as UCI writes them.
std::string CastlingMoves(const Position& position) {
    MoveList    list;
    const int   count = GenerateLegalMoves(position, list);
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!IsCastling(list.moves[i])) continue;
        // Castling is written as the king's square followed by its rook's, such as b1g1, so four
        // characters and the terminator fit.
        char buffer[8];
        MoveToLongAlgebraic(position, list.moves[i], buffer);
        if (!text.empty()) text += ' ';
        text += buffer;
    }
    return text;
}

// In the first case the king on b1 may go to g1 while the rook goes from g1 to f1, and may also go
// to c1 while the a1 rook passes it to d1. Both moves are named by the rook's starting square,
// giving b1g1 and b1a1. The expected strings list the king side first, so they also fix the
// generation order.
TEST(Chess960Moves, CastlingNeedsAnEmptyPathAndAnUnattackedKingPath) {
    struct Case {
        const char* fen;
        const char* castling;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1g1 b1a1"},
        {"4k3/8/8/8/8/8/8/R4KR1 w GA - 0 1", "f1g1 f1a1"},        // king and rook swap
        {"4k3/8/8/8/8/8/8/1RK4R w HB - 0 1", "c1h1 c1b1"},        // the king stays on c1
        {"4k3/8/8/8/8/8/8/qRK4R w HB - 0 1", "c1h1"},             // b1 rook shields the king
        {"4k3/8/8/8/8/8/8/1RKN3R w HB - 0 1", ""},                // d1 blocks both paths
        {"4k3/8/8/8/8/8/8/RBK3R1 w GA - 0 1", "c1g1"},            // b1 bishop blocks the rook
        {"3rk3/8/8/8/8/8/8/1RK3R1 w GB - 0 1", "c1b1"},           // d1 attacked: the rook may go there
        {"4k3/8/8/8/8/8/8/1RK3Rr w GB - 0 1", "c1b1"},            // h1 rook attacks g1 once f1 frees
        {"5r1k/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1a1"},            // f1 on the king's path attacked
    };
    // An attack counts only on squares the king stands on or crosses. With a black rook on d8, the
    // king on c1 stays there for b1 castling and only the rook lands on d1, so c1b1 remains;
    // towards g1 the king would cross d1, so that move is missing.
    for (const Case& c : cases) EXPECT_EQ(CastlingMoves(Load960(c.fen)), c.castling) << c.fen;
}

// The same placement appears with FBfb and with KQkq and must come back as it was given, so the
// position has to keep the form it was read in besides the rights themselves.
TEST(Chess960Fen, CastlingFieldsReadAndWriteInTheirOwnForm) {
    struct Case {
        const char* fen;
        const char* written;
    } cases[] = {
        {"nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w FBfb - 0 1", "FBfb"},
        {"nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w KQkq - 0 1", "KQkq"},
        {"r1r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1", "KCkq"},
        {"r1r1k2r/8/8/8/8/8/8/R1R1K2R w HCha - 0 1", "HCha"},
        {"nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w Bf - 0 1", "Bf"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "KQkq"},
    };
    for (const Case& c : cases) {
        const std::string fen = WriteFen(Load960(c.fen));
        // The castling field follows the second space, after the placement and the side to move.
        // The inner find gives the first space, the outer one the second.
        EXPECT_EQ(fen.substr(fen.find(' ', fen.find(' ') + 1) + 1, std::strlen(c.written)), c.written)
            << c.fen;
    }
    // In the normal game the same field keeps its meaning: rook files are no letters of it.
    Position position{};
    std::string error;
    // No fourth argument here, so the normal rules apply and reading stops at F, the first letter
    // of the field, which the error text names.
    EXPECT_EQ(ReadFen("nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w FBfb - 0 1", position, &error), 0);
    EXPECT_EQ(error, "Unexpected character F in castling status.");
}

TEST(Chess960Fen, RightsThatCannotBeAreRefused) {
    const char* bad[] = {
        "nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w GBfb - 0 1",   // no rook on g1
        "rk5r/8/8/8/8/8/8/KR5R w HB - 0 1",                          // nothing left of the king
        "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkqQ - 0 1",                 // too long: ignored, not refused
        "4k3/8/8/8/8/8/8/R1R1K3 w CA - 0 1",                          // two rooks for one wing
        "4k3/8/8/8/8/8/4K3/R6R w HA - 0 1",                           // the king off its rank
        "4k3/8/8/8/8/8/8/R3K2R w EA - 0 1",                           // the king's own file
    };
    for (const char* fen : bad) {
        // A new position and error string for each FEN, so nothing left by an earlier row can
        // decide a later one.
        Position    position{};
        std::string error;
        const int   read = ReadFen(fen, position, &error, true);
        // The one row that must be read successfully. Its five-letter field is dropped as a whole,
        // so White ends with no right at all although the field begins with K and Q.
        if (std::strstr(fen, "KQkqQ")) {
            EXPECT_EQ(read, 1) << fen;
            EXPECT_EQ(position.castling[WHITE], CASTLE_NONE);
            continue;
        }
        EXPECT_EQ(read, 0) << fen;
        // The detail of the message differs with the cause, so only the part common to these
        // refusals is compared.
        EXPECT_NE(error.find("in castling status"), std::string::npos) << fen << ": " << error;
    }
}

// b1b8 removes two rights at once: White's B because the rook leaves home, and Black's b because
// the rook there is captured, leaving Gg. The king's step e1d1 removes both of White's and neither
// of Black's.
TEST(Chess960Fen, RookMovesAndCapturesDropOnlyTheirOwnRight) {
    struct Case {
        const char* fen;
        const char* move;
        // Includes the side to move and the en passant dash with their spaces, so the castling
        // field must match in full: a leftover letter on either side would break the match.
        const char* rights;
    } cases[] = {
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "b1b8", " b Gg - "},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1", "g8g1", " w Bb - "},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "g1h1", " b Bgb - "},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "e1d1", " b gb - "},
    };
    for (const Case& c : cases) {
        Position   position = Load960(c.fen);
        UndoRecord undo;
        Move       move = FindMove(position, c.move);
        ASSERT_EQ(MakeMove(position, undo, &move, 1), 1) << c.fen << " " << c.move;
        EXPECT_NE(WriteFen(position).find(c.rights), std::string::npos) << WriteFen(position);
    }
}

TEST(Chess960Notation, CastlingInAndOutInEachForm) {
    Position position = Load960("r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1");
    Move     king_side = MOVE_CASTLE_KING;
    // Starts from the castling constant alone and lets FindLegalMove match it against the legal
    // moves of the position through the pointer.
    ASSERT_EQ(FindLegalMove(position, &king_side), 1);
    char text[8];
    MoveToLongAlgebraic(position, king_side, text);
    EXPECT_STREQ(text, "f1g1");
    MoveToCoordinate(position, king_side, text);
    EXPECT_STREQ(text, "O-O");
    MoveToSan(text, position, king_side);
    EXPECT_STREQ(text, "O-O");
    // The constant is passed without a legal-move search first, so the squares f1 and a1 have to
    // come from the position.
    MoveToLongAlgebraic(position, MOVE_CASTLE_QUEEN, text);
    EXPECT_STREQ(text, "f1a1");

    // The king taking its own rook is castling; a king's step that lands on a castling
    // square is only that step.
    Move candidate = NoMove;
    // ParseCoordinateMove receives only text and colour, no board, so it cannot know that a1 holds
    // White's own rook. The castling bits checked afterwards depend on FindLegalMove, which does
    // see the position.
    ASSERT_EQ(ParseCoordinateMove("f1a1", WHITE, &candidate), 1);
    ASSERT_EQ(FindLegalMove(position, &candidate), 1);
    EXPECT_EQ(candidate & MOVE_CASTLE_MASK, Move(MOVE_CASTLE_QUEEN));
    // ParseUserMove is given the position, so one call is enough to reach the castling move.
    ASSERT_EQ(ParseUserMove("O-O-O", position, &candidate), 1);
    EXPECT_EQ(candidate & MOVE_CASTLE_MASK, Move(MOVE_CASTLE_QUEEN));
    ASSERT_EQ(ParseCoordinateMove("f1e1", WHITE, &candidate), 1);
    ASSERT_EQ(FindLegalMove(position, &candidate), 1);
    EXPECT_FALSE(IsCastling(candidate));

    // Not legal: the rook on c8 attacks the king's destination.
    Position blocked = Load960("2r1k3/8/8/8/8/8/8/R3K3 w A - 0 1");
    // Reading and legality are separate steps: the text O-O-O is accepted although the castling is
    // not legal here. It is FindLegalMove that turns the move down.
    EXPECT_EQ(ParseSanMove("O-O-O", blocked, &candidate), 1);
    // Clears the result of the SAN reading, so that the legality check below judges e1a1 alone.
    candidate = NoMove;
    ASSERT_EQ(ParseCoordinateMove("e1a1", WHITE, &candidate), 1);
    EXPECT_EQ(FindLegalMove(blocked, &candidate), 0);

    // The normal game writes castling as the king's move, as before.
    Position normal = LoadTestPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    MoveToLongAlgebraic(normal, MOVE_CASTLE_KING, text);
    EXPECT_STREQ(text, "e1g1");
    // In the normal game this writer gives squares in capitals, where the Chess960 position above
    // gave O-O.
    MoveToCoordinate(normal, MOVE_CASTLE_QUEEN, text);
    EXPECT_STREQ(text, "E1C1");
}

// Two signs lead to yes: a file letter in the field, even with the pieces on their normal squares
// as in HAha, or KQkq with king and rooks standing elsewhere. In the last line K has no rook at
// all right of the king on e1, and that alone does not make it a Chess960 position.
TEST(Chess960Fen, FilesThatDoNotSayAreReadByTheirCastlingField) {
    EXPECT_TRUE(FenNeedsChess960("nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w FBfb - 0 1"));
    EXPECT_TRUE(FenNeedsChess960("nrkqnrbb/pppppppp/8/8/8/8/PPPPPPPP/NRKQNRBB w KQkq - 0 1"));
    EXPECT_TRUE(FenNeedsChess960("r1r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1"));
    EXPECT_TRUE(FenNeedsChess960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"));
    EXPECT_FALSE(FenNeedsChess960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    EXPECT_FALSE(FenNeedsChess960("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1"));
}

TEST(Chess960Files, PgnVariantTagAndEpdCastlingFieldsReadByChess960Rules) {
    // Called directly because this test reads its positions through ReadPgn and ReadEpdRecord and
    // not through Load960.
    PrepareEngineTables();
    // The Variant tag before or after the FEN tag; a FEN tag with rook files needs none.
    const std::string fen = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1";
    // The elements of a braced list in a range-for must share one type. The first two are strings
    // through concatenation, so the third is wrapped in std::string to match.
    for (const std::string& tags :
         {"[Variant \"Chess960\"]\n[FEN \"" + fen + "\"]\n", "[FEN \"" + fen + "\"]\n[Variant \"fischerandom\"]\n",
          std::string("[FEN \"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1\"]\n")}) {
        // Both sides castle from the same files: White ends with king g1 and rook f1, Black with
        // king c8 and rook d8. Ra1 can then only be the b1 rook, since it stands between the f1
        // rook and a1. That makes three half-moves.
        const PgnFile file = ReadPgn(tags + "\n1. O-O O-O-O 2. Ra1 *\n");
        // Fatal, because the next line indexes the first game.
        ASSERT_EQ(file.games.size(), 1u);
        const PgnGame& game = file.games[0];
        EXPECT_EQ(game.error, "") << tags;
        ASSERT_EQ(game.moves.size(), 3u) << tags;
        EXPECT_EQ(game.moves[0].move & MOVE_CASTLE_MASK, Move(MOVE_CASTLE_KING));
        EXPECT_EQ(game.moves[1].move & MOVE_CASTLE_MASK, Move(MOVE_CASTLE_QUEEN));
    }
    // Without a Variant tag KQkq keeps its normal meaning: the king on e1 has no g1 rook.
    const PgnFile normal = ReadPgn("[FEN \"" + fen + "\"]\n\n1. O-O *\n");
    // A move that cannot be played does not remove the game from the result; the failure is found
    // in the game's error text.
    ASSERT_EQ(normal.games.size(), 1u);
    EXPECT_NE(normal.games[0].error, "");

    EpdRecord   record;
    std::string error;
    ASSERT_EQ(ReadEpdRecord("1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - bm O-O; id \"c\";", record,
                            &error),
              1)
        << error;
    // ReadEpdRecord is given no Chess960 switch, so the rook letters in the castling field must
    // have set this, and the best move O-O is read by the same rules.
    EXPECT_EQ(record.position.chess960, 1);
    ASSERT_EQ(record.best_moves.size(), 1u);
    EXPECT_EQ(record.best_moves[0] & MOVE_CASTLE_MASK, Move(MOVE_CASTLE_KING));
}

}   // namespace
