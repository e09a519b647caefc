// The UCI protocol, spoken when the first line is `uci`: the handshake and options,
// isready as a barrier, position set-up, every limit of go, stop and ponderhit, and
// exactly one bestmove per go, legal in the position it answers.
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/notation.h"
#include "support/protocol_harness.h"
#include "support/test_positions.h"

namespace {

using protocol::EngineProcess;
using Clock = std::chrono::steady_clock;

constexpr int kSearchTimeoutMs = 15000;   // shared machine, and the ThreadSanitizer build
constexpr const char* kMiddleGameFen =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
// White mates in one on the back rank with Ra8#.
constexpr const char* kMateInOneFen = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";

const std::vector<protocol::TextMatch> kIdentity = {
    "id name Tolvar 1.0.4",
    "id author Vannory",
    "option name Hash type spin default 20 min 1 max 4095",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name Clear Hash type button",
    "option name Threads type spin default 1 min 1 max 256",
    "option name MultiPV type spin default 1 min 1 max 32",
    "option name UCI_Chess960 type check default false",
    "uciok",
};

// The build's books, from the directory the tests run in.
protocol::LaunchOptions WithBooks() {
    protocol::LaunchOptions options;
    for (const char* name : {"random1.bin", "random2.bin", "tbclassc.bin", "super.bin"}) {
        std::ifstream file(name, std::ios::binary);
        options.files.push_back({name, std::string(std::istreambuf_iterator<char>(file), {})});
    }
    return options;
}

int Milliseconds(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The engine in UCI mode, with the reads a UCI front end makes.
struct UciEngine {
    EngineProcess process;

    testing::AssertionResult Start(const protocol::LaunchOptions& options = {}) {
        if (auto started = process.StartReady(options); !started) return started;
        if (auto sent = process.Send("uci"); !sent) return sent;
        return process.ExpectLines(kIdentity);
    }
    testing::AssertionResult Send(const std::string& line) { return process.Send(line); }

    // isready as a barrier: the lines printed before readyok.
    std::optional<std::vector<std::string>> Ready(int timeout_ms = kSearchTimeoutMs) {
        if (!process.Send("isready")) return std::nullopt;
        std::vector<std::string> lines;
        for (;;) {
            std::optional<std::string> line = process.ReadLine(timeout_ms);
            if (!line) return std::nullopt;
            if (*line == "readyok") return lines;
            lines.push_back(*line);
        }
    }
    testing::AssertionResult ExpectNothingPrinted() {
        std::optional<std::vector<std::string>> lines = Ready();
        if (!lines) return testing::AssertionFailure() << "no readyok";
        if (!lines->empty()) return testing::AssertionFailure() << "printed: " << lines->front();
        return testing::AssertionSuccess();
    }

    // Reads through the next bestmove line; the lines before it go to `before`.
    std::optional<std::string> BestMove(std::vector<std::string>* before = nullptr,
                                        int timeout_ms = kSearchTimeoutMs) {
        const auto start = Clock::now();
        for (;;) {
            const int left = timeout_ms - Milliseconds(start);
            std::optional<std::string> line = process.ReadLine(left > 0 ? left : 1);
            if (!line) return std::nullopt;
            if (line->rfind("bestmove", 0) == 0) return *line;
            if (before) before->push_back(*line);
        }
    }
    // Fails when a bestmove line comes within the time; other lines are allowed.
    testing::AssertionResult NoBestMoveFor(int milliseconds) {
        const auto start = Clock::now();
        for (int left = milliseconds; left > 0; left = milliseconds - Milliseconds(start)) {
            std::optional<std::string> line = process.ReadLine(left);
            if (!line) break;
            if (line->rfind("bestmove", 0) == 0) return testing::AssertionFailure() << "early: " << *line;
        }
        return testing::AssertionSuccess();
    }
};

// The position after the long algebraic moves, or a failure of the calling test.
Position After(const char* fen, const std::vector<std::string>& moves) {
    Position position = LoadTestPosition(fen);
    for (const std::string& text : moves) {
        Move move = FindMove(position, text.c_str());
        EXPECT_NE(LegalMoveOrNone(position, move), NoMove) << text;
        UndoRecord undo;
        MakeMove(position, undo, &move, 0);
    }
    return position;
}

// `bestmove X [ponder Y]` with X legal in `position` and Y legal after it.
testing::AssertionResult IsLegalBestMove(const std::optional<std::string>& line, const Position& position) {
    if (!line) return testing::AssertionFailure() << "no bestmove";
    static const std::regex form(R"(bestmove ([a-h][1-8][a-h][1-8][qrbn]?)( ponder ([a-h][1-8][a-h][1-8][qrbn]?))?)");
    std::smatch parts;
    if (!std::regex_match(*line, parts, form)) return testing::AssertionFailure() << "bad form: " << *line;
    Move move = LegalMoveOrNone(position, FindMove(position, parts[1].str().c_str()));
    if (move == NoMove) return testing::AssertionFailure() << "illegal: " << *line;
    if (parts[3].matched) {
        Position   after = position;
        UndoRecord undo;
        MakeMove(after, undo, &move, 0);
        if (LegalMoveOrNone(after, FindMove(after, parts[3].str().c_str())) == NoMove)
            return testing::AssertionFailure() << "illegal ponder move: " << *line;
    }
    return testing::AssertionSuccess();
}

// Every info line with a pv has the full form and legal moves from `position`.
testing::AssertionResult InfoLinesAreWellFormed(const std::vector<std::string>& lines, const Position& position,
                                                int* deepest = nullptr) {
    static const std::regex form(
        R"(info depth (\d+) seldepth \d+ score (cp -?\d+|mate -?[1-9]\d*)( lowerbound| upperbound)? )"
        R"(nodes \d+ nps \d+ time \d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");
    int count = 0;
    for (const std::string& line : lines) {
        if (line.rfind("info string", 0) == 0) continue;
        std::smatch parts;
        if (!std::regex_match(line, parts, form)) return testing::AssertionFailure() << "bad info: " << line;
        ++count;
        if (deepest) *deepest = std::max(*deepest, std::stoi(parts[1].str()));
        Position copy = position;
        const std::string pv = line.substr(line.find(" pv ") + 4);
        for (std::size_t at = 0; at < pv.size();) {
            const std::size_t end  = std::min(pv.find(' ', at), pv.size());
            Move              move = LegalMoveOrNone(copy, FindMove(copy, pv.substr(at, end - at).c_str()));
            if (move == NoMove) return testing::AssertionFailure() << "illegal pv move: " << line;
            UndoRecord undo;
            MakeMove(copy, undo, &move, 0);
            at = end + 1;
        }
    }
    if (count == 0) return testing::AssertionFailure() << "no info line";
    return testing::AssertionSuccess();
}

TEST(ProtocolUci, HandshakeOnlyAsTheFirstLine) {
    {
        UciEngine engine;
        ASSERT_TRUE(engine.Start());
        // Repeated, it answers again; xboard words mean nothing here.
        ASSERT_TRUE(engine.Send("uci"));
        EXPECT_TRUE(engine.process.ExpectLines(kIdentity));
        ASSERT_TRUE(engine.Send("debug on"));
        ASSERT_TRUE(engine.Send("protover 2"));
        EXPECT_TRUE(engine.process.ExpectLine("info string unknown command protover"));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        EXPECT_TRUE(engine.process.Quit());
        auto records = engine.process.LogRecords();
        EXPECT_NE(protocol::FindLogRecord(records, "INPUT", "uci "), nullptr);
        EXPECT_NE(protocol::FindLogRecord(records, "OUTPUT", "uciok"), nullptr);
        EXPECT_NE(protocol::FindLogRecord(records, "OUTPUT", "readyok"), nullptr);
    }
    {
        // After any other first line the engine speaks xboard, and `uci` is unknown.
        EngineProcess engine;
        ASSERT_TRUE(engine.StartReady());
        EXPECT_TRUE(protocol::RunScenario(engine, {{"xboard", {""}},
                                                   {"uci", {"Error (unknown command): uci"}},
                                                   {"isready", {"Error (unknown command): isready"}}}));
        EXPECT_TRUE(engine.Quit());
    }
}

TEST(ProtocolUci, PositionPlaysCastlingEnPassantAndPromotions) {
    struct Case {
        const char* command;
        const char* fen;   // the game position the engine logs afterwards
    };
    const Case cases[] = {
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
         "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1 moves e8c8 e1g1",
         "2kr3r/8/8/8/8/8/8/R4RK1 b - - 2 2"},
        {"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
         "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
        {"position fen r3k3/1P6/8/8/8/8/6p1/4K3 w q - 0 1 moves b7a8n g2g1q",
         "N3k3/8/8/8/8/8/8/4K1q1 w - - 0 2"},
        {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves a7a8r", "R3k3/8/8/8/8/8/8/4K3 b - - 0 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        UciEngine engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.Send(c.command));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        ASSERT_TRUE(engine.process.Quit());
        std::vector<protocol::LogRecord> records = engine.process.LogRecords();
        const protocol::LogRecord*       last    = nullptr;
        for (const protocol::LogRecord& record : records)
            if (record.kind == "INFO" && record.text.rfind("New Position: ", 0) == 0) last = &record;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->text, std::string("New Position: ") + c.fen);
    }
}

TEST(ProtocolUci, BadPositionsAreReportedAndLeaveTheGameAsItWas) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.Send("setoption name OwnBook value false"));
    ASSERT_TRUE(engine.Send("position startpos moves d2d4"));
    const char* bad[] = {
        "position startpos moves d2d4 e7e5 e1e3",   // illegal
        "position startpos moves d2d4 d7d5 e2e4x",  // not a move word
        "position startpos moves d2d4 0000",
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1",   // no kings
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1 moves e2e4",
        "position startpos e2e4",
        "position",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(engine.Send(line));
        EXPECT_TRUE(engine.process.ExpectLine(protocol::StartsWith("info string ")));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
    }
    // Black is still to move after 1. d4, and the game goes on from there.
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen, {"d2d4"})));
    ASSERT_TRUE(engine.Send("position startpos moves d2d4 d7d5 c2c4"));
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen, {"d2d4", "d7d5", "c2c4"})));
    EXPECT_TRUE(engine.process.Quit());
}

// A game of `plies` random legal moves from the start (a fixed seed), never into a
// position without a legal move: its long algebraic moves, and where it ends.
std::vector<std::string> RandomGame(int plies, Position& last) {
    std::mt19937             random(20250101);
    std::vector<std::string> moves;
    last = LoadTestPosition(protocol::kStartFen);
    while (int(moves.size()) < plies) {
        MoveList  list;
        const int count = GenerateLegalMoves(last, list);
        for (int tries = 0;; ++tries) {
            Move       move = list.moves[random() % unsigned(count)];
            Position   next = last;
            UndoRecord undo;
            MakeMove(next, undo, &move, 0);
            MoveList replies;
            if (GenerateLegalMoves(next, replies) == 0 && tries < 100) continue;
            char text[8];
            MoveToLongAlgebraic(last, move, text);
            moves.push_back(text);
            last = next;
            break;
        }
    }
    return moves;
}

std::string PositionCommand(const std::vector<std::string>& moves, std::size_t count) {
    std::string line = "position startpos moves";
    for (std::size_t i = 0; i < count; ++i) line += " " + moves[i];
    return line;
}

// Front ends send the whole game every move: a list far longer than any piece a line
// was ever read in, up to as many moves as the game record holds, is taken whole. One
// move more is refused and leaves the game as it was.
TEST(ProtocolUci, LongMoveListsAreTakenWholeUpToTheGameRecord) {
    Position                       last;
    const std::vector<std::string> game = RandomGame(5001, last);
    UciEngine                      engine;
    ASSERT_TRUE(engine.Start());
    // An odd count leaves Black to move: a move for the old position would be White's.
    for (std::size_t plies : {std::size_t(501), std::size_t(5000)}) {
        SCOPED_TRACE(plies);
        const std::vector<std::string> moves(game.begin(), game.begin() + std::ptrdiff_t(plies));
        ASSERT_TRUE(engine.Send(PositionCommand(game, plies)));
        ASSERT_TRUE(engine.Send("go depth 2"));
        EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen, moves)));
    }
    ASSERT_TRUE(engine.Send(PositionCommand(game, 5001)));
    EXPECT_TRUE(engine.process.ExpectLine("info string position: 5001 moves, more than the 5000 a game holds"));
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen,
                                                         std::vector<std::string>(game.begin(), game.end() - 1))));
    EXPECT_TRUE(engine.process.Quit());
}

TEST(ProtocolUci, OverLongLineIsRefusedWhole) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    const std::string refused = "info string line of more than 65536 characters refused";
    for (const std::string& line : {std::string(65537, 'x'), "isready " + std::string(70000, ' ') + "quit",
                                    "position startpos moves" + std::string(70000, ' ') + " e2e4"}) {
        ASSERT_TRUE(engine.Send(line));
        EXPECT_TRUE(engine.process.ExpectLine(refused));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
    }
    // The start position is still the game: White moves.
    ASSERT_TRUE(engine.Send("go depth 1"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), LoadTestPosition(protocol::kStartFen)));
    EXPECT_TRUE(engine.process.Quit());
}

TEST(ProtocolUci, IsreadyFollowsEverythingBeforeItAndAnswersDuringSearches) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    // Written at once: readyok only after the option and the position were taken in.
    ASSERT_TRUE(engine.process.SendRaw("setoption name Hash value 32\nposition startpos moves e2e4\nisready\n"));
    EXPECT_TRUE(engine.process.ExpectLine("readyok"));
    // The log copy of an output line follows the line itself.
    ASSERT_TRUE(engine.process.WaitForLogRecord("OUTPUT", "readyok"));
    auto records = engine.process.LogRecords();
    const protocol::LogRecord* created =
        protocol::FindLogRecord(records, "INFO", protocol::StartsWith("HashTable created 1572864 elements"));
    const protocol::LogRecord* ready = protocol::FindLogRecord(records, "OUTPUT", "readyok");
    ASSERT_NE(created, nullptr);
    ASSERT_NE(ready, nullptr);
    EXPECT_LT(created, ready);
    // During an infinite search it answers at once, and the search goes on.
    ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
    ASSERT_TRUE(engine.Send("go infinite"));
    std::optional<std::vector<std::string>> during = engine.Ready(3000);
    ASSERT_TRUE(during);
    for (const std::string& line : *during) EXPECT_EQ(line.rfind("bestmove", 0), std::string::npos) << line;
    EXPECT_TRUE(engine.NoBestMoveFor(300));
    ASSERT_TRUE(engine.Send("stop"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(nullptr, 3000), LoadTestPosition(kMiddleGameFen)));
    EXPECT_TRUE(engine.process.Quit());
}

TEST(ProtocolUci, GoDepthNodesAndTheBook) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start(WithBooks()));
    const Position middle = LoadTestPosition(kMiddleGameFen);
    ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
    for (int depth : {1, 4}) {
        SCOPED_TRACE(depth);
        ASSERT_TRUE(engine.Send("go depth " + std::to_string(depth)));
        std::vector<std::string> info;
        EXPECT_TRUE(IsLegalBestMove(engine.BestMove(&info), middle));
        int deepest = 0;
        EXPECT_TRUE(InfoLinesAreWellFormed(info, middle, &deepest));
        EXPECT_EQ(deepest, depth);
    }
    ASSERT_TRUE(engine.Send("go nodes 30000"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), middle));
    EXPECT_TRUE(engine.process.WaitForLogRecord("INFO", "Aborting due to node limit"));

    // The book answers the start position without a search, unless it is switched off.
    ASSERT_TRUE(engine.Send("ucinewgame"));
    ASSERT_TRUE(engine.Send("position startpos"));
    ASSERT_TRUE(engine.Send("go depth 3"));
    std::vector<std::string> lines;
    std::optional<std::string> best = engine.BestMove(&lines);
    ASSERT_TRUE(IsLegalBestMove(best, LoadTestPosition(protocol::kStartFen)));
    EXPECT_EQ(lines, std::vector<std::string>{"info string book move " + best->substr(9)});
    // Never while the front end waits for stop or ponderhit: those search.
    for (const char* go : {"go infinite", "go ponder"}) {
        ASSERT_TRUE(engine.Send(go));
        EXPECT_TRUE(engine.process.ExpectLine(protocol::StartsWith("info depth 1 ")));
        ASSERT_TRUE(engine.Send("stop"));
        EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), LoadTestPosition(protocol::kStartFen)));
    }
    ASSERT_TRUE(engine.Send("setoption name OwnBook value false"));
    ASSERT_TRUE(engine.Send("go depth 3"));
    lines.clear();
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(&lines), LoadTestPosition(protocol::kStartFen)));
    EXPECT_TRUE(InfoLinesAreWellFormed(lines, LoadTestPosition(protocol::kStartFen)));
    EXPECT_TRUE(engine.process.Quit());
}

TEST(ProtocolUci, ClockLimitsGiveTheEnginesOwnAllocation) {
    struct Case {
        const char* position;
        const char* go;
        int         allocation;   // logged by StartMove
    };
    const Case cases[] = {
        // Black to move at move 1 uses btime: a game in one period, 50 moves expected.
        {"position startpos moves e2e4", "go wtime 100000 btime 2500 winc 0 binc 0", (2500 - 500) / 50 * 3 / 4},
        {"position startpos moves e2e4", "go wtime 2500 btime 30000 movestogo 10", (30000 - 500) / 10},
        // At move 30 the estimate has counted down to 21.
        {"position fen " "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 30",
         "go wtime 21500 btime 1000", 21000 * 3 / 4 / 21},
        {"position startpos", "go movetime 400", 360},
        {"position startpos", "go wtime 100 btime 100", 0},
        // Three quarters of the side's own increment on top, short of the clock less
        // the reserve (half of a clock below a second).
        {"position startpos moves e2e4", "go wtime 100000 btime 2500 winc 0 binc 2000", (2500 - 500) / 50 * 3 / 4 + 1500},
        {"position startpos moves e2e4", "go wtime 100000 btime 2500 winc 4000 binc 0", (2500 - 500) / 50 * 3 / 4},
        {"position startpos moves e2e4", "go wtime 100000 btime 2500 winc 0 binc 4000", 2000},
        {"position startpos", "go wtime 300 btime 300 winc 1000 binc 1000", 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        UciEngine engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.Send("setoption name OwnBook value false"));
        ASSERT_TRUE(engine.Send(c.position));
        const auto start = Clock::now();
        ASSERT_TRUE(engine.Send(c.go));
        ASSERT_TRUE(engine.BestMove());
        EXPECT_LE(Milliseconds(start), c.allocation + 1000);
        ASSERT_TRUE(engine.process.Quit());
        auto records = engine.process.LogRecords();
        EXPECT_NE(protocol::FindLogRecord(records, "INFO",
                                          "StartMove: Move time allocated " + std::to_string(c.allocation)),
                  nullptr);
    }
}

// Ke2 (e1e2) is White's only move: under movetime or the clock it goes out after the
// first iteration with one info line; a depth limit, infinite and ponder search as ever.
TEST(ProtocolUci, AForcedMoveIsAnsweredAtOnceUnderAClock) {
    constexpr const char* kForcedFen = "rn2kbnr/2p1pp2/b2p2pp/p7/PpP1P3/BP4qP/R1NP2P1/3QKBNR w kq - 2 15";
    const Position forced = LoadTestPosition(kForcedFen);
    struct Case {
        const char* go;
        const char* release;   // sent once the search is past depth 2, if any
        int         deepest;   // 0: more than 2
        int         lines;     // info lines with a pv; 0: any number
    };
    const Case cases[] = {
        {"go movetime 60000", nullptr, 1, 1},
        {"go wtime 300000 btime 300000", nullptr, 1, 1},
        {"go wtime 300000 btime 300000 winc 2000 binc 2000 movestogo 20", nullptr, 1, 1},
        {"go depth 5", nullptr, 5, 0},
        {"go infinite", "stop", 0, 0},
        {"go ponder wtime 300000 btime 300000", "ponderhit", 0, 0},
    };
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        ASSERT_TRUE(engine.Send("position fen " + std::string(kForcedFen)));
        ASSERT_TRUE(engine.Send(c.go));
        std::vector<std::string> info;
        if (c.release) {
            for (;;) {
                std::optional<std::string> line = engine.process.ReadLine(kSearchTimeoutMs);
                ASSERT_TRUE(line) << "no info line past depth 2";
                ASSERT_NE(line->rfind("bestmove", 0), 0u) << "early: " << *line;
                info.push_back(*line);
                if (line->rfind("info depth 3 ", 0) == 0) break;
            }
            ASSERT_TRUE(engine.Send(c.release));
        }
        std::optional<std::string> best = engine.BestMove(&info, 5000);
        ASSERT_TRUE(IsLegalBestMove(best, forced));
        EXPECT_EQ(best->substr(0, 13), "bestmove e1e2");
        int deepest = 0;
        EXPECT_TRUE(InfoLinesAreWellFormed(info, forced, &deepest));
        if (c.deepest) {
            EXPECT_EQ(deepest, c.deepest);
        } else {
            EXPECT_GT(deepest, 2);
        }
        if (c.lines) {
            EXPECT_EQ(int(info.size()), c.lines);
        }
    }
    EXPECT_TRUE(engine.process.Quit());
}

TEST(ProtocolUci, InfiniteAndPonderWaitForTheFrontEnd) {
    const Position mate = LoadTestPosition(kMateInOneFen);
    for (const char* go : {"go infinite", "go ponder wtime 10000 btime 10000"}) {
        SCOPED_TRACE(go);
        UciEngine engine;
        ASSERT_TRUE(engine.Start());
        // The search finds the mate at once and stops deepening; the move still waits.
        ASSERT_TRUE(engine.Send("position fen " + std::string(kMateInOneFen)));
        ASSERT_TRUE(engine.Send(go));
        EXPECT_TRUE(engine.NoBestMoveFor(500));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        ASSERT_TRUE(engine.Send(std::string(go) == "go infinite" ? "stop" : "ponderhit"));
        std::optional<std::string> best = engine.BestMove(nullptr, 3000);
        EXPECT_TRUE(IsLegalBestMove(best, mate));
        EXPECT_EQ(best.value_or("").substr(0, 13), "bestmove a1a8");
        // Stop or ponderhit after the bestmove does nothing.
        ASSERT_TRUE(engine.Send("stop"));
        ASSERT_TRUE(engine.Send("ponderhit"));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        EXPECT_TRUE(engine.process.Quit());
    }
}

TEST(ProtocolUci, PonderhitTurnsThePonderSearchIntoTheMovesSearch) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    const std::string moves = "position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3";
    const Position    after = After(protocol::kStartFen, {"d2d4", "d7d5", "c2c4", "e7e6", "b1c3"});
    // Hit: the search goes on under the clock given with the go.
    ASSERT_TRUE(engine.Send(moves));
    ASSERT_TRUE(engine.Send("go ponder wtime 20000 btime 20000 movestogo 20"));
    EXPECT_TRUE(engine.NoBestMoveFor(1000));
    ASSERT_TRUE(engine.Send("ponderhit"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(nullptr, 3000), after));
    EXPECT_TRUE(engine.process.WaitForLogRecord("INFO", "Ponder move played, switching to search"));
    // Miss: stop gives a bestmove at once, which the front end ignores, then the real
    // position comes.
    ASSERT_TRUE(engine.Send(moves));
    ASSERT_TRUE(engine.Send("go ponder wtime 20000 btime 20000"));
    EXPECT_TRUE(engine.NoBestMoveFor(500));
    const auto stopped = Clock::now();
    ASSERT_TRUE(engine.Send("stop"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(nullptr, 3000), after));
    EXPECT_LT(Milliseconds(stopped), 1000);
    ASSERT_TRUE(engine.Send("position startpos moves d2d4 d7d5 c2c4 e7e6 g1f3"));
    ASSERT_TRUE(engine.Send("go movetime 200"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen, {"d2d4", "d7d5", "c2c4", "e7e6", "g1f3"})));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.process.Quit());
}

// With four search threads: go infinite waits for stop, a ponder search for ponderhit,
// and each go gets exactly one bestmove, legal in its position.
TEST(ProtocolThreads, UciInfiniteStopAndPonderhitWithFourThreads) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.Send("setoption name Threads value 4"));
    ASSERT_TRUE(engine.Send("setoption name OwnBook value false"));
    const Position middle = LoadTestPosition(kMiddleGameFen);
    ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
    ASSERT_TRUE(engine.Send("go infinite"));
    EXPECT_TRUE(engine.NoBestMoveFor(700));
    ASSERT_TRUE(engine.Send("stop"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(nullptr, 3000), middle));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.process.WaitForLogRecord("INFO", "Search threads: 4"));

    ASSERT_TRUE(engine.Send("position startpos moves d2d4 d7d5 c2c4"));
    ASSERT_TRUE(engine.Send("go ponder wtime 20000 btime 20000 movestogo 20"));
    EXPECT_TRUE(engine.NoBestMoveFor(500));
    ASSERT_TRUE(engine.Send("ponderhit"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(nullptr, 3000), After(protocol::kStartFen, {"d2d4", "d7d5", "c2c4"})));
    // Out of range is clamped, and taken at the next search.
    ASSERT_TRUE(engine.Send("setoption name Threads value 1000"));
    ASSERT_TRUE(engine.Send("go depth 3"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen, {"d2d4", "d7d5", "c2c4"})));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.process.WaitForLogRecord("INFO", "Search threads: 256"));
    EXPECT_TRUE(engine.process.Quit());
}

TEST(ProtocolUci, OneBestMoveForEveryGoAndNoneOfTheXboardLines) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.Send("setoption name OwnBook value false"));
    // No legal move: checkmated, and stalemated.
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        ASSERT_TRUE(engine.Send("position fen " + std::string(fen)));
        ASSERT_TRUE(engine.Send("go depth 3"));
        EXPECT_EQ(engine.BestMove(), "bestmove 0000");
    }
    // The mate is played as a bestmove, with no game-end line; a position the rules have
    // drawn still gets a move, for the front end judges the game.
    ASSERT_TRUE(engine.Send("position fen " + std::string(kMateInOneFen)));
    ASSERT_TRUE(engine.Send("go depth 2"));
    std::vector<std::string> info;
    EXPECT_EQ(engine.BestMove(&info), "bestmove a1a8");
    ASSERT_FALSE(info.empty());
    EXPECT_NE(info.back().find(" score mate 1 "), std::string::npos) << info.back();
    ASSERT_TRUE(engine.Send("position fen 4k3/8/8/8/8/8/8/4KB2 w - - 99 80 moves f1b5"));
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After("4k3/8/8/8/8/8/8/4KB2 w - - 99 80", {"f1b5"})));
    // A go while another search runs ends that one with its own bestmove first.
    ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
    ASSERT_TRUE(engine.Send("go infinite"));
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), LoadTestPosition(kMiddleGameFen)));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), LoadTestPosition(kMiddleGameFen)));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.process.Quit());
    for (const std::string& line : engine.process.Transcript()) {
        EXPECT_EQ(line.rfind("move ", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("Hint:", 0), std::string::npos) << line;
        EXPECT_EQ(line.find("{"), std::string::npos) << line;
    }
}

TEST(ProtocolUci, SetoptionIgnoresUnknownNamesAndBadValues) {
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    const char* ignored[] = {
        "setoption name Hash value 0",       "setoption name Hash value 4096",
        "setoption name Hash value lots",    "setoption name Hash",
        "setoption name OwnBook value yes",  "setoption name Ponder value 1",
        "setoption name Threads value x",    "setoption value 3",
        "setoption name Threads value 0",   // clamped to 1, with a warning
    };
    for (const char* line : ignored) ASSERT_TRUE(engine.Send(line));
    ASSERT_TRUE(engine.Send("setoption name hash value 2"));   // names in any case
    ASSERT_TRUE(engine.Send("setoption name Ponder value true"));
    ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
    ASSERT_TRUE(engine.Send("go depth 3"));
    ASSERT_TRUE(engine.BestMove());
    ASSERT_TRUE(engine.Send("setoption name Clear Hash"));
    EXPECT_TRUE(engine.ExpectNothingPrinted());
    EXPECT_TRUE(engine.process.Quit());
    auto records = engine.process.LogRecords();
    int  warnings = 0;
    for (const protocol::LogRecord& record : records) warnings += record.kind == "WARNING";
    EXPECT_EQ(warnings, int(std::size(ignored)));
    // 2 MB, and no other table was made after the one at start-up.
    int created = 0;
    for (const protocol::LogRecord& record : records)
        created += record.kind == "INFO" && record.text.rfind("HashTable created", 0) == 0;
    EXPECT_EQ(created, 2);
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", protocol::StartsWith("HashTable created 98304 elements")),
              nullptr);
    EXPECT_NE(protocol::FindLogRecord(records, "INFO", "Hash table cleared"), nullptr);
}

// A Hash set during a search does not end it: the bestmove still waits for stop, and the
// table is made once the search has ended, also after one that waited for stop.
TEST(ProtocolUci, HashDuringASearchIsTakenAfterIt) {
    for (const char* go : {"go infinite", "go infinite depth 2"}) {
        SCOPED_TRACE(go);
        UciEngine engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
        ASSERT_TRUE(engine.Send(go));
        ASSERT_TRUE(engine.process.ExpectLine(protocol::StartsWith("info depth")));
        ASSERT_TRUE(engine.Send("setoption name Hash value 32"));
        EXPECT_TRUE(engine.NoBestMoveFor(500));
        ASSERT_TRUE(engine.Send("stop"));
        EXPECT_TRUE(IsLegalBestMove(engine.BestMove(nullptr, 3000), LoadTestPosition(kMiddleGameFen)));
        EXPECT_TRUE(engine.ExpectNothingPrinted());
        EXPECT_TRUE(engine.process.Quit());
        auto records = engine.process.LogRecords();
        const protocol::LogRecord* best =
            protocol::FindLogRecord(records, "OUTPUT", protocol::StartsWith("bestmove"));
        const protocol::LogRecord* created =
            protocol::FindLogRecord(records, "INFO", protocol::StartsWith("HashTable created 1572864 elements"));
        ASSERT_NE(best, nullptr);
        ASSERT_NE(created, nullptr);
        EXPECT_LT(best, created);
    }
}

TEST(ProtocolUci, QuitDuringASearchEndsTheProcess) {
    for (const char* go : {"go infinite", "go ponder", "go wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        UciEngine engine;
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.Send("position fen " + std::string(kMiddleGameFen)));
        ASSERT_TRUE(engine.Send(go));
        ASSERT_TRUE(engine.process.ExpectLine(protocol::StartsWith("info depth")));
        EXPECT_TRUE(engine.process.Quit());
    }
}

}  // namespace

namespace {

// `bench` in UCI mode: the signature line, nothing of UCI's search output, and a new game.
// Slow: it runs the whole benchmark.
TEST(ProtocolUciSlow, BenchGivesTheSignatureLine) {
    std::ifstream signature_file(TOLVAR_SIGNATURE_FILE);
    std::string   signature;
    signature_file >> signature;
    UciEngine engine;
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.Send("position startpos moves d2d4"));
    ASSERT_TRUE(engine.Send("bench"));
    const std::regex total("([0-9]+) nodes [0-9]+ nps");
    for (;;) {
        const std::optional<std::string> line = engine.process.ReadLine(300000);
        ASSERT_TRUE(line.has_value()) << "no total line";
        EXPECT_NE(line->rfind("bestmove", 0), 0u) << *line;
        EXPECT_NE(line->rfind("info", 0), 0u) << *line;
        std::smatch match;
        if (std::regex_match(*line, match, total)) {
            EXPECT_EQ(match[1].str(), signature);
            break;
        }
    }
    ASSERT_TRUE(engine.Send("position startpos moves e2e4"));
    ASSERT_TRUE(engine.Send("go depth 2"));
    EXPECT_TRUE(IsLegalBestMove(engine.BestMove(), After(protocol::kStartFen, {"e2e4"})));
    EXPECT_TRUE(engine.process.Quit());
}

}  // namespace
