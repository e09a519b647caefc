/*
 * Plays chess moves through MakeMove and takes them back with UnmakeMove, checking that the hash
 * and the derived fields stay right in between and that the position returns byte for byte. Move
 * text becomes a move word through FindMove. MakeMove may add the check bit to that word and fills
 * an undo record, and both must be handed back to UnmakeMove, newest move first. Expected results
 * come from PositionInconsistencies, from a full hash computation, from a second position set up
 * from FEN, or from figures in the case tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "hashing/hash_codes.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "support/test_positions.h"

namespace {

// Compares the whole object, padding included, so a field the test does not name still counts.
// This is why the reference positions are made with CopyOf: two separately built positions could
// differ in padding alone.
bool SameBytes(const Position& a, const Position& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Copies with memcpy because ordinary copying need not carry the padding bytes over, and SameBytes
// would then report a difference that is not in any field.
Position CopyOf(const Position& position) {
    Position copy;
    std::memcpy(&copy, &position, sizeof copy);
    return copy;
}

// Makes the move with that coordinate text, validated; fails the test when it is refused.
Move Play(Position& position, const char* text, UndoRecord& undo) {
    // FindMove yields the word without the check bit. The validated MakeMove may add it, so
    // callers must pass the returned word, not a fresh FindMove result, to UnmakeMove. EXPECT does
    // not stop the test, so after a refusal the caller still runs on with the unchanged position.
    Move move = FindMove(position, text);
    EXPECT_NE(move, NoMove) << text;
    EXPECT_EQ(MakeMove(position, undo, &move, 1), 1) << text;
    EXPECT_EQ(PositionInconsistencies(position), "") << text;
    return move;
}

// Every pseudo-legal move of every position along random games, with the piece lists
// never rebuilt so that capture holes pile up as they do inside the search: making a
// move keeps every derived field and the hash right, unmaking restores the bytes, and a
// refused move changes nothing. At the end the whole game is unmade in reverse.
TEST(MakeMove, RandomGamesRestoreEveryFieldAndKeepTheHash) {
    // The starts bring in castling for both sides, promotions with and without capture, and an en
    // passant square that is already set (a6, with a White pawn on b5).
    const char* starts[] = {
        InitialFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/PPP4k/8/8/8/8/4Kppp/8 w - - 0 1",
        "r3k2r/1pp2ppp/8/pP1pP3/3Pp3/8/5PPP/R3K2R w KQkq a6 0 1",
    };
    // The fixed seed makes a failure repeatable. The generator is not reseeded per game, so the
    // twelve games from one start can take different paths.
    std::mt19937 random(2024);
    for (const char* fen : starts) {
        for (int game = 0; game < 12; ++game) {
            Position       position = LoadTestPosition(fen);
            const Position start    = CopyOf(position);
            struct Played {
                Move       move;
                UndoRecord undo;
            };
            std::vector<Played> played;
            for (int ply = 0; ply < 120; ++ply) {
                MoveList          list;
                // Pseudo-legal moves may leave the mover's own king attacked, which is what
                // exercises the refusal branch below.
                const int         count = GeneratePseudoLegalMoves(position, list);
                std::vector<Move> legal;
                const Position    before = CopyOf(position);
                for (int i = 0; i < count; ++i) {
                    UndoRecord undo;
                    // A local copy, because MakeMove may set the check bit in the word it is
                    // given. The list keeps the bare word for the comparison further down.
                    Move       move = list.moves[i];
                    if (!MakeMove(position, undo, &move, 1)) {
                        // A refused move needs no UnmakeMove: the position must already equal the
                        // copy, and the undo record is not used.
                        ASSERT_TRUE(SameBytes(position, before)) << "refused " << WriteFen(before);
                        continue;
                    }
                    ASSERT_EQ(PositionInconsistencies(position), "")
                        << WriteFen(before) << " " << MoveText(before, move);
                    // Validation may change the check bit and nothing else in the word.
                    ASSERT_EQ(move & ~Move(MOVE_GIVES_CHECK), list.moves[i]);
                    ASSERT_EQ(position.in_check, GivesCheck(move) ? 1 : 0);
                    ASSERT_EQ(position.ply, before.ply + 1);
                    ASSERT_EQ(position.last_move_real, 1);
                    UnmakeMove(position, undo, move);
                    ASSERT_TRUE(SameBytes(position, before))
                        << WriteFen(before) << " " << MoveText(before, move);
                    // Stores the validated word with its check bit, since the step that is really
                    // played below skips validation and depends on that bit.
                    legal.push_back(move);
                }
                // With no legal move the game has ended in mate or stalemate, before the limit of
                // 120 plies.
                if (legal.empty()) break;
                Played step{legal[random() % legal.size()], {}};
                // Makes the move unvalidated, the other path through MakeMove. Unlike the trials
                // above, it is not unmade here, so captured pieces leave their holes in the lists
                // for the following plies.
                ASSERT_EQ(MakeMove(position, step.undo, &step.move, 0), 1);
                ASSERT_EQ(PositionInconsistencies(position), "");
                played.push_back(step);
            }
            // Each undo record fits only the position its own move produced, so the walk must run
            // from the last move to the first.
            for (auto it = played.rbegin(); it != played.rend(); ++it)
                UnmakeMove(position, it->undo, it->move);
            ASSERT_TRUE(SameBytes(position, start)) << fen;
        }
    }
}

TEST(MakeMove, DoubleStepSetsTheEnPassantSquare) {
    Position   position = LoadTestPosition(InitialFen);
    UndoRecord undo;
    Play(position, "e2e4", undo);
    // A square is rank times 16 plus file, both counted from 0: e3 is 2 * 16 + 4 = 36, or 0x24.
    EXPECT_EQ(position.ep_square, 0x24);   // e3
    EXPECT_EQ(position.halfmove_clock, 0);
    EXPECT_EQ(position.ply, 2);
    EXPECT_EQ(position.side_to_move, BLACK);
    EXPECT_EQ(position.in_check, 0);
    EXPECT_EQ(position.last_move_real, 1);
    // No Black pawn stands on d4 or f4, so the square adds no key.
    Position without_ep  = CopyOf(position);
    // The square is recorded after any double step, but its key enters the hash only when a
    // capture is possible. Clearing it in the copy gives a hash that surely holds no en passant
    // key.
    without_ep.ep_square = 0;
    EXPECT_EQ(position.hash, ComputePositionHash(without_ep));
}

// After a double step the position hashes as the same placement set up without it,
// unless a pawn of the side to move stands beside the pawn, ready to take; the key
// leaves again with the next move.
TEST(MakeMove, EnPassantKeyOnlyWhenAPawnCanTake) {
    const struct {
        const char* fen;
        const char* push;
        const char* placement;   // the position after the push, without an en passant square
        bool        keyed;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", false},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", true},
        {"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/4Pp2/8/8/4K3 b - - 0 1", true},
        // A pawn of the mover's own colour beside it, or one two files away, cannot take.
        {"4k3/8/8/8/3P4/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/3PP3/8/8/4K3 b - - 0 1", false},
        {"4k3/8/8/8/2p5/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/2p1P3/8/8/4K3 b - - 0 1", false},
        // The edge files: no neighbour across the board's edge.
        {"4k3/8/8/p7/8/8/7P/4K3 w - - 0 1", "h2h4", "4k3/8/8/p7/7P/8/8/4K3 b - - 0 1", false},
        {"4k3/8/8/8/6p1/8/7P/4K3 w - - 0 1", "h2h4", "4k3/8/8/8/6pP/8/8/4K3 b - - 0 1", true},
        {"4k3/p7/8/1P6/8/8/8/4K3 b - - 0 1", "a7a5", "4k3/8/8/pP6/8/8/8/4K3 w - - 0 2", true},
        {"4k3/p7/8/8/7P/8/8/4K3 b - - 0 1", "a7a5", "4k3/8/8/p7/7P/8/8/4K3 w - - 0 2", false},
    };
    for (const auto& c : cases) {
        Position   position = LoadTestPosition(c.fen);
        UndoRecord undo;
        Play(position, c.push, undo);
        const Position placement = LoadTestPosition(c.placement);
        // Both positions have the same pieces, side to move and rights, so an en passant key is
        // the one thing that can separate their hashes.
        EXPECT_EQ(position.hash != placement.hash, c.keyed) << c.fen;
        if (c.keyed) {
            // XOR cancels all keys the two hashes share. What is left must be exactly the key of
            // the recorded square, for example e3 after e2e4 with a Black pawn on d4.
            EXPECT_EQ(position.hash ^ placement.hash, EnPassantKeys[position.ep_square]) << c.fen;
        }

        // The king's move clears the square and, with it, any key it added.
        const Position before = CopyOf(position);
        // The side to move is now the pusher's opponent, so a White push is answered by e8d8. This
        // reuses the undo record and overwrites the push's data, so only the king move can be
        // unmade afterwards.
        const Move king = Play(position, position.side_to_move == WHITE ? "e1d1" : "e8d8", undo);
        EXPECT_EQ(position.hash, ComputePositionHash(position)) << c.fen;
        UnmakeMove(position, undo, king);
        EXPECT_TRUE(SameBytes(position, before)) << c.fen;
    }
}

// Castling states and their keys after each kind of move.
TEST(MakeMove, CastlingStatesAndKeys) {
    // A right goes when its king or rook moves, and also when its rook is captured: h1h8 costs
    // White the kingside by moving and Black the kingside by capture, leaving both with
    // CASTLE_QUEENSIDE. Moving a rook whose right was already gone changes nothing, as with a1b1
    // under Kkq.
    const struct {
        const char* fen;
        const char* moves;   // blank-separated, played in order
        int         white, black;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", CASTLE_DONE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", CASTLE_DONE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "e1g1", CASTLE_DONE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", CASTLE_NONE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", CASTLE_KINGSIDE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1g1", CASTLE_QUEENSIDE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "a1b1", CASTLE_KINGSIDE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "h1h7", CASTLE_QUEENSIDE, CASTLE_BOTH},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", CASTLE_QUEENSIDE, CASTLE_QUEENSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", CASTLE_KINGSIDE, CASTLE_KINGSIDE},
        {"r3k2r/8/6N1/8/8/8/8/4K3 w kq - 0 1", "g6h8", CASTLE_NONE, CASTLE_QUEENSIDE},
        {"r3k3/8/8/8/8/8/8/R3K2R b KQq - 0 1", "a8a1", CASTLE_KINGSIDE, CASTLE_NONE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", CASTLE_BOTH, CASTLE_DONE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", CASTLE_BOTH, CASTLE_DONE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8e7", CASTLE_BOTH, CASTLE_NONE},
        // A king that has castled keeps state 4 when it moves on.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1 a8b8 g1g2", CASTLE_DONE, CASTLE_KINGSIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1 e8g8 c1b1 g8g7", CASTLE_DONE, CASTLE_DONE},
    };
    for (const auto& c : cases) {
        Position                position = LoadTestPosition(c.fen);
        const Position          start    = CopyOf(position);
        std::vector<Move>       moves;
        // Sized in advance so that each move has its own record at the same index as its word. The
        // longest case plays four moves.
        std::vector<UndoRecord> undos(8);
        std::string             all = c.moves;
        size_t                  at  = 0;
        while (at < all.size()) {
            // The last move has no blank after it, so find returns npos and min cuts it to the
            // length. For "e1g1 a8b8 g1g2" the ends are 4, 9 and 14; then at becomes 15 and the
            // loop stops.
            const size_t end = std::min(all.find(' ', at), all.size());
            moves.push_back(Play(position, all.substr(at, end - at).c_str(), undos[moves.size()]));
            at = end + 1;
        }
        EXPECT_EQ(position.castling[WHITE], c.white) << c.fen << " " << c.moves;
        EXPECT_EQ(position.castling[BLACK], c.black) << c.fen << " " << c.moves;
        // The test comes before the decrement takes effect in the body, so the unsigned index runs
        // from size - 1 down to 0 without wrapping, and an empty list is skipped.
        for (size_t i = moves.size(); i-- > 0;)
            UnmakeMove(position, undos[i], moves[i]);
        EXPECT_TRUE(SameBytes(position, start)) << c.fen << " " << c.moves;
    }
}

// Checks castling against a hash worked out by hand from single keys, where the other tests
// compare with a full computation.
TEST(MakeMove, CastlingMovesKingAndRookAndTradesTheKeys) {
    const struct {
        const char* fen;
        const char* move;
        // The entry depends on the rights held before the move: 1 for kingside alone, 2 for
        // queenside alone, 3 for both. Castling with both rights therefore removes entry 3, not
        // the entry of the wing used.
        int         key_state;   // the CastleKeys entry the move removes
        int         king_from, king_to, rook_from, rook_to;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9", "e1g1", 3, 4, 6, 7, 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 5 9", "e1g1", 1, 4, 6, 7, 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 5 9", "e1c1", 2, 4, 2, 0, 3},
        {"r3k2r/8/8/8/4Pp2/8/8/4K3 b kq e3 5 9", "e8g8", 3, 116, 118, 119, 117},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQq - 5 9", "e8c8", 2, 116, 114, 112, 115},
    };
    for (const auto& c : cases) {
        Position       position = LoadTestPosition(c.fen);
        const Position before   = CopyOf(position);
        const int      side     = position.side_to_move;
        const int      king = CodeOf(KING, side), rook = CodeOf(ROOK, side);
        // The slots are read while king and rook still stand on their old squares, because
        // list_index is looked up by square.
        const int      king_slot = position.list_index[c.king_from];
        const int      rook_slot = position.list_index[c.rook_from];
        UndoRecord     undo;
        const Move     move = Play(position, c.move, undo);
        // Square 6 (g1) and square 118 (g8, 7 * 16 + 6) both lie on file 6, so one test tells the
        // wings apart for either colour.
        const Move     word = FileOf(c.king_to) == 6 ? MOVE_CASTLE_KING : MOVE_CASTLE_QUEEN;
        // A castling word is the flag alone, without from or to squares; the side to move and the
        // flag determine all four squares.
        EXPECT_EQ(move & ~Move(MOVE_GIVES_CHECK), word);
        EXPECT_EQ(position.board[c.king_to], king);
        EXPECT_EQ(position.board[c.rook_to], rook);
        EXPECT_EQ(position.board[c.king_from], 0);
        EXPECT_EQ(position.board[c.rook_from], 0);
        // Both pieces keep their list slots and only the squares stored there change.
        EXPECT_EQ(position.piece_squares[side][king_slot], c.king_to);
        EXPECT_EQ(position.piece_squares[side][rook_slot], c.rook_to);
        EXPECT_EQ(position.king_square[side], c.king_to);
        EXPECT_EQ(position.castling[side], CASTLE_DONE);
        EXPECT_EQ(position.halfmove_clock, 6);   // castling counts as a quiet move
        EXPECT_EQ(position.ep_square, 0);        // cleared by any move
        // Each piece key is XORed out at the old square and in at the new one, and both side keys
        // pass the turn. The old castling key leaves and nothing is XORed in for CASTLE_DONE.
        std::uint64_t expected =
            before.hash ^ PieceSquareKeys[king][c.king_from] ^ PieceSquareKeys[king][c.king_to] ^
            PieceSquareKeys[rook][c.rook_from] ^ PieceSquareKeys[rook][c.rook_to] ^
            CastleKeys[side][c.key_state] ^ SideKeys[WHITE] ^ SideKeys[BLACK];
        // In the case with e3 set, Black's pawn on f4 could take, so the old hash contains an en
        // passant key that must leave as well. It is computed from the board before the move and
        // for the side that was to move then.
        expected ^= EnPassantKeyFor(before.board, before.ep_square, side);
        EXPECT_EQ(position.hash, expected) << c.fen;
        UnmakeMove(position, undo, move);
        EXPECT_TRUE(SameBytes(position, before)) << c.fen;
    }
}

TEST(MakeMove, MaterialCountsAndClocks) {
    // A promotion trades a pawn for a piece: e7e8q gives 975 - 100 = 875 and e7e8n gives 325 - 100
    // = 225, with one more non-pawn piece. Capturing on f8 as well takes 500 from Black. Pawn
    // moves and captures reset the clock to 0; other moves take it from 7 to 8.
    const struct {
        const char* fen;
        const char* move;
        int         material_white, material_black;   // change
        int         non_pawn_white, non_pawn_black;   // change
        int         halfmove_clock;                   // after, from 7 before
    } cases[] = {
        {"k7/4P3/8/8/8/8/8/4K3 w - - 7 40", "e7e8q", 875, 0, 1, 0, 0},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 7 40", "e7e8n", 225, 0, 1, 0, 0},
        {"k4r2/4P3/8/8/8/8/8/4K3 w - - 7 40", "e7f8r", 400, -500, 1, -1, 0},
        {"4k3/8/8/8/8/8/4p3/3QK3 b - - 7 40", "e2d1q", 0 - 975, 875, -1, 1, 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 7 40", "d5e6", 0, -100, 0, 0, 0},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 7 40", "d4e3", -100, 0, 0, 0, 0},
        {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 7 40", "e4d5", 0, -325, 0, -1, 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 7 40", "e2e3", 0, 0, 0, 0, 0},
        {"4k3/8/8/8/8/8/4P3/4KN2 w - - 7 40", "f1g3", 0, 0, 0, 0, 8},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 7 40", "e1d1", 0, 0, 0, 0, 8},
    };
    for (const auto& c : cases) {
        Position       position = LoadTestPosition(c.fen);
        const Position before   = CopyOf(position);
        UndoRecord     undo;
        const Move     move = Play(position, c.move, undo);
        // Differences from the position before the move are compared, so the table does not depend
        // on what else stands on the board.
        EXPECT_EQ(position.material[WHITE] - before.material[WHITE], c.material_white) << c.move;
        EXPECT_EQ(position.material[BLACK] - before.material[BLACK], c.material_black) << c.move;
        EXPECT_EQ(position.non_pawn_count[WHITE] - before.non_pawn_count[WHITE], c.non_pawn_white);
        EXPECT_EQ(position.non_pawn_count[BLACK] - before.non_pawn_count[BLACK], c.non_pawn_black);
        EXPECT_EQ(position.halfmove_clock, c.halfmove_clock) << c.move;
        UnmakeMove(position, undo, move);
        EXPECT_TRUE(SameBytes(position, before)) << c.move;
    }
}

TEST(MakeMove, EnPassantEmptiesTheVictimSlot) {
    Position       position = LoadTestPosition("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
    const Position before   = CopyOf(position);
    // Read before the capture, while the pawn still stands on e5; afterwards this is the slot that
    // must be empty.
    const int      slot     = position.list_index[0x44];   // e5
    UndoRecord     undo;
    const Move     move = Play(position, "d5e6", undo);
    EXPECT_TRUE(IsEnPassant(move));
    // The target square e6 is empty, so there is no ordinary captured piece. The victim is
    // recorded by its list slot instead, which lets UnmakeMove put it back in the same place.
    EXPECT_EQ(undo.captured, 0);
    EXPECT_EQ(undo.ep_victim_index, slot);
    EXPECT_EQ(position.piece_squares[BLACK][slot], -1);
    EXPECT_EQ(position.board[0x44], 0);
    // The count covers the slots in use, holes included, and does not drop on a capture. Code
    // walking a list up to this count must skip entries of -1.
    EXPECT_EQ(position.piece_count[BLACK], before.piece_count[BLACK]);
    UnmakeMove(position, undo, move);
    EXPECT_TRUE(SameBytes(position, before));
}

// Covers both values of the last MakeMove argument: 1 tests legality and works out the check bit,
// 0 does neither.
TEST(MakeMove, ValidationRefusesAndMarksChecks) {
    // Refused: the pinned rook leaves the file, and the word 0.
    Position       position = LoadTestPosition("4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1");
    const Position before   = CopyOf(position);
    UndoRecord     undo;
    Move           move = FindMove(position, "e2d2");
    EXPECT_EQ(MakeMove(position, undo, &move, 1), 0);
    EXPECT_TRUE(SameBytes(position, before));
    move = NoMove;
    EXPECT_EQ(MakeMove(position, undo, &move, 1), 0);
    EXPECT_TRUE(SameBytes(position, before));

    // Accepted with check: the caller's word gains bit 3 and the new position is in check.
    move             = FindMove(position, "e2e7");
    // Keeps the word from before validation, so that the comparison below shows the check bit as
    // the sole change.
    const Move plain = move;
    EXPECT_EQ(MakeMove(position, undo, &move, 1), 1);
    EXPECT_EQ(move, plain | MOVE_GIVES_CHECK);
    EXPECT_EQ(position.in_check, 1);
    UnmakeMove(position, undo, move);
    EXPECT_TRUE(SameBytes(position, before));

    // Without validation the word is trusted as it stands, check bit included.
    move = plain | MOVE_GIVES_CHECK;
    // The bit set by hand is true here, as the rook on e7 attacks the king on e8, and in_check
    // must follow it.
    EXPECT_EQ(MakeMove(position, undo, &move, 0), 1);
    EXPECT_EQ(position.in_check, 1);
    UnmakeMove(position, undo, move);
    EXPECT_TRUE(SameBytes(position, before));
}

}   // namespace
