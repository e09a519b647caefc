/*
 * Pins down how move text becomes a move word and how a move word becomes text, on fixed
 * positions. Reading runs in two stages: the text gives a candidate or a SAN record without regard
 * to legality, and a match against the legal moves then settles which move word it stands for.
 * Writing is checked the other way, and the last test joins both directions by reading back each
 * move it writes. The helpers build expected words from square names, so a table row can be
 * checked by eye.
 */
#include "rules/notation.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_positions.h"

namespace {

constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Takes a lower-case square name, file letter first, and passes zero-based numbers on: "e2" gives
// file 4 and rank 1. Nothing checks the range, so the name has to be a real square.
constexpr int Sq(const char* name) { return MakeSquare(name[0] - 'a', name[1] - '1'); }
// The promotion is a coloured piece such as WHITE_QUEEN, or 0 for none. The flags are needed for
// en passant, where the two squares do not make up the full move word.
constexpr Move Plain(const char* from, const char* to, int promotion = 0, std::uint32_t flags = 0) {
    return ComposeMove(Sq(from), Sq(to), promotion, flags);
}
// The mask is made at the width of Move, so the complement clears the check flag and keeps the
// other bits. Table rows can then leave out whether a move gives check.
constexpr Move WithoutCheck(Move move) { return move & ~Move(MOVE_GIVES_CHECK); }

// The command loop's reading order: coordinates first, then SAN. 0 when neither
// yields a legal move.
Move ReadMove(const Position& position, const char* text) {
    Move move = NoMove;
    // Text that reads as coordinates is settled here and never reaches the SAN reader, even when
    // no legal move matches. FindLegalMove writes the full move word back through the pointer, so
    // e1g1 returns as MOVE_CASTLE_KING when the king castles.
    if (ParseCoordinateMove(text, position.side_to_move, &move)) {
        return FindLegalMove(position, &move) ? move : NoMove;
    }
    // Only 2 means that a legal move was found; 1 stands for readable text that matched no legal
    // move, 0 for text that is no SAN.
    return ParseSanMove(text, position, &move) == 2 ? move : NoMove;
}

// read is the expected return value; candidate is compared only when read is not 0.
struct CoordinateCase {
    const char* text;
    int         side;
    int         read;
    Move        candidate;
};

// In these rows the side decides the colour of the promotion piece: a closing n gives BLACK_KNIGHT
// for Black. A letter that is no promotion piece is dropped, so e7e8k equals e7e8, and both are
// accepted here although no legal pawn move looks like that.
TEST(NotationTest, ParseCoordinateMoveReadsTheCandidateWithoutTheBoard) {
    // Spaces count towards the eight characters. e7, three spaces and e8q fill exactly eight, so
    // the q is still read; with four spaces it is the ninth and is dropped. With five spaces the
    // rank of the target square falls outside and the read fails.
    const CoordinateCase cases[] = {
        {"E2E4", WHITE, 1, Plain("e2", "e4")},
        {"e2e4", WHITE, 1, Plain("e2", "e4")},
        {"e2 e4", WHITE, 1, Plain("e2", "e4")},
        {"e2   e4", WHITE, 1, Plain("e2", "e4")},
        {"e2e4 and more", WHITE, 1, Plain("e2", "e4")},
        {"e7e8q", WHITE, 1, Plain("e7", "e8", WHITE_QUEEN)},
        {"e7e8=Q", WHITE, 1, Plain("e7", "e8", WHITE_QUEEN)},
        {"E7E8Q", WHITE, 1, Plain("e7", "e8", WHITE_QUEEN)},
        {"e7e8r", WHITE, 1, Plain("e7", "e8", WHITE_ROOK)},
        {"e2e1n", BLACK, 1, Plain("e2", "e1", BLACK_KNIGHT)},
        {"e2e1=B", BLACK, 1, Plain("e2", "e1", BLACK_BISHOP)},
        {"e7e8", WHITE, 1, Plain("e7", "e8")},
        {"e7e8k", WHITE, 1, Plain("e7", "e8")},
        // Only the first eight characters are looked at.
        {"e7    e8", WHITE, 1, Plain("e7", "e8")},
        {"e7   e8q", WHITE, 1, Plain("e7", "e8", WHITE_QUEEN)},
        {"e7    e8q", WHITE, 1, Plain("e7", "e8")},
        {"e2     e4", WHITE, 0, NoMove},
        {"e2-e4", WHITE, 0, NoMove},
        {"i2i4", WHITE, 0, NoMove},
        {"e9e4", WHITE, 0, NoMove},
        {"e2e", WHITE, 0, NoMove},
        {"Nf3", WHITE, 0, NoMove},
        {"", WHITE, 0, NoMove},
    };
    for (const CoordinateCase& c : cases) {
        // The start value is none of the expected candidates, so a reader that returns 1 without
        // storing a move fails the comparison below.
        Move candidate = 0xDEADBEEF;
        EXPECT_EQ(ParseCoordinateMove(c.text, c.side, &candidate), c.read) << '"' << c.text << '"';
        if (c.read) {
            EXPECT_EQ(candidate, c.candidate) << '"' << c.text << '"';
        }
    }
}

// Castling is expected as the bare flag word without squares, the same for White and Black.
struct ReadCase {
    const char* fen;
    const char* text;
    Move        expected;   // without the check bit; 0 for no legal move
};

// Each row must lead to one legal move or to NoMove. N1d2 fails with knights on b1 and f1, which
// share the rank, yet works with knights on b1 and b3, where the rank tells them apart; Nbd2 is
// the reverse case. Letter case matters too: e7e8q is read as coordinates and promotes, while e8=q
// goes to the SAN reader and gives no move.
TEST(NotationTest, ReadsMovesByMatchingTheLegalMoves) {
    constexpr char Promotion[] = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    constexpr char Castling[]  = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    constexpr char TwoKnights[] = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";   // b1 and f1 reach d2
    constexpr char FileKnights[] = "4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1";  // b1 and b3 reach d2
    constexpr char EnPassant[] = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    // What e1g1 means depends on the piece on e1: with the king, its rook and the castling right
    // it is castling, with a rook there it is an ordinary move. The en passant rows expect a flag
    // that the text does not state; the matching legal move supplies it.
    const ReadCase cases[] = {
        {StartFen, "E2E4", Plain("e2", "e4")},
        {StartFen, "e2 e4", Plain("e2", "e4")},
        {StartFen, "e4", Plain("e2", "e4")},
        {StartFen, "Pe4", Plain("e2", "e4")},
        {StartFen, "Nf3", Plain("g1", "f3")},
        {StartFen, "e2-e4", NoMove},
        {StartFen, "e5", NoMove},
        {StartFen, "Ne4", NoMove},
        {StartFen, "e2e5", NoMove},
        // Promotions: without a letter none of the four is chosen.
        {Promotion, "e7e8q", Plain("e7", "e8", WHITE_QUEEN)},
        {Promotion, "e7e8=Q", Plain("e7", "e8", WHITE_QUEEN)},
        {Promotion, "E7E8Q", Plain("e7", "e8", WHITE_QUEEN)},
        {Promotion, "e7e8n", Plain("e7", "e8", WHITE_KNIGHT)},
        {Promotion, "e7e8", NoMove},
        {Promotion, "e8", NoMove},
        {Promotion, "e8=Q", Plain("e7", "e8", WHITE_QUEEN)},
        {Promotion, "e8Q", Plain("e7", "e8", WHITE_QUEEN)},
        {Promotion, "e8=N+", Plain("e7", "e8", WHITE_KNIGHT)},
        {Promotion, "e8=q", NoMove},
        // Castling as a king move, as SAN, and the king's two-square move that is no castling.
        {Castling, "e1g1", MOVE_CASTLE_KING},
        {Castling, "E1C1", MOVE_CASTLE_QUEEN},
        {Castling, "O-O", MOVE_CASTLE_KING},
        {Castling, "O-O-O", MOVE_CASTLE_QUEEN},
        {Castling, "0-0", NoMove},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", MOVE_CASTLE_KING},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", MOVE_CASTLE_QUEEN},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1g1", NoMove},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "O-O", NoMove},
        {"k7/8/8/8/8/8/7K/4R3 w - - 0 1", "e1g1", Plain("e1", "g1")},
        // Disambiguation by file, by rank and by both.
        {TwoKnights, "Nbd2", Plain("b1", "d2")},
        {TwoKnights, "Nfd2", Plain("f1", "d2")},
        {TwoKnights, "Nd2", NoMove},
        {TwoKnights, "N1d2", NoMove},
        {FileKnights, "N1d2", Plain("b1", "d2")},
        {FileKnights, "N3d2", Plain("b3", "d2")},
        {FileKnights, "Nb1d2", Plain("b1", "d2")},
        {FileKnights, "Nbd2", NoMove},
        {FileKnights, "Nc1d2", NoMove},
        // En passant, from SAN and from coordinates.
        {EnPassant, "exd6", Plain("e5", "d6", 0, MOVE_EN_PASSANT)},
        {EnPassant, "e5d6", Plain("e5", "d6", 0, MOVE_EN_PASSANT)},
        {EnPassant, "e6", Plain("e5", "e6")},
        // Marks are not used for matching.
        {"4k3/5p2/8/7Q/8/8/8/4K3 w - - 0 1", "Qxf7+", Plain("h5", "f7")},
        {"4k3/5p2/8/7Q/8/8/8/4K3 w - - 0 1", "Qxf7", Plain("h5", "f7")},
        {"4k3/5p2/8/7Q/8/8/8/4K3 w - - 0 1", "Qf7#", Plain("h5", "f7")},
        {"4k3/5p2/8/7Q/8/8/8/4K3 w - - 0 1", "Qh5f7", Plain("h5", "f7")},
    };
    for (const ReadCase& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        // Stripping the check bit lets Qxf7+, Qxf7 and Qf7# share one expected word, although the
        // move does give check.
        EXPECT_EQ(WithoutCheck(ReadMove(position, c.text)), c.expected) << c.fen << " / " << c.text;
    }
}

// Result 1 covers text that is read as SAN but fits no legal move, so both e2-e4 and Nd4 give 1 in
// the start position. Castling written with zeros or small letters is 0, and so is a piece or a
// capture without a full target square.
TEST(NotationTest, ParseSanMoveTellsTextFromUnmatchedSan) {
    const Position start = LoadTestPosition(StartFen);
    struct {
        const char* text;
        int         result;
    } const cases[] = {
        {"Nf3", 2}, {"e2-e4", 1}, {"Nd4", 1}, {"e8=q", 1}, {"0-0", 0}, {"o-o", 0},
        {"Xe4", 0}, {"N", 0},     {"Nx", 0},  {"exf", 0},  {"P4", 0},  {"", 0},
    };
    for (const auto& c : cases) {
        Move move = NoMove;
        EXPECT_EQ(ParseSanMove(c.text, start, &move), c.result) << c.text;
    }
}

// Files and ranks are zero-based, so b1 is file 1 and rank 0, and d8 is file 3 and rank 7. One
// record serves three texts, so a parse must clear what the last one left: e7xd8=Q# sets from_file
// to 4, and O-O-O+ must bring it back to NotGiven.
TEST(NotationTest, ParseSanFillsTheRecord) {
    SanRecord record;
    ASSERT_EQ(ParseSan("Nb1xd2+", record), 1);
    EXPECT_EQ(record.piece, KNIGHT);
    EXPECT_EQ(record.from_file, 1);
    EXPECT_EQ(record.from_rank, 0);
    EXPECT_EQ(record.to_file, 3);
    EXPECT_EQ(record.to_rank, 1);
    EXPECT_EQ(record.capture, 1);
    EXPECT_EQ(record.check, 1);
    EXPECT_EQ(record.mate, 0);

    ASSERT_EQ(ParseSan("e7xd8=Q#", record), 1);
    EXPECT_EQ(record.piece, PAWN);
    EXPECT_EQ(record.from_file, 4);
    EXPECT_EQ(record.from_rank, 6);
    EXPECT_EQ(record.to_file, 3);
    EXPECT_EQ(record.to_rank, 7);
    EXPECT_EQ(record.promotion, QUEEN);
    EXPECT_EQ(record.mate, 1);

    ASSERT_EQ(ParseSan("O-O-O+", record), 1);
    // castle is 2 for the queen's side. The piece stays 0 and the squares NotGiven, because
    // castling text names neither.
    EXPECT_EQ(record.castle, 2);
    EXPECT_EQ(record.piece, 0);
    EXPECT_EQ(record.check, 0) << "no mark is read after castling";
    EXPECT_EQ(record.from_file, NotGiven);
    EXPECT_EQ(record.to_rank, NotGiven);
}

// A given part that contradicts the move makes the score 0, and agreement adds up with the detail
// in the text. Nd2 scores 1 and Nb1d2 scores 3, one more each for file and rank, and e8=R scores
// one above e8. A promotion left out of the text does not rule out a promoting move, which is why
// bare e8 still scores 2 for the rook.
TEST(NotationTest, ScoreSanMatchCountsTheGivenParts) {
    SanRecord record;
    ASSERT_EQ(ParseSan("e8", record), 1);
    EXPECT_EQ(ScoreSanMatch(record, Plain("e7", "e8", WHITE_ROOK)), 2);
    EXPECT_EQ(ScoreSanMatch(record, Plain("d7", "e8")), 0);
    ASSERT_EQ(ParseSan("e8=R", record), 1);
    EXPECT_EQ(ScoreSanMatch(record, Plain("e7", "e8", WHITE_ROOK)), 3);
    EXPECT_EQ(ScoreSanMatch(record, Plain("e7", "e8", WHITE_QUEEN)), 0);
    ASSERT_EQ(ParseSan("Nb1d2", record), 1);
    EXPECT_EQ(ScoreSanMatch(record, Plain("b1", "d2")), 3);
    EXPECT_EQ(ScoreSanMatch(record, Plain("b3", "d2")), 0);
    ASSERT_EQ(ParseSan("Nd2", record), 1);
    EXPECT_EQ(ScoreSanMatch(record, Plain("b3", "d2")), 1);
}

// move is read as coordinates and then matched against the legal moves, so it has to be legal in
// fen.
struct WriteCase {
    const char* fen;
    const char* move;   // coordinate text
    const char* san;
    const char* coordinate;
};

// The starting square is written only as far as needed. The rook on a1 gives R1a2 because the one
// on a3 also reaches a2 along the same file, but plain Rb1 since a3 cannot reach b1. The queen on
// a1 shares its file with a3 and its rank with c1, so b2 needs both: Qa1b2. A pawn capture names
// its file even when no other pawn could take.
TEST(NotationTest, WritesSanAndCoordinates) {
    const WriteCase cases[] = {
        {StartFen, "e2e4", "e4", "E2E4"},
        {StartFen, "g1f3", "Nf3", "G1F3"},
        {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2", "Nbd2", "B1D2"},
        {"4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", "b3d2", "N3d2", "B3D2"},
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "a1a2", "R1a2", "A1A2"},
        {"4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "a1b1", "Rb1", "A1B1"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", "Qa1b2", "A1B2"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5", "E4D5"},
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "e4d5", "exd5", "E4D5"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6", "E5D6"},
        {"4k3/5p2/8/7Q/8/8/8/4K3 w - - 0 1", "h5f7", "Qxf7+", "H5F7"},
        // Fool's mate.
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 0 2", "d8h4", "Qh4#", "D8H4"},
        // Castling that gives check carries no mark.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O", "E1G1"},
        {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", "e8c8", "O-O-O", "E8C8"},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", "exd8=Q+", "E7D8Q"},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", "e8=R+", "E7E8R"},
        {"3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", "e8=B", "E7E8B"},
        {"4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1n", "b1=N", "B2B1N"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", "Ke2", "E1E2"},
    };
    for (const WriteCase& c : cases) {
        const Position position = LoadTestPosition(c.fen);
        Move           move     = NoMove;
        ASSERT_EQ(ParseCoordinateMove(c.move, position.side_to_move, &move), 1) << c.move;
        // The parsed candidate holds just squares and promotion. It has to become the full legal
        // move word before it is written, since castling is a flag word without squares of its
        // own.
        ASSERT_EQ(FindLegalMove(position, &move), 1) << c.fen << " / " << c.move;
        char san[SanBufferLength];
        EXPECT_STREQ(MoveToSan(san, position, move), c.san) << c.fen << " / " << c.move;
        // Room for five characters, as in E7D8Q, and the closing zero.
        char coordinate[6];
        MoveToCoordinate(position, move, coordinate);
        EXPECT_STREQ(coordinate, c.coordinate) << c.fen << " / " << c.move;
    }
}

TEST(NotationTest, WritesTheMoveWordZeroAsEmptyText) {
    const Position start = LoadTestPosition(StartFen);
    // Starts as non-empty text, so the test fails if the buffer is left untouched.
    char           san[SanBufferLength] = "x";
    EXPECT_STREQ(MoveToSan(san, start, NoMove), "");
}

// A castling word holds no squares, so the side to move has to supply the rank: the same
// MOVE_CASTLE_KING is E1G1 for White and E8G8 for Black. The last row sets the check flag to show
// that it changes neither text.
TEST(NotationTest, CastlingIsWrittenForTheSideToMove) {
    const Position white = LoadTestPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    const Position black = LoadTestPosition("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1");
    char           text[6];
    const struct {
        const Position* position;
        Move            move;
        const char*     coordinate;
        const char*     san;
    } cases[] = {
        {&white, MOVE_CASTLE_KING, "E1G1", "O-O"},
        {&white, MOVE_CASTLE_QUEEN, "E1C1", "O-O-O"},
        {&black, MOVE_CASTLE_KING, "E8G8", "O-O"},
        {&black, MOVE_CASTLE_QUEEN | MOVE_GIVES_CHECK, "E8C8", "O-O-O"},
    };
    for (const auto& c : cases) {
        MoveToCoordinate(*c.position, c.move, text);
        EXPECT_STREQ(text, c.coordinate);
        char san[SanBufferLength];
        EXPECT_STREQ(MoveToSan(san, *c.position, c.move), c.san);
    }
}

// The whole move word is compared, check bit included, so the reader must return exactly what the
// generator produced. The third position packs in hard cases: knights on b1 and d1 both reach c3,
// those on b2 and d2 both reach c4, and the pawn on b7 has four promotions on b8.
TEST(NotationTest, WrittenSanReadsBackAsTheSameMove) {
    // Every legal move of a crowded position survives the round trip through SAN.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq a3 0 1",
        "4k3/1P6/8/8/8/8/1N1N4/1N1NK3 w - - 0 1",
    };
    for (const char* fen : fens) {
        const Position position = LoadTestPosition(fen);
        MoveList       list;
        const int      count = GenerateLegalMoves(position, list);
        // Without this, a generator that returned nothing would pass with no move tried.
        ASSERT_GT(count, 0) << fen;
        for (int i = 0; i < count; ++i) {
            char san[SanBufferLength];
            MoveToSan(san, position, list.moves[i]);
            Move read = NoMove;
            EXPECT_EQ(ParseSanMove(san, position, &read), 2) << fen << " / " << san;
            EXPECT_EQ(read, list.moves[i]) << fen << " / " << san;
        }
    }
}

}   // namespace
