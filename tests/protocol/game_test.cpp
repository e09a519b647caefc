// Playing a game through the protocol: the board display, set-up positions, the
// opponent's moves in both notations, take-backs, game ends, perft and the engine's own
// moves.
#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;
using protocol::TextMatch;

// Both sides still hold both castling rights and the paths between king and rooks are empty, so
// each way of castling is legal at once. The text is also compared as it stands with what the
// board display prints, so its clocks and field order matter.
constexpr const char* kCastlingFen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
// The pawn on e7 has one step to go with e8 empty, so the tests can send the same promotion with
// different letters and spellings, or with none.
constexpr const char* kPromotionFen = "k7/4P3/8/8/8/8/8/K7 w - - 0 1";
// The bishops on f1 and f5 both reach d3, by e2 and by e4, and they share a file. Only the origin
// rank tells them apart in SAN.
constexpr const char* kTwoBishopsFen = "4k3/8/8/5B2/8/8/8/4KB2 w - - 0 1";
// The queen on b1 also reaches d3, through c2. A text such as "B1d3" can then name either the f1
// bishop or the square b1, and both readings are legal moves.
constexpr const char* kTwoBishopsQueenFen = "4k3/8/8/5B2/8/8/8/1Q2KB2 w - - 0 1";

// The form used before protover: squares in capitals, with an optional promotion letter directly
// after them.
const TextMatch kCoordinateMove = protocol::MatchesRegex(R"(move [A-H][1-8][A-H][1-8][NBRQ]?)");
// The form used after protover 2. The alternatives are castling, a piece move with optional origin
// file, rank and capture sign, and a pawn move whose capture names the origin file. A check or
// mate sign may follow any of them.
const TextMatch kSanMove =
    protocol::MatchesRegex(R"(move (O-O(-O)?|[KQRBN][a-h]?[1-8]?x?[a-h][1-8]|[a-h](x[a-h])?[1-8](=[QRBN])?)[+#]?)");

// The FEN line and the move number of the board display, checking its layout.
struct ShownBoard {
    std::string fen;
    std::string move_number;
};

ShownBoard ShowBoard(EngineProcess& engine) {
    std::vector<std::string> lines = engine.Collect("board");
    // The count is checked before any indexing, since a shorter answer would be read past its end.
    // The function returns a value, so a fatal ASSERT cannot be used here; the empty board it
    // returns makes the caller's comparison fail too.
    if (lines.size() != 18) {
        ADD_FAILURE() << "the board display has " << lines.size() << " lines";
        return {};
    }
    EXPECT_EQ(lines[1], "  ABCDEFGH");
    EXPECT_EQ(lines[11], " |--------|");
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[17], "");
    return {lines[14], lines[16]};
}

// A fresh engine in force mode: the opponent's moves are recorded and nothing more.
testing::AssertionResult StartInForce(EngineProcess& engine) {
    // The harness's own result is passed on, so the caller's ASSERT_TRUE prints why the start
    // failed.
    if (auto started = engine.StartReady(); !started) return started;
    // The order matters: a game begun with "new" has the engine answering moves, so "force" has to
    // come after it.
    return RunScenario(engine, {{"new", {}}, {"force", {}}, {"nopost", {}}});
}

TEST(ProtocolGame, BoardAfterNewShowsTheStartPosition) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(RunScenario(engine, {{"new", {}}}));
    // All 18 lines are spelled out here, including the empty first and last ones, so this test
    // also fixes the ranks that ShowBoard does not look at.
    std::vector<std::string> expected = {
        "",           "  ABCDEFGH", " |--------|", "8|rnbqkbnr|8", "7|pppppppp|7", "6|--------|6",
        "5|--------|5", "4|--------|4", "3|--------|3", "2|PPPPPPPP|2", "1|RNBQKBNR|1", " |--------|",
        "  ABCDEFGH", "",           protocol::kStartFen, "", "Move Number: 1", "",
    };
    EXPECT_EQ(engine.Collect("board"), expected);
    // The engine quits before its log is read, so a record written late could not be missed. The
    // empty kind in the search below stands for a record of any kind.
    ASSERT_TRUE(engine.Quit());
    // The display goes to the console only.
    EXPECT_EQ(protocol::FindLogRecord(engine.LogRecords(), "", "8|rnbqkbnr|8"), nullptr);
}

struct BadFen {
    const char* fen;
    // The text after the last " : " of the error line. Rows in it count from 0 at White's first
    // rank, so the separator after the eighth rank belongs to row 7; columns and FEN positions
    // count from 0 as well.
    const char* reason;
};

TEST(ProtocolGame, SetboardReportsTheReasonAndKeepsThePosition) {
    // The first six cases fail while the text is read, the others only as a position. Each of
    // those aims at one rule: the pawn on a8 is one of just eight, so the pawn count is in order,
    // and ten queens would need nine promotions. In the last one White is to move while the rook
    // on h8 already attacks the king on a8.
    const BadFen cases[] = {
        {"8/8/8/8/8/8/8/8", "Unexpected end of FEN for Row 0, Column 8."},
        {"rnbqkbnZ/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Unexpected character Z at FEN position 7."},
        {"rnbqkbnrXpppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "Unexpected character X at row separator for row 7"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", "Unexpected character x for side to move."},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KX - 0 1", "Unexpected character X in castling status."},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 1", "Unexpected en-passant availability."},
        {"Pnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w - - 0 1", "Invalid square for a pawn"},
        {"8/8/8/8/8/8/8/K7 w - - 0 1", "Wrong King count"},
        {"k7/8/8/8/8/P7/PPPPPPPP/K7 w - - 0 1", "Too many pawns"},
        {"k7/8/QQQQQQQQ/QQ6/8/8/8/K7 w - - 0 1", "Invalid material"},
        {"k6R/8/8/8/8/8/8/K7 w - - 0 1", "The side which just moved is in check."},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // A move is played first so that the kept position differs from the start position. Otherwise
    // a refused setboard that reset the game would go unnoticed.
    ASSERT_TRUE(RunScenario(engine, {{"e2e4", {}}}));
    std::vector<protocol::Exchange> scenario;
    for (const BadFen& c : cases) {
        // The error repeats the whole FEN as it was sent, then gives the reason.
        scenario.push_back({std::string("setboard ") + c.fen,
                            {std::string("Error (Illegal FEN): ") + c.fen + " : " + c.reason}});
    }
    EXPECT_TRUE(RunScenario(engine, scenario));
    // One look after the whole series is enough: had any refused FEN changed the board, the side
    // to move, the en passant square or the counters, this text would differ.
    EXPECT_EQ(ShowBoard(engine).fen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, SetboardInstallsThePositionAsANewGame) {
    struct Case {
        const char* fen;
        // Differs from the FEN sent only where fields were left out; the display fills them in as
        // "- - 0 1".
        const char* shown;
        const char* move_number;
    };
    const Case cases[] = {
        {kCastlingFen, kCastlingFen, "Move Number: 1"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 12 7", "4k3/8/8/8/8/8/4P3/4K3 b - - 12 7", "Move Number: 7"},
        // Fields after the side to move may be left out.
        {"4k3/8/8/8/8/8/4P3/4K3 w", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "Move Number: 1"},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // The positions follow each other in one process, so each must replace the last one
    // completely: the clock of 12 and move number 7 of the second case must not show up in the
    // third, which expects 0 and 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(RunScenario(engine, {{std::string("setboard ") + c.fen, {}}}));
        ShownBoard board = ShowBoard(engine);
        EXPECT_EQ(board.fen, c.shown);
        EXPECT_EQ(board.move_number, c.move_number);
    }
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, OpponentMovesInCoordinateAndSanForm) {
    struct Case {
        const char* setup;   // null: the start position
        const char* move;
        const char* fen_after;
    };
    // The en passant square is shown after any double step, here e3, although no black pawn stands
    // ready to capture there.
    const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // A knight move advances the half-move clock to 1 and sets no en passant square. The move
    // number stays 1 until Black has moved.
    const char* after_nf3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1";
    // Castling takes away both of White's rights and leaves Black's, and it counts on the
    // half-move clock like any other quiet move.
    const char* after_castling = "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1";
    // Rows with the same expected FEN show spellings that mean the same move. "Ngf3" names a file
    // that is not needed, since the b1 knight cannot reach f3, and is still accepted. In the exd6
    // row the pawn on d5 must vanish although the capture lands on d6. In the last rows letter
    // case decides: "B1d3" moves a bishop, while "b1d3" and "B1D3" move the queen.
    const Case cases[] = {
        {nullptr, "e2e4", after_e4},
        {nullptr, "E2E4", after_e4},
        {nullptr, "e4", after_e4},
        {nullptr, "g1f3", after_nf3},
        {nullptr, "Nf3", after_nf3},
        {nullptr, "Ngf3", after_nf3},
        {kCastlingFen, "O-O", after_castling},
        {kCastlingFen, "e1g1", after_castling},
        {kCastlingFen, "O-O-O", "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1"},
        {kPromotionFen, "e7e8q", "k3Q3/8/8/8/8/8/8/K7 b - - 0 1"},
        {kPromotionFen, "e7e8=q", "k3Q3/8/8/8/8/8/8/K7 b - - 0 1"},
        {kPromotionFen, "e8=Q", "k3Q3/8/8/8/8/8/8/K7 b - - 0 1"},
        {kPromotionFen, "e7e8n", "k3N3/8/8/8/8/8/8/K7 b - - 0 1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "4k3/8/3P4/8/8/8/8/4K3 b - - 0 1"},
        // An upper-case B with an origin rank is a bishop's SAN (two bishops on the f-file),
        // not the coordinate move b1-d3, even with a piece on b1 that could go to d3.
        {kTwoBishopsFen, "B1d3", "4k3/8/8/5B2/8/3B4/8/4K3 b - - 1 1"},
        {kTwoBishopsQueenFen, "B1d3", "4k3/8/8/5B2/8/3B4/8/1Q2K3 b - - 1 1"},
        {kTwoBishopsQueenFen, "b1d3", "4k3/8/8/5B2/8/3Q4/8/4KB2 b - - 1 1"},
        {kTwoBishopsQueenFen, "B1D3", "4k3/8/8/5B2/8/3Q4/8/4KB2 b - - 1 1"},
        {kTwoBishopsQueenFen, "Qd3", "4k3/8/8/5B2/8/3Q4/8/4KB2 b - - 1 1"},
        {kTwoBishopsQueenFen, "B5d3", "4k3/8/8/8/8/3B4/8/1Q2KB2 b - - 1 1"},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        std::string setup = c.setup ? std::string("setboard ") + c.setup : "new";
        // "force" is sent again for each row because "new" ends force mode. Without it the engine
        // would answer the move, and the FEN would show its reply as well.
        ASSERT_TRUE(RunScenario(engine, {{setup, {}}, {"force", {}}, {c.move, {}}}));
        EXPECT_EQ(ShowBoard(engine).fen, c.fen_after);
    }
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, IllegalAndUnreadableMovesLeaveTheGameUnchanged) {
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // The shape of the text decides the error. What begins like two squares is taken for a move
    // and called illegal, even "e4e5e6"; other texts that match no legal move are unknown
    // commands. "e7e5" is refused because White is to move.
    EXPECT_TRUE(RunScenario(engine, {
        {"e2e5", {"Illegal move: e2e5"}},
        {"e7e5", {"Illegal move: e7e5"}},
        // SAN that names no single legal move is not read as a move at all.
        {"Ke2", {"Error (unknown command): Ke2"}},
        {"O-O", {"Error (unknown command): O-O"}},
        {"Nd2", {"Error (unknown command): Nd2"}},
        {"e2e4 extra", {}},   // the argument is not part of the move
        {"e4e5e6", {"Illegal move: e4e5e6"}},
        {"0-0", {"Error (unknown command): 0-0"}},
        {"e2-e4", {"Error (unknown command): e2-e4"}},
    }));
    // The one move that was accepted, "e2e4 extra", is the only change. The refused texts sent
    // before and after it left no trace.
    EXPECT_EQ(ShowBoard(engine).fen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    ASSERT_TRUE(RunScenario(engine, {{"setboard " + std::string(kPromotionFen), {}}, {"force", {}}}));
    // A missing promotion letter is not filled in with a queen, in either notation.
    EXPECT_TRUE(RunScenario(engine, {{"e7e8", {"Illegal move: e7e8"}}, {"e8", {"Error (unknown command): e8"}}}));
    EXPECT_EQ(ShowBoard(engine).fen, kPromotionFen);
    // A promotion letter makes a king's two-square step no castling.
    ASSERT_TRUE(RunScenario(engine, {{"setboard " + std::string(kCastlingFen), {}}, {"force", {}}}));
    // Without the letter, e1g1 is accepted as castling from this same position, so the letter
    // alone causes the refusal.
    EXPECT_TRUE(RunScenario(engine, {{"e1g1q", {"Illegal move: e1g1q"}}, {"e1c1n", {"Illegal move: e1c1n"}}}));
    EXPECT_EQ(ShowBoard(engine).fen, kCastlingFen);
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, MovesAreLoggedInSanWithTheNewPosition) {
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    ASSERT_TRUE(RunScenario(engine, {{"e2e4", {}}, {"e7e5", {}}}));
    ASSERT_TRUE(engine.Quit());
    auto records = engine.LogRecords();
    // The blank after the move belongs to the search text: an input record holds the word, a blank
    // and the argument, which is empty here.
    auto after_e4 = protocol::RecordsAfterInput(records, "e2e4 ");
    // Exactly two records come between this input and the next. The check is fatal because both
    // are indexed below.
    ASSERT_EQ(after_e4.size(), 2u);
    EXPECT_EQ(after_e4[0].text, "Played move: 1. e4");
    EXPECT_EQ(after_e4[1].text, "New Position: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    auto after_e5 = protocol::RecordsAfterInput(records, "e7e5 ");
    ASSERT_FALSE(after_e5.empty());
    // Black's move repeats the move number with three dots, as in "1... e5", where White's has
    // one.
    EXPECT_EQ(after_e5[0].text, "Played move: 1... e5");
}

TEST(ProtocolGame, UndoAndRemoveTakeBackHalfMoves) {
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // After three half moves "remove" takes back two, Nf3 and e5, so the position after 1. e4
    // returns with its en passant square e3 and Black to move. The single "undo" that follows
    // takes back e4.
    ASSERT_TRUE(RunScenario(engine, {{"e2e4", {}}, {"e7e5", {}}, {"g1f3", {}}, {"remove", {}}}));
    EXPECT_EQ(ShowBoard(engine).fen, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    ASSERT_TRUE(RunScenario(engine, {{"undo", {}}}));
    EXPECT_EQ(ShowBoard(engine).fen, protocol::kStartFen);
    // Nothing is left to take back: both commands do nothing.
    ASSERT_TRUE(RunScenario(engine, {{"undo", {}}, {"remove", {}}}));
    EXPECT_EQ(ShowBoard(engine).fen, protocol::kStartFen);
    // A move after the empty take-backs shows that they damaged nothing: White is still to move
    // and the game still counts from move 1.
    ASSERT_TRUE(RunScenario(engine, {{"d2d4", {}}}));
    ShownBoard board = ShowBoard(engine);
    EXPECT_EQ(board.fen, "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1");
    EXPECT_EQ(board.move_number, "Move Number: 1");
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, UndoAfterSetboardDoesNotReachBeforeTheSetUpPosition) {
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // Only one half move is played, yet "remove" and "undo" together ask for three back. The
    // set-up position is the floor, and its move number 30 survives.
    ASSERT_TRUE(RunScenario(engine, {{"setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 30", {}},
                                     {"force", {}},
                                     {"e2e4", {}},
                                     {"remove", {}},
                                     {"undo", {}}}));
    EXPECT_EQ(ShowBoard(engine).fen, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 30");
    // The pawn can move again from e2, so the game itself was taken back and not just its display.
    EXPECT_TRUE(RunScenario(engine, {{"e2e3", {}}}));
    EXPECT_EQ(ShowBoard(engine).fen, "4k3/8/8/8/8/4P3/8/4K3 b - - 0 30");
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, GameEndsAreAnnounced) {
    struct Case {
        const char*              title;
        const char*              setup;   // null: the start position
        std::vector<const char*> moves;   // the last one ends the game
        const char*              result;
    };
    // The two clock cases start at 99 half moves, so the next quiet move makes 100, which is fifty
    // by each side. If that move also mates, the mate is announced and not the draw. In the
    // repetition cases the counted position stands after half moves 1, 5, 9 and 13; the third
    // occurrence, at 9, must pass in silence.
    const Case cases[] = {
        {"fool's mate", nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1 {Black mates}"},
        {"fool's mate in SAN", nullptr, {"f3", "e5", "g4", "Qh4#"}, "0-1 {Black mates}"},
        {"scholar's mate", nullptr, {"e4", "e5", "Bc4", "Nc6", "Qh5", "Nf6", "Qxf7"}, "1-0 {White mates}"},
        {"stalemate", "k7/8/8/2Q5/8/8/8/K7 w - - 0 1", {"c5b6"}, "1/2-1/2 {Stalemate}"},
        {"fifty moves", "k7/8/8/8/8/8/8/KR6 w - - 99 80", {"b1b2"}, "1/2-1/2 {50 moves draw rule}"},
        {"mate on the fiftieth move", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 99 80", {"a1a8"}, "1-0 {White mates}"},
        {"mate on the fiftieth move by Black", "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 99 80", {"Ra1#"},
         "0-1 {Black mates}"},
        // A double step that no pawn can answer en passant leaves the position that the
        // rook's return brings back, so the fourth occurrence comes with the third
        // return, as it does after a single step.
        {"repetition after a double step", "2r1kb1r/1pp1p1pp/4bp2/1N6/8/3NB3/PPP2PPP/R4RK1 b k - 1 18",
         {"g7g5", "b5a7", "c8a8", "a7b5", "a8c8", "b5a7", "c8a8", "a7b5", "a8c8", "b5a7", "c8a8", "a7b5", "a8c8"},
         "1/2-1/2 {Draw by repetition}"},
        {"repetition after a single step", "2r1kb1r/1pp1p2p/4bpp1/1N6/8/3NB3/PPP2PPP/R4RK1 b k - 1 18",
         {"g6g5", "b5a7", "c8a8", "a7b5", "a8c8", "b5a7", "c8a8", "a7b5", "a8c8", "b5a7", "c8a8", "a7b5", "a8c8"},
         "1/2-1/2 {Draw by repetition}"},
        // The start position itself is not recorded, so the fourth occurrence of the
        // position after 1. Nf3 comes with White's seventh move.
        {"repetition", nullptr,
         {"Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3", "Nf6", "Ng1", "Ng8", "Nf3"},
         "1/2-1/2 {Draw by repetition}"},
    };
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string setup = c.setup ? std::string("setboard ") + c.setup : "new";
        // A finished game needs no clean-up of its own: the next case's "new" or "setboard" starts
        // another one in the same process.
        std::vector<protocol::Exchange> scenario = {{setup, {}}, {"force", {}}};
        for (size_t i = 0; i < c.moves.size(); ++i) {
            scenario.push_back({c.moves[i], {}});
            // Only the last move expects a reply, so a result announced too early fails the case
            // just as a missing one does.
            if (i + 1 == c.moves.size()) scenario.back().replies = {c.result};
        }
        // Not fatal, so that one failing ending does not hide the cases after it.
        EXPECT_TRUE(RunScenario(engine, scenario));
    }
    EXPECT_TRUE(engine.Quit());
}

// Black's rook shuttles between c8 and a8 while White's knight attacks it from a7. The
// position after Black's pawn move comes back with the rook's first return, double step
// or not, so the engine, well ahead, leaves the cycle before it can be drawn: the same
// moves after either step. Slow: three searches to depth 9 each.
TEST(ProtocolGameSlow, TheEngineAvoidsARepetitionThatBeganWithADoubleStep) {
    // The two positions differ only in the g-pawn, on g7 or g6. After the push to g5 the pieces
    // stand alike, and only the kind of step that led there differs.
    const struct {
        const char* fen;
        const char* push;
    } cases[] = {
        {"2r1kb1r/1pp1p1pp/4bp2/1N6/8/3NB3/PPP2PPP/R4RK1 b k - 1 18", "g7g5"},
        {"2r1kb1r/1pp1p2p/4bpp1/1N6/8/3NB3/PPP2PPP/R4RK1 b k - 1 18", "g6g5"},
    };
    std::vector<std::vector<std::string>> played;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.push);
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        // Switches the engine's moves to SAN, which the checks below rely on, and takes the
        // feature lines out of the way.
        engine.Collect("protover 2");
        ASSERT_TRUE(RunScenario(engine, {{"new", {}}, {"force", {}}, {"nopost", {}}, {"sd 9", {}},
                                         {std::string("setboard ") + c.fen, {}}, {c.push, {}}}));
        std::vector<std::string> moves;
        // "go" ends force mode and has White move. The two rook moves are then Black's, and each
        // of them alone sets off White's next search.
        for (const char* answer : {"go", "c8a8", "a8c8"}) {
            ASSERT_TRUE(engine.Send(answer));
            // Allows a minute, in milliseconds, since a search to depth 9 may take far longer than
            // an ordinary reply.
            std::optional<std::string> move = engine.ReadLine(60000);
            ASSERT_TRUE(move) << "no move after " << answer;
            ASSERT_TRUE(kSanMove.Matches(*move)) << *move;
            // Drops the five characters of "move " and keeps the SAN.
            moves.push_back(move->substr(5));
        }
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        EXPECT_TRUE(engine.Quit());
        ASSERT_EQ(moves.size(), 3u);
        EXPECT_EQ(moves[0], "Na7");
        EXPECT_EQ(moves[1], "Nb5");
        // After Na7 Ra8 Nb5 Rc8 the position that followed the pawn push stands for the second
        // time. Another Na7 would start the same round again.
        EXPECT_NE(moves[2], "Na7") << "back into the cycle";
        played.push_back(moves);
    }
    ASSERT_EQ(played.size(), 2u);
    // Equal move lists show that the double step did not change how the engine sees the
    // repetition.
    EXPECT_EQ(played[0], played[1]);
}

TEST(ProtocolGame, PerftCountsFromTheCurrentPosition) {
    // Time and speed vary from run to run, so only their form is checked: seconds with three
    // decimals, then a rate.
    const char* seconds = R"( in \d+\.\d{3} seconds \(.+ ps\))";
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // The count adds up the nodes of all depths. From the start position these are 20, 400 and
    // 8902, so depth 2 gives 420 and depth 3 gives 9322. Depth 0, a missing depth and a word that
    // is no number all count one ply, yet report depth 0.
    EXPECT_TRUE(RunScenario(engine, {
        {"perft 3", {protocol::MatchesRegex(std::string(R"(perft : 9322 nodes found for depth 3)") + seconds)}},
        {"perft 1", {protocol::MatchesRegex(std::string("perft : 20 nodes found for depth 1") + seconds)}},
        {"perft 0", {protocol::MatchesRegex(std::string("perft : 20 nodes found for depth 0") + seconds)}},
        {"perft", {protocol::MatchesRegex(std::string("perft : 20 nodes found for depth 0") + seconds)}},
        {"perft eval 2", {protocol::MatchesRegex(std::string("perft : 420 nodes found for depth 2") + seconds)}},
        {"perft abc", {protocol::MatchesRegex(std::string("perft : 20 nodes found for depth 0") + seconds)}},
        // Beyond the deepest search the count is refused, not started.
        {"perft 65", {"Error (depth above 64): perft 65"}},
        {"perft 6000", {"Error (depth above 64): perft 6000"}},
        {"perft eval 1000", {"Error (depth above 64): perft eval 1000"}},
        {"perft 99999999999", {"Error (depth above 64): perft 99999999999"}},
    }));
    // Perft plays moves in order to count them; this shows that the game's own position comes out
    // unchanged.
    EXPECT_EQ(ShowBoard(engine).fen, protocol::kStartFen);
    // The count follows the game: Black also has 20 moves after 1. e4, and once Qh5 has mated
    // there are none at any depth. The command is still answered after the game has ended.
    EXPECT_TRUE(RunScenario(engine, {
        {"e2e4", {}},
        {"perft 1", {protocol::MatchesRegex(std::string("perft : 20 nodes found for depth 1") + seconds)}},
        {"f7f6", {}}, {"d2d4", {}}, {"g7g5", {}}, {"d1h5", {"1-0 {White mates}"}},
        {"perft 3", {protocol::MatchesRegex(std::string("perft : 0 nodes found for depth 3") + seconds)}},
    }));
    ASSERT_TRUE(engine.Quit());
    EXPECT_NE(protocol::FindLogRecord(engine.LogRecords(), "OUTPUT", protocol::StartsWith("perft : 9322 nodes")), nullptr);
}

TEST(ProtocolGame, ForceRecordsMovesAndGoMakesTheEngineMove) {
    // Seventeen feature lines are checked by their beginning only; the eighteenth must be "feature
    // done=1", which closes the list. A new feature changes this count.
    std::vector<TextMatch> features(17, protocol::StartsWith("feature "));
    features.push_back("feature done=1");
    EngineProcess engine;
    ASSERT_TRUE(StartInForce(engine));
    // Before protover the engine's moves go out in the upper-case coordinate form.
    ASSERT_TRUE(RunScenario(engine, {{"sd 1", {}}, {"e2e4", {}}, {"go", {kCoordinateMove}}}));
    ShownBoard board = ShowBoard(engine);
    EXPECT_NE(board.fen.find(" w "), std::string::npos) << board.fen;
    EXPECT_EQ(board.move_number, "Move Number: 2");

    // After it, in SAN; a ping sent during the search is answered after the move.
    ASSERT_TRUE(RunScenario(engine, {{"protover 2", features}, {"force", {}}, {"a2a3", {}}}));
    // Both lines go out in one write, so the ping is already waiting when the search begins. Sent
    // one by one, the ping might arrive only after the move.
    ASSERT_TRUE(engine.SendRaw("go\nping 9\n"));
    EXPECT_TRUE(engine.ExpectLines({kSanMove, "pong 9"}));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolGame, OpponentMoveOutsideForceModeGetsAReply) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    // The same moves as in force mode, but without "force": the opponent's move alone is enough to
    // make the engine search and reply.
    EXPECT_TRUE(RunScenario(engine, {{"new", {}}, {"nopost", {}}, {"sd 1", {}}, {"e2e4", {kCoordinateMove}}}));
    ShownBoard board = ShowBoard(engine);
    EXPECT_NE(board.fen.find(" w "), std::string::npos) << board.fen;
    EXPECT_EQ(board.move_number, "Move Number: 2");
    // An illegal move or one that ends the game gets no reply.
    EXPECT_TRUE(RunScenario(engine, {{"e2e5", {"Illegal move: e2e5"}}}));
    // The reply list holds the result alone, so an engine that tried to move in the finished game
    // would fail here.
    EXPECT_TRUE(RunScenario(engine, {{"setboard k7/8/8/2Q5/8/8/8/K7 w - - 0 1", {}},
                                     {"sd 1", {}},
                                     {"c5b6", {"1/2-1/2 {Stalemate}"}}}));
    EXPECT_TRUE(engine.Quit());
}

// A front end may answer the engine's move the moment it reads it, so the move must
// already stand in the game then: its log records come before the "move" line's.
TEST(ProtocolGame, EngineMoveIsInTheGameBeforeItIsAnnounced) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(engine.Send("protover 2"));
    ASSERT_TRUE(engine.Send("nopost"));
    ASSERT_TRUE(engine.Send("sd 2"));
    ASSERT_TRUE(engine.Sync());
    ASSERT_TRUE(engine.SendRaw("go\n"));
    const std::optional<std::string> line = engine.ReadLine();
    ASSERT_TRUE(line.has_value());
    // Position 0 means that the line begins with "move ". The whole line is kept, since the log is
    // searched for it below.
    ASSERT_EQ(0u, line->rfind("move ", 0)) << *line;
    // Answer at once, as a fast front end does.
    ASSERT_TRUE(engine.Send("e7e5"));
    // Waits until the engine has dealt with the answer, because the log is read while the process
    // is still running.
    ASSERT_TRUE(engine.Sync());
    const auto records = engine.LogRecords();
    // The number of records stands for "not found", as no index can reach it. The loop replaces
    // each value once, so both keep the first match.
    std::size_t played = records.size(), announced = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (played == records.size() && records[i].kind == "INFO" &&
            records[i].text.rfind("Played move: 1. ", 0) == 0)
            played = i;
        if (announced == records.size() && records[i].kind == "OUTPUT" &&
            records[i].text == *line)
            announced = i;
    }
    ASSERT_LT(announced, records.size());
    // This also proves that the played move was found at all: a missing one would still hold the
    // number of records, which is greater than any index.
    EXPECT_LT(played, announced);
    // The answer was taken as Black's first move, which is possible only if the engine's own move
    // already stood in the game.
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", protocol::StartsWith("Played move: 1... e5")),
              nullptr);
    EXPECT_TRUE(engine.Quit());
}

}  // namespace
