// Chess960 games over both protocols: the variant switch, castling in and out, and the
// normal game after it.
#include "support/protocol_harness.h"

namespace {

using protocol::EngineProcess;
using protocol::RunScenario;
using protocol::StartsWith;

constexpr const char* kCastlingFen = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1";

TEST(ProtocolChess960, XboardVariantCastlesAsOOAndNewReturnsToTheNormalGame) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(engine.Send("xboard"));
    ASSERT_TRUE(engine.Send("protover 2"));
    ASSERT_TRUE(engine.Sync());
    const std::string fen = kCastlingFen;
    EXPECT_TRUE(RunScenario(engine, {
        {"new", {}},
        {"variant crazyhouse", {"Error (unsupported variant): crazyhouse"}},
        {"setboard " + fen, {"Error (Illegal FEN): " + fen + " : Unexpected character G in castling status."}},
        {"variant fischerandom", {}},
        {"setboard " + fen, {}},
        {"force", {}},
        {"O-O", {}},
        {"e8b8", {}},   // the king takes its own rook: O-O-O
        // Castling that is not legal reads as no move, as in the normal game.
        {"O-O", {"Error (unknown command): O-O"}},
        {"setboard 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1", {}},
        {"setboard 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w HBhb - 0 1",
         {"Error (Illegal FEN): 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w HBhb - 0 1 : "
          "Unexpected character H in castling status."}},
    }));
    // The moves were played: the board shows both sides castled.
    ASSERT_TRUE(engine.Send("setboard " + fen));
    ASSERT_TRUE(engine.Send("O-O"));
    ASSERT_TRUE(engine.Send("O-O-O"));
    bool found = false;
    for (const std::string& line : engine.Collect("board"))
        found = found || line == "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 2 2";
    EXPECT_TRUE(found);

    // The engine plays and thinks in the variant.
    ASSERT_TRUE(engine.Send("setboard " + fen));
    ASSERT_TRUE(engine.Send("sd 3"));
    ASSERT_TRUE(engine.Send("go"));
    std::optional<std::string> line;
    while ((line = engine.ReadLine()) && line->rfind("move ", 0) != 0) {
    }
    ASSERT_TRUE(line.has_value());

    // `new` is the normal game again: rook files are refused.
    EXPECT_TRUE(RunScenario(engine, {
        {"new", {}},
        {"setboard " + fen, {"Error (Illegal FEN): " + fen + " : Unexpected character G in castling status."}},
    }));
    EXPECT_TRUE(engine.Quit());
}

TEST(ProtocolChess960, UciCastlesAsTheKingTakingItsRookWhileTheOptionIsOn) {
    EngineProcess engine;
    ASSERT_TRUE(engine.StartReady());
    ASSERT_TRUE(engine.Send("uci"));
    while (auto line = engine.ReadLine())
        if (*line == "uciok") break;
    const std::string fen = kCastlingFen;
    // Each step's complete output, up to the readyok of an isready sent after it.
    const auto expect = [&](const std::string& line, std::vector<protocol::TextMatch> replies) {
        replies.push_back("readyok");
        return engine.Send(line) && engine.Send("isready") && engine.ExpectLines(replies);
    };
    EXPECT_TRUE(expect("position fen " + fen, {StartsWith("info string illegal FEN: " + fen)}));
    EXPECT_TRUE(expect("setoption name UCI_Chess960 value true", {}));
    // The third move shows the position after the two castlings.
    EXPECT_TRUE(expect("position fen " + fen + " moves e1g1 e8b8 e1g1",
                       {"info string illegal move e1g1 in 2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 2 2"}));
    // The king on c1 stays there; the rook goes from b1 to d1.
    EXPECT_TRUE(expect("position fen 4k3/8/8/8/8/8/8/1RK4R w HB - 0 1 moves c1b1 e8e7 d1d2 e7e8 b1b2",
                       {"info string illegal move b1b2 in 4k3/8/8/8/8/8/3R4/2K4R w - - 4 3"}));
    ASSERT_TRUE(engine.Send("position fen 4k3/8/8/8/8/8/8/1RK4R w HB - 0 1"));
    ASSERT_TRUE(engine.Send("go depth 2"));
    std::optional<std::string> line;
    while ((line = engine.ReadLine()) && line->rfind("bestmove ", 0) != 0) {
    }
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(engine.Quit());
}

}   // namespace
