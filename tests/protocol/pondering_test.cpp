// Pondering through the protocol: every opponent move gets an answer, whether it meets a
// running ponder search, a reply stored by a finished one, or an idle engine; nothing is
// played in force mode; take-back and set-up leave nothing of the old guess behind. Every
// scenario checks every thinking line and every "Hint:" line against the game it
// belongs to.
#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/search_settings.h"
#include "rules/fen.h"
#include "rules/make_move.h"
#include "rules/move_gen.h"
#include "rules/notation.h"
#include "support/protocol_harness.h"
#include "support/test_positions.h"

namespace {

using protocol::EngineProcess;

// Generous: searches here are short, but the machine is shared and the same tests run
// under ThreadSanitizer.
constexpr int kReplyTimeoutMs = 15000;

// White mates in two: 1. Re8+ Rxe8 (forced) 2. Qxe8#. Black, to move, plays a7a6 first,
// so that the engine plays White and ponders on the forced reply, where the mate in one
// ends the ponder search at its first iteration with the mating reply stored.
constexpr const char* kMateInTwoFen = "1r5k/p5pp/8/8/8/8/4RPPP/4Q1K1 b - - 0 1";
// The same with a second rook each: mate in three, so that the ponder search on the
// forced reply stops at depth 6 (a mate in two) with a reply stored that does not end
// the game.
constexpr const char* kMateInThreeFen = "1rr4k/p5pp/8/8/8/4R3/4RPPP/4Q1K1 b - - 0 1";
// Whatever White plays, Black takes the last pawn and leaves a lone bishop.
constexpr const char* kLastPawnFen = "8/8/Pk6/8/8/8/7B/7K w - - 0 1";
// Both sides may castle on the king's side, Black to move; the engine takes on e4 and
// expects White to castle, after which Black still may.
constexpr const char* kBothCastleFen =
    "r1bqk2r/pppp1ppp/2n2n2/2b5/2BpP3/5N2/PPP2PPP/RNBQK2R b KQkq - 0 5";
constexpr const char* kMiddleGameFen =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 8";
// White has only pawn moves, each answered by Re1#: the engine's hint mates it, and its
// ponder search starts from a root without moves.
constexpr const char* kMatedByTheHintFen = "4r3/8/8/8/8/p7/P1k4P/K7 w - - 0 1";

std::string SanOf(const Position& position, Move move) {
    char text[SanBufferLength];
    MoveToSan(text, position, move);
    return text;
}

// The legal move that `text` names in `position`, coordinate or SAN, or NoMove.
Move ReadUserMove(const Position& position, const std::string& text) {
    Move move = NoMove;
    if (!ParseUserMove(text.c_str(), position, &move) || !FindLegalMove(position, &move))
        return NoMove;
    return move;
}

// The legal move whose SAN, as the engine writes it here, is exactly `text`, or NoMove.
Move ReadEngineSan(const Position& position, const std::string& text) {
    Move move = NoMove;
    if (ParseSanMove(text.c_str(), position, &move) != 2 || !FindLegalMove(position, &move))
        return NoMove;
    return SanOf(position, move) == text ? move : NoMove;
}

void Play(Position& position, Move move) {
    UndoRecord undo;
    MakeMove(position, undo, &move, 0);
}

bool SameMove(Move a, Move b) {
    return (a & ~Move(MOVE_GIVES_CHECK)) == (b & ~Move(MOVE_GIVES_CHECK));
}

// The game as the front end knows it, from the moves sent and the moves announced, and
// the positions the engine's other output may be relative to.
struct GameTracker {
    std::vector<Position>   history;       // every position of the game, the current last
    Position                ponder_root{}; // after the engine's last move, or the set-up
    std::optional<Position> hint_position; // ponder_root after the last hint
    Move                    hint      = NoMove;
    bool                    analysing = false;
    std::vector<Position>   analysis_roots; // every position since analysis began
    // Roots that were current before a command that replaces the game; the output the
    // engine printed before it took that command in may refer to them.
    std::vector<Position>    passing_roots;
    std::optional<Position>  passing_ponder_root;
    bool                     game_over      = false;
    int                      engine_moves   = 0;
    int                      hints          = 0;
    int                      thinking_lines = 0;
    int                      status_lines   = 0;
    std::vector<std::string> faults;
    std::vector<std::string> others; // lines of no kind the tracker knows

    explicit GameTracker(const char* fen = protocol::kStartFen) { Reset(fen); }

    const Position& Game() const { return history.back(); }

    void Reset(const char* fen) {
        history     = {LoadTestPosition(fen)};
        ponder_root = Game();
        hint_position.reset();
        hint      = NoMove;
        game_over = false;
        analysis_roots.clear();
        if (analysing) analysis_roots.push_back(Game());
    }

    // Before a command that replaces the game: keep the current roots for the output
    // that may still come from before it.
    void BeginTransition() {
        passing_roots       = ThinkingRoots();
        passing_ponder_root = ponder_root;
    }
    void EndTransition() {
        passing_roots.clear();
        passing_ponder_root.reset();
    }

    void PlayOpponent(Move move) {
        Position next = Game();
        Play(next, move);
        history.push_back(next);
        if (analysing) analysis_roots.push_back(next);
    }

    void TakeBack(int plies) {
        for (int i = 0; i < plies && history.size() > 1; ++i)
            history.pop_back();
        hint_position.reset();
        hint      = NoMove;
        game_over = false;
        if (analysing) analysis_roots.push_back(Game());
    }

    std::vector<Position> ThinkingRoots() const {
        std::vector<Position> roots = {Game()};
        if (hint_position) roots.push_back(*hint_position);
        roots.insert(roots.end(), analysis_roots.begin(), analysis_roots.end());
        roots.insert(roots.end(), passing_roots.begin(), passing_roots.end());
        return roots;
    }

    void Fault(const std::string& line, const std::string& why) {
        faults.push_back(why + ": \"" + line + "\"");
    }

    void Observe(const std::string& line) {
        static const std::regex thinking(R"((\d+) (-?\d+) (\d+) (\d+)((?: \S+)*))");
        static const std::regex result(R"((1-0|0-1|1/2-1/2) \{.*\})");
        std::smatch             match;
        if (line.rfind("move ", 0) == 0) {
            ObserveMove(line, line.substr(5));
        } else if (line.rfind("Hint: ", 0) == 0) {
            ObserveHint(line, line.substr(6));
        } else if (std::regex_match(line, match, thinking)) {
            ObserveThinking(line, match[5].str());
        } else if (std::regex_match(line, result)) {
            if (game_over) Fault(line, "a second result for the same game");
            game_over = true;
        } else if (line.rfind("pong ", 0) == 0) {
            // The answer to a ping of the test's own.
        } else if (line.rfind("stat01: ", 0) == 0) {
            ++status_lines;
        } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            Fault(line, "unreadable thinking line");
        } else {
            others.push_back(line);
        }
    }

    void ObserveMove(const std::string& line, const std::string& text) {
        if (game_over) Fault(line, "a move after the end of the game");
        const Move move = ReadEngineSan(Game(), text);
        if (move == NoMove) {
            Fault(line, "not a legal move in " + WriteFen(Game()));
            return;
        }
        ++engine_moves;
        Position next = Game();
        Play(next, move);
        history.push_back(next);
        ponder_root = next;
        hint_position.reset();
        hint = NoMove;
    }

    void ObserveHint(const std::string& line, const std::string& text) {
        std::vector<Position> roots = {ponder_root};
        if (passing_ponder_root) roots.push_back(*passing_ponder_root);
        for (const Position& root : roots) {
            if (const Move move = ReadEngineSan(root, text); move != NoMove) {
                ++hints;
                hint          = move;
                hint_position = root;
                Play(*hint_position, move);
                return;
            }
        }
        Fault(line, "not a legal move in " + WriteFen(ponder_root));
    }

    // Every move of the variation, the first on its root and each on the position the
    // ones before it left, and none after a draw by the fifty-move rule.
    void ObserveThinking(const std::string& line, const std::string& tail) {
        std::vector<std::string> moves;
        std::istringstream       words(tail);
        for (std::string word; words >> word;)
            moves.push_back(word);
        if (!moves.empty() && (moves.back() == "++" || moves.back() == "--")) moves.pop_back();
        if (moves.empty()) {
            Fault(line, "a thinking line without a variation");
            return;
        }
        ++thinking_lines;
        for (const Position& root : ThinkingRoots()) {
            Position position = root;
            bool     legal    = true;
            for (std::size_t i = 0; i < moves.size() && legal; ++i) {
                // A move that reaches the fifty-move limit draws: nothing follows it.
                const Move move =
                    position.halfmove_clock >= 100 ? NoMove : ReadEngineSan(position, moves[i]);
                legal = move != NoMove;
                if (legal) Play(position, move);
            }
            if (legal) return;
        }
        Fault(line, "a variation that does not replay from " + WriteFen(Game()));
    }

    // After a move that may have drawn by the fifty-move rule or by repetition.
    bool DrawByRulePossible() const {
        int seen = 0;
        for (const Position& position : history)
            seen += position.hash == Game().hash ? 1 : 0;
        return Game().halfmove_clock >= 100 || seen >= 3;
    }

    // A legal move for the side to move that is not the hint, chosen by `seed` among them.
    Move OtherMove(int seed = 0) const {
        MoveList          list;
        const int         count = GenerateLegalMoves(Game(), list);
        std::vector<Move> choices;
        for (int i = 0; i < count; ++i)
            if (!SameMove(list.moves[i], hint)) choices.push_back(list.moves[i]);
        if (choices.empty()) return NoMove;
        return choices[std::size_t(seed) % choices.size()];
    }
};

// An engine and the game it plays, with every line it prints read through the tracker.
class PonderSession {
  public:
    EngineProcess engine;
    GameTracker   tracker;

    // protover 2 (moves in SAN), new, and the given settings.
    testing::AssertionResult Start(const std::vector<std::string>& settings) {
        if (auto started = engine.StartReady(); !started) return started;
        std::vector<std::string> features = engine.Collect("protover 2");
        if (features.size() != 18)
            return testing::AssertionFailure()
                   << "protover printed " << features.size() << " lines";
        Command("new");
        for (const std::string& line : settings)
            Command(line);
        return Clean();
    }

    // Sends a line and reads everything up to a ping barrier. Commands that replace the
    // game are applied to the tracker at once; output printed before the engine took
    // them in may still refer to the old game.
    void Command(const std::string& line) {
        const bool replaces =
            line == "new" || line == "remove" || line == "undo" || line.rfind("setboard ", 0) == 0;
        if (replaces) tracker.BeginTransition();
        if (line == "new") {
            tracker.analysing = false;
            tracker.Reset(protocol::kStartFen);
        } else if (line == "remove" || line == "undo") {
            tracker.TakeBack(line == "remove" ? 2 : 1);
        } else if (line.rfind("setboard ", 0) == 0) {
            tracker.Reset(line.c_str() + 9);
        } else if (line == "analyze") {
            tracker.analysing      = true;
            tracker.analysis_roots = {tracker.Game()};
        } else if (line == "exit") {
            tracker.analysing = false;
            tracker.analysis_roots.clear();
        }
        for (const std::string& printed : engine.Collect(line))
            tracker.Observe(printed);
        if (replaces) tracker.EndTransition();
    }

    // Sends a line without a barrier. After `playother` the engine is the side not on
    // move and ponders from the game as it stands.
    testing::AssertionResult SendOnly(const std::string& line) {
        if (line == "playother") tracker.ponder_root = tracker.Game();
        return engine.Send(line);
    }

    // Plays the opponent's move (coordinate text) and sends it; no barrier, since the
    // engine is expected to answer.
    testing::AssertionResult Opponent(const std::string& text) {
        const Move move = ReadUserMove(tracker.Game(), text);
        if (move == NoMove)
            return testing::AssertionFailure()
                   << text << " is not legal in " << WriteFen(tracker.Game());
        tracker.PlayOpponent(move);
        last_sent_ = text;
        return engine.Send(text);
    }
    testing::AssertionResult OpponentMove(Move move) {
        if (move == NoMove)
            return testing::AssertionFailure() << "no move to play in " << WriteFen(tracker.Game());
        return Opponent(MoveText(tracker.Game(), move));
    }
    testing::AssertionResult PlayHint() {
        if (tracker.hint == NoMove) return testing::AssertionFailure() << "no hint to play";
        return OpponentMove(tracker.hint);
    }
    testing::AssertionResult PlayOther(int seed = 0) {
        return OpponentMove(tracker.OtherMove(seed));
    }

    // Reads lines until the tracker has seen one more engine move (or hint, or the end of
    // the game, as `reached` says).
    template <class Reached>
    testing::AssertionResult AwaitOutput(Reached&& reached, const char* what) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        while (!reached()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            std::optional<std::string> line = engine.ReadLine(left > 0 ? int(left) : 0);
            if (!line)
                return testing::AssertionFailure()
                       << "no " << what << " within " << kReplyTimeoutMs << " ms" << Context();
            tracker.Observe(*line);
        }
        return testing::AssertionSuccess();
    }
    testing::AssertionResult AwaitMove() {
        const int before = tracker.engine_moves;
        return AwaitOutput([&] { return tracker.engine_moves > before; }, "engine move");
    }
    // The engine's move, or the result line when the opponent's move ended the game.
    testing::AssertionResult AwaitMoveOrEnd() {
        const int before = tracker.engine_moves;
        return AwaitOutput([&] { return tracker.engine_moves > before || tracker.game_over; },
                           "engine move");
    }
    testing::AssertionResult AwaitHint() {
        const int before = tracker.hints;
        return AwaitOutput([&] { return tracker.hints > before; }, "hint");
    }
    testing::AssertionResult AwaitHintOrEnd() {
        const int before = tracker.hints;
        return AwaitOutput([&] { return tracker.hints > before || tracker.game_over; }, "hint");
    }
    testing::AssertionResult AwaitGameEnd() {
        return AwaitOutput([&] { return tracker.game_over; }, "result line");
    }

    // A barrier that reads everything before it.
    testing::AssertionResult Drain() {
        std::vector<std::string> printed;
        if (auto synced = engine.Sync(&printed); !synced) return synced;
        for (const std::string& line : printed)
            tracker.Observe(line);
        return testing::AssertionSuccess();
    }

    // Analysis answers no ping while it runs, so `analyze` goes without a barrier.
    testing::AssertionResult StartAnalysis() {
        tracker.analysing      = true;
        tracker.analysis_roots = {tracker.Game()};
        return engine.Send("analyze");
    }

    // A barrier: fails when anything but thinking and hint lines came before it.
    testing::AssertionResult NoMoveOrResult() {
        std::vector<std::string> printed;
        if (auto synced = engine.Sync(&printed); !synced) return synced;
        const int moves = tracker.engine_moves;
        for (const std::string& line : printed)
            tracker.Observe(line);
        if (tracker.engine_moves != moves || tracker.game_over)
            return testing::AssertionFailure() << "the engine moved or ended the game" << Context();
        return testing::AssertionSuccess();
    }
    // A barrier with nothing at all printed before it.
    testing::AssertionResult NothingPrinted() {
        std::vector<std::string> printed;
        if (auto synced = engine.Sync(&printed); !synced) return synced;
        for (const std::string& line : printed)
            tracker.Observe(line);
        if (!printed.empty())
            return testing::AssertionFailure()
                   << "printed \"" << printed.front() << "\"" << Context();
        return testing::AssertionSuccess();
    }

    // Waits until the ponder search that began with the last "Pondering move" record has
    // finished its iteration at `depth`, after which the mate it found ends it with a
    // stored reply.
    testing::AssertionResult AwaitPonderEnd(int depth) {
        const std::string iterate = "Iterate: Ply " + std::to_string(depth) + "/";
        const auto        deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        for (;;) {
            const auto  records = engine.LogRecords();
            std::size_t start   = records.size();
            for (std::size_t i = 0; i < records.size(); ++i)
                if (records[i].text.rfind("Pondering move ", 0) == 0) start = i;
            bool iterated = false;
            for (std::size_t i = start; i < records.size(); ++i) {
                if (records[i].text.rfind(iterate, 0) == 0) iterated = true;
                if (iterated && records[i].text.rfind("PRINCIPAL CONTINUATION", 0) == 0)
                    return testing::AssertionSuccess();
            }
            if (std::chrono::steady_clock::now() > deadline)
                return testing::AssertionFailure()
                       << "the ponder search did not finish depth " << depth << Context();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The log records from the last sent opponent move up to the engine's answer (its
    // move or a result line).
    std::vector<protocol::LogRecord> RecordsOfLastAnswer() {
        EXPECT_TRUE(Drain()); // the answer's OUTPUT record is written after its line
        const auto        records = engine.LogRecords();
        const std::string input   = protocol::InputRecordText(last_sent_);
        std::size_t       start   = records.size();
        for (std::size_t i = 0; i < records.size(); ++i)
            if (records[i].kind == "INPUT" && records[i].text == input) start = i;
        std::vector<protocol::LogRecord> answer;
        for (std::size_t i = start; i < records.size(); ++i) {
            answer.push_back(records[i]);
            const std::string& text = records[i].text;
            if (records[i].kind == "OUTPUT" &&
                (text.rfind("move ", 0) == 0 || text.rfind("1/2-1/2", 0) == 0 ||
                 text.rfind("1-0", 0) == 0 || text.rfind("0-1", 0) == 0))
                break;
        }
        return answer;
    }

    // `board` prints the game's position: its FEN line is the tracker's.
    testing::AssertionResult BoardShowsTheGame() {
        std::vector<std::string> printed = engine.Collect("board");
        const std::string        fen     = WriteFen(tracker.Game());
        for (const std::string& line : printed)
            if (line == fen) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "board does not show " << fen << " (" << printed.size()
                                           << " lines)";
    }
    // `.` during an analysis: one status line, whatever else the analysis prints.
    testing::AssertionResult OneStatusLine() {
        const int before = tracker.status_lines;
        Command(".");
        if (tracker.status_lines != before + 1)
            return testing::AssertionFailure() << tracker.status_lines - before << " status lines";
        return testing::AssertionSuccess();
    }

    // No faults in the output so far and no unexpected lines.
    testing::AssertionResult Clean() const {
        if (tracker.faults.empty() && tracker.others.empty()) return testing::AssertionSuccess();
        auto failure = testing::AssertionFailure();
        for (const std::string& fault : tracker.faults)
            failure << "\n  " << fault;
        for (const std::string& other : tracker.others)
            failure << "\n  unexpected line: \"" << other << "\"";
        return failure;
    }

    std::string Context() const { return "\n  game: " + WriteFen(tracker.Game()); }

  private:
    std::string last_sent_;
};

int CountRecords(const std::vector<protocol::LogRecord>& records, const std::string& prefix) {
    int count = 0;
    for (const auto& record : records)
        count += record.text.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

constexpr const char* kHitRecord  = "Ponder move played, switching to search";
constexpr const char* kMissRecord = "Aborting search due to opponent not playing the ponder move.";

// A scenario is a list of steps; each step's text is a command, a coordinate move or the
// depth at which a ponder search ends.
enum class Do {
    kCommand,   // send, then read up to a barrier
    kSend,      // send without a barrier
    kOpponent,  // the opponent's move, given
    kPlayHint,  // the opponent plays the engine's hint
    kPlayOther, // the opponent plays a legal move other than the hint
    kAwaitMove,
    kAwaitHint,
    kAwaitGameEnd,
    kAwaitPonderEnd, // text: the depth of the last iteration
    kNoMove,         // barrier: no move and no result came
    kNothing,        // barrier: nothing at all came
    kAnalyze,        // `analyze`, without a barrier
    kWait,           // text: milliseconds to let a search run
    kBoard,          // `board` shows the game the tracker knows
    kStatus,         // `.` gives one status line
};
struct Step {
    Do          what;
    std::string text = {};
};
struct Scenario {
    const char*       title;
    std::vector<Step> steps;
};

testing::AssertionResult RunSteps(PonderSession& session, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step&              step = steps[i];
        testing::AssertionResult done = testing::AssertionSuccess();
        switch (step.what) {
        case Do::kCommand:
            session.Command(step.text);
            break;
        case Do::kSend:
            done = session.SendOnly(step.text);
            break;
        case Do::kOpponent:
            done = session.Opponent(step.text);
            break;
        case Do::kPlayHint:
            done = session.PlayHint();
            break;
        case Do::kPlayOther:
            done = session.PlayOther();
            break;
        case Do::kAwaitMove:
            done = session.AwaitMove();
            break;
        case Do::kAwaitHint:
            done = session.AwaitHint();
            break;
        case Do::kAwaitGameEnd:
            done = session.AwaitGameEnd();
            break;
        case Do::kAwaitPonderEnd:
            done = session.AwaitPonderEnd(std::stoi(step.text));
            break;
        case Do::kNoMove:
            done = session.NoMoveOrResult();
            break;
        case Do::kNothing:
            done = session.NothingPrinted();
            break;
        case Do::kAnalyze:
            done = session.StartAnalysis();
            break;
        case Do::kWait:
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.text)));
            break;
        case Do::kBoard:
            done = session.BoardShowsTheGame();
            break;
        case Do::kStatus:
            done = session.OneStatusLine();
            break;
        }
        if (!done)
            return done << "\n  at step " << i + 1
                        << (step.text.empty() ? "" : " (" + step.text + ")");
    }
    return session.Clean();
}

// The engine as Black after 1. e4, pondering on its guess at White's second move.
std::vector<Step> Pondering(std::vector<Step> then) {
    std::vector<Step> steps = {{Do::kCommand, "hard"},
                               {Do::kCommand, "sd 3"},
                               {Do::kOpponent, "e2e4"},
                               {Do::kAwaitMove},
                               {Do::kAwaitHint}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// The engine as White in the mate in two, pondering finished with the mate stored.
std::vector<Step> ReplyStored(std::vector<Step> then) {
    std::vector<Step> steps = {{Do::kCommand, "hard"},
                               {Do::kCommand, "sd 4"},
                               {Do::kCommand, std::string("setboard ") + kMateInTwoFen},
                               {Do::kOpponent, "a7a6"},
                               {Do::kAwaitMove},
                               {Do::kAwaitHint},
                               {Do::kAwaitPonderEnd, "1"}};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

void RunScenarios(const std::vector<Scenario>& scenarios) {
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        PonderSession session;
        ASSERT_TRUE(session.Start({}));
        EXPECT_TRUE(RunSteps(session, scenario.steps));
        EXPECT_TRUE(session.engine.Quit());
    }
}

TEST(ProtocolPondering, EveryOpponentMoveGetsAnAnswer) {
    RunScenarios({
        {"a move after remove", Pondering({{Do::kOpponent, "g1f3"},
                                           {Do::kAwaitMove},
                                           {Do::kCommand, "remove"},
                                           {Do::kOpponent, "b1c3"},
                                           {Do::kAwaitMove}})},
        // playother ends force mode with a sync; the move that follows at once finds the
        // engine idle, with no ponder search to take it.
        {"a move after playother", Pondering({{Do::kCommand, "force"},
                                              {Do::kSend, "playother"},
                                              {Do::kOpponent, "g1f3"},
                                              {Do::kAwaitMove}})},
        {"a reply at once after a stored reply",
         {{Do::kCommand, "hard"},
          {Do::kCommand, "sd 4"},
          {Do::kCommand, std::string("setboard ") + kMateInThreeFen},
          {Do::kOpponent, "a7a6"},
          {Do::kAwaitMove},
          {Do::kAwaitHint},
          {Do::kAwaitPonderEnd, "6"},
          {Do::kPlayHint},
          {Do::kAwaitMove},
          {Do::kOpponent, "b8e8"},
          {Do::kAwaitMove},
          {Do::kAwaitGameEnd}}},
    });
}

// The engine made the side not on move ponders as after a move of its own, whether
// `hard` came before `playother` or after it.
TEST(ProtocolPondering, PlayotherWithHardPonders) {
    RunScenarios({
        {"hard, then playother", {{Do::kCommand, "hard"},
                                  {Do::kCommand, "sd 3"},
                                  {Do::kCommand, "force"},
                                  {Do::kOpponent, "e2e4"},
                                  {Do::kSend, "playother"},
                                  {Do::kAwaitHint},
                                  {Do::kPlayHint},
                                  {Do::kAwaitMove}}},
        {"playother, then hard", {{Do::kCommand, "sd 3"},
                                  {Do::kCommand, "force"},
                                  {Do::kOpponent, "d2d4"},
                                  {Do::kSend, "playother"},
                                  {Do::kSend, "hard"},
                                  {Do::kAwaitHint},
                                  {Do::kPlayHint},
                                  {Do::kAwaitMove}}},
    });
}

TEST(ProtocolPondering, GoWhilePonderingGivesAMove) {
    RunScenarios({
        // The set-up position is pondered for the side to move; go must end that.
        {"go after setboard", Pondering({{Do::kCommand, std::string("setboard ") + kMiddleGameFen},
                                         {Do::kSend, "go"},
                                         {Do::kAwaitMove}})},
        {"go after force and setboard",
         Pondering({{Do::kCommand, "force"},
                    {Do::kCommand, std::string("setboard ") + kMiddleGameFen},
                    {Do::kSend, "go"},
                    {Do::kAwaitMove}})},
        {"go after force",
         Pondering({{Do::kCommand, "force"}, {Do::kSend, "go"}, {Do::kAwaitMove}})},
        {"hard while the engine is to move, then go", Pondering({{Do::kCommand, "force"},
                                                                 {Do::kOpponent, "g1f3"},
                                                                 {Do::kCommand, "hard"},
                                                                 {Do::kSend, "go"},
                                                                 {Do::kAwaitMove}})},
    });
}

TEST(ProtocolPondering, NoEngineMoveInForceMode) {
    RunScenarios({
        {"the expected move", Pondering({{Do::kCommand, "force"},
                                         {Do::kPlayHint},
                                         {Do::kNoMove},
                                         {Do::kSend, "go"},
                                         {Do::kAwaitMove}})},
        {"another move", Pondering({{Do::kCommand, "force"},
                                    {Do::kPlayOther},
                                    {Do::kNoMove},
                                    {Do::kSend, "go"},
                                    {Do::kAwaitMove}})},
        {"the expected move with the reply stored", ReplyStored({{Do::kCommand, "force"},
                                                                 {Do::kPlayHint},
                                                                 {Do::kNoMove},
                                                                 {Do::kSend, "go"},
                                                                 {Do::kAwaitMove},
                                                                 {Do::kAwaitGameEnd}})},
        // A set-up position in force mode: the moves are only recorded.
        {"moves after setboard",
         Pondering({{Do::kCommand, "force"},
                    {Do::kCommand, std::string("setboard ") + protocol::kStartFen},
                    {Do::kOpponent, "d2d4"},
                    {Do::kNoMove},
                    {Do::kOpponent, "d7d5"},
                    {Do::kNoMove},
                    {Do::kOpponent, "c2c4"},
                    {Do::kNoMove},
                    {Do::kSend, "go"},
                    {Do::kAwaitMove}})},
        {"the expected move after easy and hard", Pondering({{Do::kCommand, "force"},
                                                             {Do::kCommand, "easy"},
                                                             {Do::kCommand, "hard"},
                                                             {Do::kPlayHint},
                                                             {Do::kNoMove},
                                                             {Do::kSend, "go"},
                                                             {Do::kAwaitMove}})},
    });
}

// The stored reply answers the expected move in the position it was found for only: a
// take-back or a new position followed by the same move word needs a fresh search.
TEST(ProtocolPondering, ReplayedPonderMoveAfterTakeBackGetsALegalReply) {
    RunScenarios({
        // After the take-back b8e8 is a quiet rook move, and the stored Qxe8# would be
        // played from behind the white rook.
        {"remove",
         ReplyStored({{Do::kCommand, "remove"}, {Do::kOpponent, "b8e8"}, {Do::kAwaitMove}})},
        {"setboard", ReplyStored({{Do::kCommand, std::string("setboard ") + kMateInTwoFen},
                                  {Do::kOpponent, "b8e8"},
                                  {Do::kAwaitMove}})},
    });
}

// How the answer to the opponent's move came about, told by the log between the move's
// INPUT record and the answer's OUTPUT record.
// An opponent that claims a draw with its move: the front end sends the move and the
// result together, and the reply stored while pondering must not cross the result.
TEST(ProtocolPondering, AStoredReplyDoesNotCrossAResultSentWithTheMove) {
    PonderSession session;
    ASSERT_TRUE(session.Start({}));
    ASSERT_TRUE(RunSteps(session, ReplyStored({})));
    ASSERT_NE(session.tracker.hint, NoMove);
    const std::string hint = MoveText(session.tracker.Game(), session.tracker.hint);
    ASSERT_TRUE(session.engine.SendRaw(hint + "\nresult 1/2-1/2 {claimed}\nforce\nping 9\n"));
    for (;;) {
        const std::optional<std::string> line = session.engine.ReadLine(kReplyTimeoutMs);
        ASSERT_TRUE(line) << "no pong";
        if (*line == "pong 9") break;
        EXPECT_NE(line->rfind("move ", 0), 0u) << "a move after the result: " << *line;
    }
    EXPECT_TRUE(session.engine.Quit());
}

TEST(ProtocolPondering, HitGoesOnMissSearchesAgainStoredReplyAnswersAtOnce) {
    struct Case {
        const char*       title;
        std::vector<Step> steps; // ending with the answered opponent move
        int               hits, misses;
        int               new_searches; // iterations at depth 1
        int               iterations;   // all iterations, -1 for any number
    };
    const Case cases[] = {
        // The same search goes on: no iteration starts again at depth 1.
        {"hit", Pondering({{Do::kCommand, "st 1"}, {Do::kPlayHint}, {Do::kAwaitMove}}), 1, 0, 0,
         -1},
        {"miss", Pondering({{Do::kPlayOther}, {Do::kAwaitMove}}), 0, 1, 1, -1},
        {"stored reply", ReplyStored({{Do::kPlayHint}, {Do::kAwaitMove}, {Do::kAwaitGameEnd}}), 0,
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PonderSession session;
        ASSERT_TRUE(session.Start({}));
        ASSERT_TRUE(RunSteps(session, c.steps));
        const auto answer = session.RecordsOfLastAnswer();
        EXPECT_EQ(CountRecords(answer, kHitRecord), c.hits);
        EXPECT_EQ(CountRecords(answer, kMissRecord), c.misses);
        // Counted from the hit or miss on: a ponder step may start its search just after
        // the move's line was logged and before the move entered the game.
        std::vector<protocol::LogRecord> after = answer;
        for (std::size_t i = 0; i < answer.size(); ++i)
            if (answer[i].text.rfind(kHitRecord, 0) == 0 || answer[i].text.rfind(kMissRecord, 0) == 0) {
                after.assign(answer.begin() + std::ptrdiff_t(i), answer.end());
                break;
            }
        EXPECT_EQ(CountRecords(after, "Iterate: Ply 1/"), c.new_searches);
        if (c.iterations >= 0) {
            EXPECT_EQ(CountRecords(answer, "Iterate: "), c.iterations);
        }
        EXPECT_TRUE(session.engine.Quit());
    }
}

// The expected move takes the last pawn: the engine claims the draw, once, and plays on
// no more. The ponder search of a dead draw may reach its depth limit before the move
// arrives, so the move meets either the running search (a hit) or the stored reply.
TEST(ProtocolPondering, PonderHitIntoADeadDrawIsClaimedOnce) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"hard", "sd 4"}));
    ASSERT_TRUE(RunSteps(session, {{Do::kCommand, std::string("setboard ") + kLastPawnFen},
                                   {Do::kSend, "go"},
                                   {Do::kAwaitMove},
                                   {Do::kAwaitHint},
                                   {Do::kPlayHint},
                                   {Do::kAwaitGameEnd}}));
    EXPECT_LE(CountRecords(session.RecordsOfLastAnswer(), kHitRecord), 1);
    EXPECT_TRUE(session.NothingPrinted());
    EXPECT_TRUE(session.Clean());
    EXPECT_TRUE(session.engine.Quit());
    EXPECT_EQ(
        CountRecords(session.engine.LogRecords(), "1/2-1/2 {Draw due to insufficient material}"),
        1);
}

// With pondering on the engine keeps playing, through ponder hits and misses alike.
TEST(ProtocolPondering, KeepsPlayingThroughHitsAndMisses) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"hard", "sd 3", "st 1"}));
    ASSERT_TRUE(session.Opponent("e2e4"));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(session.AwaitMoveOrEnd());
        ASSERT_TRUE(session.AwaitHintOrEnd());
        if (session.tracker.game_over) break;
        ASSERT_TRUE(round % 2 == 0 ? session.PlayHint() : session.PlayOther(round));
    }
    ASSERT_TRUE(session.Drain());
    const auto records = session.engine.LogRecords();
    EXPECT_GE(CountRecords(records, kHitRecord), 3);
    EXPECT_GE(CountRecords(records, kMissRecord), 3);
    EXPECT_TRUE(session.Clean());
    EXPECT_TRUE(session.engine.Quit());
}

// A front end that answers the moment it reads the engine's move: the answer may be
// queued before the engine thread is back from its own move, or arrive while it takes
// the position to ponder on. Castling is the move to try that with, since its word is the
// same for both sides. Both races are a matter of timing: the rounds make them likely,
// not certain.
TEST(ProtocolPondering, AnswersSentAtOnceAreAnswered) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"hard", "sd 2"}));
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        session.Command("force");
        session.Command(std::string("setboard ") + kBothCastleFen);
        // Pings queued behind the search are answered after the move, one by one, and
        // keep the engine thread busy while the answer comes in.
        std::string go = "go\n";
        for (int ping = 1; ping <= 40; ++ping)
            go += "ping " + std::to_string(ping) + "\n";
        ASSERT_TRUE(session.engine.SendRaw(go));
        ASSERT_TRUE(session.AwaitMove());
        const Move castle = ReadUserMove(session.tracker.Game(), "e1g1");
        ASSERT_TRUE(castle != NoMove ? session.OpponentMove(castle) : session.PlayOther(round));
        ASSERT_TRUE(session.AwaitMove());
        ASSERT_TRUE(session.PlayOther(round));
        ASSERT_TRUE(session.AwaitMove());
    }
    EXPECT_TRUE(session.NoMoveOrResult());
    EXPECT_TRUE(session.Clean());
    EXPECT_TRUE(session.engine.Quit());
}

// A root move that reaches the fifty-move limit scores as a draw, better here than taking
// the knight; its line is the move alone, however the moves searched before it went.
TEST(ProtocolPondering, DrawByRuleAtTheRootShowsTheMoveAlone) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"sd 4", "force"}));
    ASSERT_TRUE(RunSteps(session, {{Do::kCommand, "setboard 6kN/8/8/8/8/8/8/3Q2K1 b - - 99 80"},
                                   {Do::kSend, "go"},
                                   {Do::kAwaitMove},
                                   {Do::kAwaitGameEnd},
                                   {Do::kNothing}}));
    EXPECT_GT(session.tracker.thinking_lines, 0);
    EXPECT_TRUE(session.engine.Quit());
}

// A game-ending opponent move stops the analysis of the position before it.
TEST(ProtocolPondering, GameEndingMoveStopsTheAnalysis) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"force"}));
    ASSERT_TRUE(session.StartAnalysis());
    for (const char* move : {"f2f3", "e7e5", "g2g4", "d8h4"}) {
        ASSERT_TRUE(session.Opponent(move));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(session.AwaitGameEnd());
    // Whatever the stopped analysis printed came before the barrier.
    ASSERT_TRUE(session.Drain());
    EXPECT_TRUE(session.engine.ExpectNoOutputFor(300));
    EXPECT_TRUE(session.NothingPrinted());
    EXPECT_GT(session.tracker.thinking_lines, 0);
    EXPECT_TRUE(session.Clean());
    EXPECT_TRUE(session.engine.Quit());
}

// Sixty engine moves, each answered at once, pondering on; every third answer waits for
// the hint and plays it, so that hits come along too. Runs under ThreadSanitizer.
TEST(ProtocolPondering, SixtyMovesAnsweredAtOnce) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"hard", "sd 2"}));
    ASSERT_TRUE(session.Opponent("e2e4"));
    int games = 1;
    while (session.tracker.engine_moves < 60) {
        SCOPED_TRACE(session.tracker.engine_moves);
        ASSERT_TRUE(session.AwaitMoveOrEnd());
        const bool wait_for_hint = session.tracker.engine_moves % 3 == 0;
        if (wait_for_hint) {
            ASSERT_TRUE(session.AwaitHintOrEnd());
        }
        // A draw by rule is announced after the move that made it: read it before
        // answering.
        if (session.tracker.DrawByRulePossible()) {
            ASSERT_TRUE(session.Drain());
        }
        if (session.tracker.game_over || session.tracker.OtherMove() == NoMove) {
            ASSERT_TRUE(session.Drain());
            session.Command("new");
            session.Command("hard");
            session.Command("sd 2");
            ++games;
            ASSERT_TRUE(session.Opponent("e2e4"));
            continue;
        }
        ASSERT_TRUE(wait_for_hint && session.tracker.hint != NoMove
                        ? session.PlayHint()
                        : session.PlayOther(session.tracker.engine_moves));
    }
    EXPECT_TRUE(session.Drain());
    EXPECT_GE(CountRecords(session.engine.LogRecords(), kHitRecord), 1);
    EXPECT_TRUE(session.Clean());
    EXPECT_TRUE(session.engine.Quit());
    RecordProperty("games", games);
}

// The same protocol paths with four search threads: each ends with exactly the moves due
// and the game where the tracker has it.
TEST(ProtocolThreads, EveryPathWithFourThreads) {
    const std::string setboard = std::string("setboard ") + kMiddleGameFen;
    const std::vector<Scenario> scenarios = {
        {"a search stopped by time", {{Do::kCommand, "st 1"}, {Do::kCommand, "force"},
                                      {Do::kCommand, setboard}, {Do::kSend, "go"},
                                      {Do::kAwaitMove}, {Do::kNoMove}, {Do::kBoard}}},
        {"move now", {{Do::kCommand, "st 60"}, {Do::kCommand, "force"}, {Do::kCommand, setboard},
                      {Do::kSend, "go"}, {Do::kWait, "300"}, {Do::kSend, "?"}, {Do::kAwaitMove},
                      {Do::kNoMove}, {Do::kBoard}}},
        {"new during a search", {{Do::kCommand, "st 60"}, {Do::kCommand, "force"},
                                 {Do::kCommand, setboard}, {Do::kSend, "go"}, {Do::kWait, "300"},
                                 {Do::kCommand, "new"}, {Do::kNoMove}, {Do::kBoard}}},
        {"force during a search", {{Do::kCommand, "st 60"}, {Do::kCommand, "force"},
                                   {Do::kCommand, setboard}, {Do::kSend, "go"}, {Do::kWait, "300"},
                                   {Do::kCommand, "force"}, {Do::kNoMove}, {Do::kBoard}}},
        {"a ponder hit", Pondering({{Do::kCommand, "st 1"}, {Do::kPlayHint}, {Do::kAwaitMove},
                                    {Do::kNoMove}, {Do::kBoard}})},
        {"a ponder miss", Pondering({{Do::kPlayOther}, {Do::kAwaitMove}, {Do::kNoMove}, {Do::kBoard}})},
        {"analyze, status and exit", {{Do::kCommand, "force"}, {Do::kCommand, setboard},
                                      {Do::kAnalyze}, {Do::kWait, "300"}, {Do::kStatus},
                                      {Do::kOpponent, "a2a3"}, {Do::kWait, "200"}, {Do::kStatus},
                                      {Do::kCommand, "exit"}, {Do::kNoMove}, {Do::kBoard}}},
        {"setboard between searches", {{Do::kCommand, "st 1"}, {Do::kCommand, "force"},
                                       {Do::kCommand, setboard}, {Do::kSend, "go"}, {Do::kAwaitMove},
                                       {Do::kCommand, "force"},
                                       {Do::kCommand, std::string("setboard ") + kBothCastleFen},
                                       {Do::kSend, "go"}, {Do::kAwaitMove}, {Do::kNoMove},
                                       {Do::kBoard}}},
        {"pondering on a root without moves", {{Do::kCommand, "hard"}, {Do::kCommand, "st 1"},
                                               {Do::kCommand, "force"},
                                               {Do::kCommand, std::string("setboard ") + kMatedByTheHintFen},
                                               {Do::kSend, "go"}, {Do::kAwaitMove}, {Do::kAwaitHint},
                                               {Do::kWait, "300"}, {Do::kPlayHint}, {Do::kAwaitGameEnd},
                                               {Do::kCommand, "new"}, {Do::kNoMove}, {Do::kBoard}}},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.title);
        PonderSession session;
        ASSERT_TRUE(session.Start({"cores 4"}));
        EXPECT_TRUE(RunSteps(session, scenario.steps));
        EXPECT_TRUE(session.engine.Quit());
        EXPECT_TRUE(session.engine.WaitForLogRecord("INFO", "Search threads: 4"));
    }
}

// `memory` sizes the table beside the needs of the threads `cores` asked for.
TEST(ProtocolThreads, MemoryAndCoresSizeTheTableAtTheNextSearch) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"memory 32", "cores 2"}));
    EXPECT_TRUE(RunSteps(session, {{Do::kCommand, "st 1"}, {Do::kCommand, "force"},
                                   {Do::kCommand, std::string("setboard ") + kMiddleGameFen},
                                   {Do::kSend, "go"}, {Do::kAwaitMove}, {Do::kNoMove}}));
    const std::string created =
        "HashTable created " + std::to_string(EntriesForMemory(32, 2)) + " elements";
    EXPECT_TRUE(session.engine.WaitForLogRecord("INFO", protocol::StartsWith(created)));
    EXPECT_TRUE(session.engine.WaitForLogRecord("INFO", "Search threads: 2"));
    EXPECT_TRUE(session.engine.Quit());
}

TEST(ProtocolThreads, QuitDuringASearchWithFourThreads) {
    PonderSession session;
    ASSERT_TRUE(session.Start({"cores 4", "st 60", "force", std::string("setboard ") + kMiddleGameFen}));
    ASSERT_TRUE(session.engine.Send("go"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(session.engine.Send("quit"));
    EXPECT_EQ(session.engine.WaitForExit(), 0);
}

}  // namespace
