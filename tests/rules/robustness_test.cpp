// Random and malformed text must never crash the readers, and every position that
// set-up accepts must be safe to generate, play and write.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "hashing/hash_codes.h"
#include "frontend/diagnostics.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "support/test_positions.h"

namespace {

// The length is drawn from 0 to max_length inclusive, so the result may be empty. The alphabet
// must not be empty, as the upper bound of pick would then be -1. A character listed twice comes
// up twice as often.
std::string RandomText(std::mt19937& random, const std::string& alphabet, int max_length) {
    std::uniform_int_distribution<int> length(0, max_length);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::string                        text;
    for (int n = length(random); n > 0; --n) text.push_back(alphabet[std::size_t(pick(random))]);
    return text;
}

// FEN texts of random positions: two kings and up to thirty other pieces anywhere, random
// castling and en passant fields, and now and then one character changed.
std::string RandomFen(std::mt19937& random) {
    char board[64];
    std::fill(std::begin(board), std::end(board), '.');
    std::uniform_int_distribution<int> square(0, 63);
    board[square(random)] = 'K';
    // Redraws until the square is free, so the second king cannot overwrite the first.
    for (int placed = 0; placed < 1;) {
        const int s = square(random);
        if (board[s] == '.') board[s] = 'k', ++placed;
    }
    std::uniform_int_distribution<int> extra(0, 30);
    for (int n = extra(random); n > 0; --n) {
        const int s = square(random);
        // An occupied square is skipped, not redrawn, so crowded boards get fewer pieces than n.
        // Eight of the sixteen letters are pawns and none is a king; pawns may also land on the
        // first and last ranks.
        if (board[s] == '.') board[s] = "PNBRQpnbrqPPPppp"[random() % 16];
    }
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        // Counts the run of empty squares, written before the next piece and at the end of the
        // rank: "..K....." becomes "2K5".
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char piece = board[rank * 8 + file];
            if (piece == '.') {
                ++empty;
                continue;
            }
            if (empty) text += char('0' + empty);
            empty = 0;
            text += piece;
        }
        if (empty) text += char('0' + empty);
        if (rank) text += '/';
    }
    text += random() % 2 ? " w " : " b ";
    // Letters may repeat or come in any order, such as "qKK". If none were drawn, the text still
    // ends with the space after the side to move, and the next line supplies the dash.
    text += RandomText(random, "KQkq", 4);
    if (text.back() == ' ') text += '-';
    text += ' ';
    // One text in three names an en passant square, anywhere from a1 to h8 and whatever the pawns
    // are.
    if (random() % 3 == 0)
        text += std::string{char('a' + random() % 8), char('1' + random() % 8)};
    else
        text += '-';
    text += ' ';
    text += std::to_string(random() % 120);
    text += ' ';
    text += std::to_string(random() % 300);
    // In one text in four this may hit any field, so a king, a slash or a separating space can
    // disappear.
    if (random() % 4 == 0) text[random() % text.size()] = "/ -wb12345678KQkqpx"[random() % 19];
    return text;
}

TEST(Robustness, RandomFenTextsAreRejectedOrPlayable) {
    PrepareEngineTables();
    // The fixed seed gives the same generator sequence on every run, so a failure can be repeated.
    std::mt19937 random(20261222);
    int          accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = RandomFen(random);
        Position          position{};
        std::string       error;
        if (!ReadFen(text.c_str(), position, &error)) {
            // A rejection must explain itself, in at most 100 characters.
            EXPECT_FALSE(error.empty()) << text;
            EXPECT_LE(error.size(), 100u) << text;
            continue;
        }
        ++accepted;
        // The hash has to be set before the consistency check and before the moves played below.
        position.hash = ComputePositionHash(position);
        ASSERT_EQ("", PositionInconsistencies(position)) << text;
        // Writing and reading back gives the same position.
        Position again{};
        ASSERT_EQ(1, ReadFen(WriteFen(position).c_str(), again, nullptr)) << text;
        // Compares the two texts, so only what a FEN expresses is covered.
        EXPECT_EQ(WriteFen(position), WriteFen(again)) << text;
        // Every legal move can be written, read back and played.
        MoveList  list;
        const int count = GenerateLegalMoves(position, list);
        for (int m = 0; m < count; ++m) {
            char san[SanBufferLength];
            MoveToSan(san, position, list.moves[m]);
            Move read = NoMove;
            ASSERT_EQ(2, ParseSanMove(san, position, &read)) << text << " " << san;
            EXPECT_EQ(list.moves[m], read) << text << " " << san;
            UndoRecord undo;
            Move       move = list.moves[m];
            // Each move is played on a copy, with its own Move variable since MakeMove takes a
            // pointer, so position and the list stay unchanged for the next one.
            Position   played = position;
            ASSERT_EQ(1, MakeMove(played, undo, &move, 1)) << text;
            ASSERT_EQ("", PositionInconsistencies(played)) << text << " " << san;
        }
        // The count is ignored: the call only has to run to its end on each accepted position.
        CountPerftNodes(position, 0, 2, 0, 0);
    }
    // Without this, a reader that rejected every text would pass.
    EXPECT_GT(accepted, 100);   // the generator must reach real positions
}

TEST(Robustness, RandomMoveTextsNeverMatchWrongly) {
    PrepareEngineTables();
    const char* positions[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2P5/8/8/8/8/5kp1/K7 b - - 0 1",
    };
    std::mt19937 random(7);
    for (const char* fen : positions) {
        const Position position = LoadTestPosition(fen);
        for (int i = 0; i < 20000; ++i) {
            // The bytes 0x01 and 0xff join the usual move characters; 0xff is negative where char
            // is signed.
            const std::string text = RandomText(random, "abcdefgh12345678xX=+#-O0KQRBNPqrbnp \x01\xff", 10);
            Move candidate = NoMove;
            // This parser sees only the side to move, not the board, so its result is a mere
            // candidate until FindLegalMove accepts it.
            if (ParseCoordinateMove(text.c_str(), position.side_to_move, &candidate)) {
                if (FindLegalMove(position, &candidate)) {
                    // The check flag is masked out before the legality test; the cast gives the
                    // complement the width of Move.
                    EXPECT_NE(NoMove, TestMoveLegality(position, candidate & ~Move(MOVE_GIVES_CHECK)))
                        << fen << " " << text;
                }
            }
            Move san_move = NoMove;
            // SAN is parsed against the position itself, so a result of 2 must already mean a
            // legal move. Other results are ignored.
            if (ParseSanMove(text.c_str(), position, &san_move) == 2) {
                EXPECT_NE(NoMove, TestMoveLegality(position, san_move & ~Move(MOVE_GIVES_CHECK)))
                    << fen << " " << text;
            }
        }
    }
}

}   // namespace
