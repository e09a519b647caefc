#include "analysis/annotate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <memory>
#include <string_view>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/evaluation_plot.h"
#include "analysis/output_file.h"
#include "frontend/platform.h"
#include "frontend/version.h"
#include "analysis/position_search.h"
#include "rules/game_record.h"
#include "rules/make_move.h"
#include "rules/notation.h"
#include "rules/pgn.h"
#include "rules/text_file.h"
#include "search/search_state.h"

namespace {

constexpr double ExpectedScoreSlope      = 0.004;   // per centipawn: +1 pawn is 60 %, +3 pawns 77 %
constexpr std::int32_t LossCap           = 1000;    // centipawns; mates count as this much
constexpr int          VariationPlies    = 10;      // of the better line shown for ?!, ? and ??
// Plies of the opening that get no mark: the first five moves of each side are a
// repertoire's choice, and a short search's dislike of them is its own noise.
constexpr int          OpeningPlies      = 10;
// The search that confirms a ? or ??: this many plies deeper than the one that found it,
// within this many times the move time.
constexpr int          ConfirmPlies      = 2;
constexpr int          ConfirmTimeFactor = 4;
constexpr int          OnlyMoveNag       = 8;

// Why a game file gives no bytes to read.
const char* ReadingError(int reading) {
    if (reading == TEXT_FILE_MISSING) return "no such file";
    if (reading == TEXT_FILE_DIRECTORY) return "is a directory";
    return "cannot be read";
}

std::string Minutes(double seconds) {
    const long total = long(seconds + 0.5);
    char       text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// Moves, not plies: a game of N moves has its white and its black moves counted once.
int MoveCount(int plies, bool black_first) { return (plies + (black_first ? 1 : 0) + 1) / 2; }

// Games and positions done and the time left, on standard error: a bar redrawn in place
// on a terminal, one line a game otherwise. When the input is read as it comes (standard
// input), the games and positions to come are not known and only the games done show.
struct Progress {
    bool                                  terminal    = false;
    bool                                  drawn       = false;
    int                                   games       = 0;   // 0: not known
    int                                   first_game  = 1;   // of the range asked for
    std::int64_t                          positions   = 0;   // to search, in all games
    std::int64_t                          done        = 0;
    std::int32_t                          movetime_ms = 0;
    std::chrono::steady_clock::time_point start       = std::chrono::steady_clock::now();

    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::string TimeLeft() const {
        if (games == 0) return "?";
        const std::int64_t left = std::max<std::int64_t>(positions - done, 0);
        if (done > 0) return Minutes(Elapsed() / double(done) * double(left));
        if (movetime_ms > 0) return Minutes(double(left) * movetime_ms / 1000.0);
        return "?";
    }
    std::string GameText(int game) const {
        if (games <= 0) return std::to_string(game);
        // The file's own number, which `--games` takes, and the place within the range.
        if (first_game > 1)
            return std::to_string(game) + " (" + std::to_string(game - first_game + 1) + "/" +
                   std::to_string(games) + ")";
        return std::to_string(game) + "/" + std::to_string(games);
    }
    void Draw(int game, const Position& first, std::size_t ply, std::size_t plies) {
        if (!terminal) return;
        constexpr int BarWidth = 30;
        const int     filled =
            games > 0 && positions > 0 ? int(BarWidth * std::min(done, positions) / positions) : 0;
        std::string bar(std::size_t(filled), '#');
        bar.resize(BarWidth, '.');
        const bool black_first = first.side_to_move == BLACK;
        std::fprintf(stderr, "\r[%s] game %s, move %d/%d, %s left   ", bar.c_str(),
                     GameText(game).c_str(), MoveCount(int(ply), black_first),
                     MoveCount(int(plies), black_first), TimeLeft().c_str());
        std::fflush(stderr);
        drawn = true;
    }
    void Clear() {
        if (!drawn) return;
        std::fprintf(stderr, "\r%*s\r", 90, "");
        std::fflush(stderr);
        drawn = false;
    }
    void GameDone(int game, int moves, double seconds) {
        if (terminal) return;
        std::fprintf(stderr, "game %s: %d %s in %.1f s, %s left\n", GameText(game).c_str(), moves,
                     moves == 1 ? "move" : "moves", seconds, TimeLeft().c_str());
    }
};

std::int32_t WhiteView(std::int32_t score, int side_to_move) {
    return side_to_move == WHITE ? score : -score;
}

std::int32_t CappedCentipawns(std::int32_t score) {
    if (score > MateBand) return LossCap;
    if (score < -MateBand) return -LossCap;
    return std::clamp(score, -LossCap, LossCap);
}

// A comment without the evaluation commands an earlier annotation left in it.
std::string WithoutEvaluation(const std::string& comment) {
    std::string text = comment;
    for (std::size_t at; (at = text.find("[%eval")) != std::string::npos;) {
        const std::size_t close = text.find(']', at);
        text.erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
    }
    return text;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The word after the evaluation that says the annotator gave the move its mark.
const char* MarkWord(int nag) {
    switch (nag) {
    case 6: return "inaccuracy";
    case 2: return "mistake";
    case 4: return "blunder";
    default: return "";
    }
}

int MarkOfWord(const std::string& word) {
    for (const int nag : {6, 2, 4})
        if (word == MarkWord(nag)) return nag;
    return 0;
}

// The closing comment the annotator writes: "{Tolvar 1.0.4, depth 8. White ...}".
bool IsOwnSummary(const std::string& note) {
    // The writer wraps long comments at their blanks: read them as one line.
    std::string text = note;
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text.rfind("{Tolvar ", 0) == 0 && text.find(". White") != std::string::npos;
}

// The better line the annotator writes: its first move carries the evaluation alone.
bool IsOwnVariation(const std::string& note) {
    static const std::regex own(R"re(\(\d+\.(\.\.)?\s+[^\s{}()]+\s+\{\[%eval\s[^\]{}]*\]\}[^{}]*\))re");
    return std::regex_match(note, own);
}

// What an earlier annotation of ours left goes: the evaluations, the better lines, the
// summary and each mark we gave (told apart by its word after the evaluation). The
// game's own comments, variations and marks stay as they were.
void DropOwnAnnotations(std::vector<std::string>& notes, std::vector<int>* nags) {
    std::vector<std::string> kept;
    for (const std::string& note : notes) {
        if (note.size() >= 2 && note.front() == '(' && IsOwnVariation(note)) continue;
        if (note.size() < 2 || note.front() != '{') {
            kept.push_back(note);
            continue;
        }
        if (IsOwnSummary(note)) continue;
        const std::string inner = note.substr(1, note.size() - 2);
        const std::string text  = WithoutEvaluation(inner);
        if (text != inner && nags) {
            if (const int mark = MarkOfWord(Trimmed(text))) {
                const auto at = std::find(nags->begin(), nags->end(), mark);
                if (at != nags->end()) nags->erase(at);
                continue;
            }
        }
        if (!IsBlank(text) || IsBlank(inner)) kept.push_back("{" + text + "}");
    }
    notes = std::move(kept);
}

bool CarriesOwnSummary(const PgnGame& game) {
    const std::vector<std::string>& notes = game.moves.empty() ? game.intro : game.moves.back().notes;
    return std::any_of(notes.begin(), notes.end(), IsOwnSummary);
}

struct SideTally {
    double loss_sum     = 0;
    int    moves        = 0;
    int    inaccuracies = 0;
    int    mistakes     = 0;
    int    blunders     = 0;
};

std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SideSummary(const char* side, const std::string& player, const SideTally& tally) {
    std::string text = side;
    if (!player.empty() && player != "?") text += " (" + player + ")";
    // A side that made no move judged has no average to give.
    if (tally.moves == 0) return text + ": no moves judged";
    char loss[32];
    std::snprintf(loss, sizeof loss, "%.0f", tally.loss_sum / tally.moves);
    return text + ": average centipawn loss " + loss + ", " +
           Plural(tally.inaccuracies, "inaccuracy", "inaccuracies") + ", " +
           Plural(tally.mistakes, "mistake", "mistakes") + ", " +
           Plural(tally.blunders, "blunder", "blunders");
}

std::string LimitText(const SearchLimits& limits) {
    std::string text;
    if (limits.depth > 0) text = "depth " + std::to_string(limits.depth);
    if (limits.movetime_ms > 0) {
        if (!text.empty()) text += ", ";
        text += std::to_string(limits.movetime_ms) + " ms a move";
    }
    return text;
}

std::string MoveLabel(const Position& position, Move move) {
    char san[SanBufferLength];
    MoveToSan(san, position, move);
    const int number = (position.ply + 1) / 2;
    return std::to_string(number) + (position.side_to_move == WHITE ? ". " : "... ") + san;
}

// Only the square and promotion parts: moves from the generator and the file agree on
// those, not always on the check bit.
bool SameMove(Move a, Move b) {
    return (a & ~Move(MOVE_GIVES_CHECK)) == (b & ~Move(MOVE_GIVES_CHECK));
}

// Set by Ctrl-C: the run ends once the game being annotated is written.
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    StopRequested.store(true);
    std::signal(SIGINT, SIG_DFL);   // a second Ctrl-C ends the run at once
}
bool StopAnnounced = false;

struct AnnotatedGame {
    std::string            pgn;
    std::vector<PlotPoint> plot;
};

// A played move measured against the engine's choice in the position it left: both
// scores from one position and one depth.
struct MoveJudgement {
    bool         judged       = false;   // the position before it was searched
    bool         best         = false;   // the engine's own choice, or not judged
    std::int32_t best_score   = 0;       // the mover's view
    std::int32_t played_score = 0;       // the mover's view
    std::int32_t depth        = 0;       // of both scores
    int          nag          = 0;       // the mark it earns: 6, 2, 4 or none
    bool         only_move    = false;   // the best move, and every other one loses a lot
    SearchReport source;                 // the search whose line is the better one
};

double Drop(std::int32_t best_score, std::int32_t played_score) {
    return std::max(0.0, ExpectedScore(best_score) - ExpectedScore(played_score));
}

// How bad a mark is, for keeping the milder of two.
int Severity(int nag) { return nag == 4 ? 3 : nag == 2 ? 2 : nag == 6 ? 1 : 0; }

// The time bound of a search the judgement adds (the played move alone, the confirming
// search): their depth decides, and the bound only stops a tree much larger than expected.
std::int32_t AddedSearchTime(const SearchLimits& limits) {
    return limits.movetime_ms > 0 ? limits.movetime_ms * ConfirmTimeFactor : 0;
}

// The played move's score, from `search`'s position and to its depth: one of its two
// lines, or a search of the move alone. `is_best` says whether it is the search's choice.
std::int32_t PlayedScore(EngineContext& engine, const SearchLimits& limits,
                         const SearchReport& search, Move played, bool& is_best) {
    is_best = SameMove(played, search.best);
    if (is_best) return search.score;
    if (search.second != NoMove && SameMove(played, search.second)) return search.second_score;
    SearchLimits alone = limits;
    alone.depth        = std::max(search.depth, 1);
    alone.movetime_ms  = AddedSearchTime(limits);
    SearchScope scope;
    scope.only = played;
    return SearchGamePosition(engine, alone, scope).score;
}

// Taking the piece that has just moved: a reply too plain to call an only move.
bool TakesWhatJustMoved(const Position& position, Move played, Move previous) {
    return previous != NoMove && MoveDestination(previous) == MoveDestination(played) &&
           position.board[MoveDestination(played)] != EMPTY;
}

// Where every mark is decided. `before` is the two-line search of the position the move
// was played in, the engine standing there; a ? or ?? stands only when a deeper search of
// the same position confirms the loss, and a move of the opening gets no mark.
MoveJudgement JudgeMove(EngineContext& engine, const SearchLimits& limits, const Position& position,
                        const SearchReport& before, Move played, Move previous) {
    MoveJudgement judgement;
    judgement.judged = before.ended == RESULT_CONTINUE && before.best != NoMove;
    judgement.source = before;
    if (!judgement.judged) {
        judgement.best = true;
        return judgement;
    }
    judgement.best_score   = before.score;
    judgement.depth        = before.depth;
    judgement.played_score = PlayedScore(engine, limits, before, played, judgement.best);
    if (position.ply <= OpeningPlies) return judgement;

    int nag = judgement.best ? 0 : JudgementNag(Drop(judgement.best_score, judgement.played_score));
    if (nag == 2 || nag == 4) {
        SearchLimits deeper = limits;
        deeper.depth        = before.depth + ConfirmPlies;
        deeper.movetime_ms  = AddedSearchTime(limits);
        SearchScope two;
        two.lines                 = 2;
        const SearchReport check  = SearchGamePosition(engine, deeper, two);
        bool               is_best = false;
        const std::int32_t played_score = PlayedScore(engine, limits, check, played, is_best);
        const int confirmed = is_best ? 0 : JudgementNag(Drop(check.score, played_score));
        if (Severity(confirmed) < Severity(nag)) nag = confirmed;
        judgement.source       = check;
        judgement.best         = is_best;
        judgement.best_score   = check.score;
        judgement.played_score = played_score;
        judgement.depth        = check.depth;
    }
    judgement.nag       = nag;
    judgement.only_move = judgement.best && before.second != NoMove &&
                          !TakesWhatJustMoved(position, played, previous) &&
                          Drop(before.score, before.second_score) >= OnlyMoveDrop;
    return judgement;
}

// "[%eval 0.35,18]": the evaluation and the depth it was searched to; no depth for a
// position the game ended in.
std::string EvaluationCommand(std::int32_t white_score, std::int32_t depth) {
    std::string text = "[%eval " + EvaluationText(white_score);
    if (depth > 0) text += "," + std::to_string(depth);
    return text + "]";
}

// The game annotated; false, with nothing searched, when its position cannot be set up.
bool AnnotateGame(EngineContext& engine, PgnGame& game, const AnalysisOptions& options,
                  Progress& progress, int game_number, AnnotatedGame& annotated) {
    if (!StartAnalysisGame(engine, game.start)) return false;
    const std::size_t          count = game.moves.size();
    std::vector<Position>      positions(count + 1);
    std::vector<MoveJudgement> judgements(count);
    SearchReport               last;   // of the position the game ends in
    positions[0] = game.start;
    SearchScope two;
    two.lines = 2;
    for (std::size_t i = 0; i <= count; ++i) {
        progress.Draw(game_number, game.start, i, count);
        if (StopRequested.load() && !StopAnnounced) {
            progress.Clear();
            std::fprintf(stderr, "tolvar annotate: stopping once game %d is written "
                                 "(Ctrl-C again to stop at once)\n", game_number);
            StopAnnounced = true;
        }
        ++progress.done;
        if (i == count) {
            // Only whether and how the game ended there: no move of it is judged.
            SearchLimits glance;
            glance.depth   = 1;
            glance.threads = options.limits.threads;
            last           = SearchGamePosition(engine, glance);
            break;
        }
        const SearchReport before = SearchGamePosition(engine, options.limits, two);
        judgements[i] = JudgeMove(engine, options.limits, positions[i], before, game.moves[i].move,
                                  i > 0 ? game.moves[i - 1].move : NoMove);
        positions[i + 1] = positions[i];
        Move       move  = game.moves[i].move;
        UndoRecord undo;
        MakeMove(positions[i + 1], undo, &move, 0);
        PlayAnalysisMove(engine, game.moves[i].move);
    }
    progress.Draw(game_number, game.start, count, count);

    std::vector<std::vector<std::string>> extra(count);
    SideTally                             tally[2];
    for (std::size_t i = 0; i < count; ++i) {
        PgnMove&             played    = game.moves[i];
        const int            mover     = positions[i].side_to_move;
        const MoveJudgement& judgement = judgements[i];
        DropOwnAnnotations(played.notes, &played.nags);

        const int nag = judgement.nag;
        if (judgement.judged) {
            SideTally& side = tally[mover];
            side.moves += 1;
            if (!judgement.best)
                side.loss_sum += std::max(0, CappedCentipawns(judgement.best_score) -
                                                 CappedCentipawns(judgement.played_score));
            side.inaccuracies += nag == 6;
            side.mistakes += nag == 2;
            side.blunders += nag == 4;
        }
        const bool has_judgement = std::any_of(played.nags.begin(), played.nags.end(),
                                               [](int n) { return n >= 1 && n <= 6; });
        const bool marked        = nag && !has_judgement;
        if (marked) played.nags.insert(played.nags.begin(), nag);
        if (judgement.only_move && !has_judgement &&
            std::find(played.nags.begin(), played.nags.end(), OnlyMoveNag) == played.nags.end())
            played.nags.push_back(OnlyMoveNag);

        // The game ended in the position the move left: its own result, not a search's.
        const SearchReport& after       = i + 1 < count ? judgements[i + 1].source : last;
        const bool          ended_after = after.ended != RESULT_CONTINUE;
        const std::int32_t  white_after =
            WhiteView(ended_after ? -after.score : judgement.played_score, mover);
        extra[i].push_back("{" + EvaluationCommand(white_after, ended_after ? 0 : judgement.depth) +
                           (marked ? std::string(" ") + MarkWord(nag) : "") + "}");
        if (nag != 0) {
            const SearchReport& source = judgement.source;
            const Move*         line   = source.line_length > 0 ? source.line : &source.best;
            const int           length =
                source.line_length > 0 ? std::min(source.line_length, VariationPlies) : 1;
            const std::string comment =
                EvaluationCommand(WhiteView(judgement.best_score, mover), judgement.depth);
            extra[i].push_back("(" + WriteMoveLine(positions[i], line, length, comment) + ")");
        }
        annotated.plot.push_back({white_after, nag, MoveLabel(positions[i], played.move)});
    }
    DropOwnAnnotations(game.intro, nullptr);

    const std::string annotator = std::string("Tolvar ") + EngineVersion;
    SetTag(game, "Annotator", annotator);
    std::vector<std::string> closing;
    if (count > 0)
        closing.push_back(annotator + ", " + LimitText(options.limits) + ". " +
                          SideSummary("White", TagValue(game, "White"), tally[WHITE]) + ". " +
                          SideSummary("Black", TagValue(game, "Black"), tally[BLACK]) + ".");
    annotated.pgn = WritePgnGame(game, extra, closing);
    return true;
}

// Names as long as "Erika Mustermann-Beispielsfrau (2540)" fit; longer ones are cut.
constexpr std::size_t PlotNameLength = 32;

std::string PlotTitle(const PgnGame& game) {
    const std::string white = Shortened(AsUtf8(TagValue(game, "White", "?")), PlotNameLength);
    const std::string black = Shortened(AsUtf8(TagValue(game, "Black", "?")), PlotNameLength);
    std::string       result = game.result.empty() ? TagValue(game, "Result", "*") : game.result;
    return white + " - " + black + ", " + result;
}

bool WritePlot(const std::string& directory, int game_number, const PgnGame& game,
               const std::vector<PlotPoint>& points) {
    char name[32];
    std::snprintf(name, sizeof name, "game-%03d.svg", game_number);
    const std::string path = (std::filesystem::path(directory) / name).string();
    errno                  = 0;
    std::FILE* file        = std::fopen(path.c_str(), "wb");
    bool       written =
        file && WriteWhole(file, WriteEvaluationPlot(PlotTitle(game), points, (game.start.ply + 1) / 2,
                                                     game.start.side_to_move == BLACK));
    if (file && std::fclose(file) != 0) written = false;
    if (!written) ReportWriteFailure("annotate", path);
    return written;
}

}   // namespace

double ExpectedScore(std::int32_t score) {
    if (score > MateBand) return 1.0;
    if (score < -MateBand) return 0.0;
    return 1.0 / (1.0 + std::exp(-ExpectedScoreSlope * double(score)));
}

int JudgementNag(double drop) {
    if (drop >= BlunderDrop) return 4;
    if (drop >= MistakeDrop) return 2;
    if (drop >= InaccuracyDrop) return 6;
    return 0;
}

std::string EvaluationText(std::int32_t white_score) {
    char text[32];
    if (IsMateScore(white_score)) {
        const std::int32_t plies = MateScore - (white_score < 0 ? -white_score : white_score);
        const int          moves = (plies + 1) / 2;
        if (plies == 0) return "#0";
        std::snprintf(text, sizeof text, "#%s%d", white_score < 0 ? "-" : "", moves);
        return text;
    }
    std::snprintf(text, sizeof text, "%.2f", white_score / 100.0);
    return std::string_view(text) == "-0.00" ? "0.00" : text;
}

namespace {

bool InRange(const AnalysisOptions& options, int number) {
    return number >= options.first_game && (options.last_game == 0 || number <= options.last_game);
}

// A game text holding NUL bytes is no game, but a damaged one in a good file: it goes on
// without them.
std::string WithoutNulBytes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// Opens the game file or standard input ("-"); null after the message when it cannot
// be used.
std::FILE* OpenGameFile(const std::string& path) {
    if (path == "-") return stdin;
    std::FILE* file    = nullptr;
    const int  opening = OpenRegularFile(path, file);
    if (opening == TEXT_FILE_READ) return file;
    std::fprintf(stderr, "tolvar annotate: %s: %s\n", path.c_str(),
                 opening == TEXT_FILE_SPECIAL ? "not a regular file" : ReadingError(opening));
    return nullptr;
}

// Counts the games and positions a run will search, for the time left: one pass over
// the file that holds one game at a time, as the run does.
void CountWork(const AnalysisOptions& options, Progress& progress) {
    std::FILE* file = nullptr;
    if (options.input == "-" || OpenRegularFile(options.input, file) != TEXT_FILE_READ) return;
    auto        stream = std::make_unique<PgnStream>();
    stream->file       = file;
    PgnGameText chunk;
    int         number = 0;
    while (ReadPgnGameText(*stream, chunk)) {
        if (chunk.too_large || chunk.text.find('\0') != std::string::npos) {
            progress.games += InRange(options, ++number);
            continue;
        }
        for (const PgnGame& game : ReadPgnGames(chunk.text, chunk.line, nullptr)) {
            if (!InRange(options, ++number)) continue;
            ++progress.games;
            if (game.error.empty() && !(options.skip_annotated && CarriesOwnSummary(game)))
                progress.positions += std::int64_t(game.moves.size()) + 1;
        }
        if (options.last_game > 0 && number >= options.last_game) break;
    }
    std::fclose(file);
}

// Where the games go: standard output, the output file, or a file beside the input that
// replaces it when the run ends, so that a stopped or failed run leaves the input whole.
struct GameOutput {
    std::FILE*  file = stdout;
    std::string name = "standard output";   // for messages
    std::string path;                       // the output file; empty for standard output
    std::string temporary;                  // written instead of `path` when it is the input
    bool        failed = false;
};

bool OpenGameOutput(const AnalysisOptions& options, GameOutput& output) {
    if (options.output.empty() || options.output == "-") return true;
    output.path = output.name = options.output;
    std::error_code code;
    output.file = nullptr;
    if (options.input != "-" && std::filesystem::equivalent(options.input, options.output, code)) {
        for (int attempt = 0; attempt < 100 && !output.file; ++attempt) {
            output.temporary = options.output + ".tolvar-" + std::to_string(attempt);
            output.file      = std::fopen(output.temporary.c_str(), "wbx");
            if (!output.file && errno != EEXIST) break;
        }
        if (output.file) return true;
    } else {
        output.file = std::fopen(options.output.c_str(), "wb");
        if (output.file) return true;
    }
    ReportWriteFailure("annotate", options.output);
    output.file = nullptr;
    return false;
}

bool Emit(GameOutput& output, const std::string& text) {
    if (output.failed) return false;
    if (WriteWhole(output.file, text)) return true;
    ReportWriteFailure("annotate", output.name);
    output.failed = true;
    return false;
}

// Ends the output: closed, and the temporary file put in the input's place, or removed
// when the run failed. False after the message when that failed.
bool CloseGameOutput(GameOutput& output) {
    if (output.file == stdout) return !output.failed;
    errno         = 0;
    const bool ok = std::fclose(output.file) == 0;
    output.file   = nullptr;
    if (!ok && !output.failed) {
        ReportWriteFailure("annotate", output.name);
        output.failed = true;
    }
    if (output.temporary.empty()) return !output.failed;
    std::error_code code;
    if (output.failed) {
        std::filesystem::remove(output.temporary, code);
        return false;
    }
    // The replacement keeps the input's permissions.
    const auto permissions = std::filesystem::status(output.path, code).permissions();
    if (!code) std::filesystem::permissions(output.temporary, permissions, code);
    std::filesystem::rename(output.temporary, output.path, code);
    if (!code) return true;
    std::fprintf(stderr, "tolvar annotate: cannot write %s: %s\n", output.path.c_str(),
                 code.message().c_str());
    std::filesystem::remove(output.temporary, code);
    return false;
}

}   // namespace

int RunAnnotateProgram(int argc, char** argv) {
    AnalysisOptions options;
    if (const int usage = ReadAnalysisOptions(ANALYSIS_ANNOTATE, argc, argv, options)) return usage;
    if (options.help) return 0;
    TakeBrokenPipesAsErrors();

    std::FILE* input = OpenGameFile(options.input);
    if (!input) return 1;
    const std::string input_name = options.input == "-" ? "standard input" : options.input;
    if (!options.plot_dir.empty()) {
        std::error_code code;
        std::filesystem::create_directories(options.plot_dir, code);
        if (!std::filesystem::is_directory(options.plot_dir, code)) {
            std::fprintf(stderr, "tolvar annotate: cannot make the directory %s\n",
                         options.plot_dir.c_str());
            return 1;
        }
    }
    GameOutput output;
    if (!OpenGameOutput(options, output)) return 1;
    // Replacing the input: the games a run leaves out or does not reach are copied as
    // they stand, so that the file keeps all of them.
    const bool keep_all = !output.temporary.empty();

    EngineContext& engine = StartCommandLineEngine(options.limits);
    Progress       progress;
    progress.terminal    = IsTerminal(stderr);
    progress.movetime_ms = options.limits.movetime_ms;
    // Counted after the keys are set: reading a game computes its positions' hashes.
    progress.first_game = options.first_game;
    CountWork(options, progress);
    StopRequested.store(false);
    std::signal(SIGINT, OnInterrupt);

    auto stream  = std::make_unique<PgnStream>();
    stream->file = input;
    int  status = 0, failed = 0, tried = 0, number = 0, stopped_after = 0;
    bool first_chunk = true, file_error = false;
    PgnGameText chunk;
    // A game that is not annotated: written back as it stood, unless it lies outside
    // the games asked for and the input is not being replaced.
    auto pass_through = [&](const std::string& text, bool wanted) {
        if (wanted || keep_all) Emit(output, text + "\n\n");
    };
    while (!output.failed && ReadPgnGameText(*stream, chunk)) {
        const bool first = first_chunk;
        first_chunk      = false;
        if (chunk.too_large || chunk.text.find('\0') != std::string::npos) {
            const bool wanted = InRange(options, ++number) && !stopped_after;
            if (!wanted && !keep_all) continue;
            progress.Clear();
            if (chunk.too_large) {
                // Not held whole, so not written back either.
                std::fprintf(stderr, "%s:%d: game %d: longer than %zu MB; %s\n",
                             input_name.c_str(), chunk.line, number, stream->game_limit >> 20,
                             keep_all ? "the input is kept as it was" : "left out");
                if (keep_all) output.failed = true;
            } else {
                std::fprintf(stderr,
                             "%s:%d: game %d: holds NUL bytes; written back unannotated "
                             "without them\n",
                             input_name.c_str(), chunk.line, number);
                pass_through(WithoutNulBytes(chunk.text), true);
            }
            ++failed;
            ++tried;
            continue;
        }
        bool                 pgn_like = false;
        std::vector<PgnGame> games    = ReadPgnGames(chunk.text, chunk.line, &pgn_like);
        if (first && !pgn_like && stream->ended && !stream->has_pending) {
            std::fprintf(stderr, "tolvar annotate: %s: %s\n", input_name.c_str(),
                         games.empty() ? "empty file"
                                       : "not a PGN file (no tag pairs, move numbers or results)");
            file_error = true;
            break;
        }
        for (PgnGame& game : games) {
            ++number;
            if (output.failed) break;
            const bool wanted = InRange(options, number) && !stopped_after;
            if (!wanted || (options.skip_annotated && game.error.empty() && CarriesOwnSummary(game))) {
                pass_through(game.text, wanted);
                continue;
            }
            ++tried;
            const auto    start = std::chrono::steady_clock::now();
            std::string   text;
            AnnotatedGame annotated;
            if (game.error.empty() &&
                !AnnotateGame(engine, game, options, progress, number, annotated)) {
                game.error      = "the position of its FEN tag cannot be set up";
                game.error_line = game.line;
            }
            if (!game.error.empty()) {
                progress.Clear();
                std::fprintf(stderr, "%s:%d: game %d: %s; written back unannotated\n",
                             input_name.c_str(), game.error_line, number, game.error.c_str());
                ++failed;
                text = game.text + "\n\n";
            } else {
                text = std::move(annotated.pgn);
                if (!options.plot_dir.empty() &&
                    !WritePlot(options.plot_dir, number, game, annotated.plot))
                    status = 1;
                progress.GameDone(
                    number, MoveCount(int(game.moves.size()), game.start.side_to_move == BLACK),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            if (output.file == stdout && IsTerminal(stdout)) progress.Clear();
            Emit(output, text);
            if (StopRequested.load() && !stopped_after) stopped_after = number;
        }
        if (stopped_after && !keep_all) break;
        if (!keep_all && options.last_game > 0 && number >= options.last_game) break;
    }
    progress.Clear();
    std::signal(SIGINT, SIG_DFL);
    if (stream->binary) {
        std::fprintf(stderr, "tolvar annotate: %s: not a PGN file (it holds binary data)\n",
                     input_name.c_str());
        file_error = true;
    } else if (stream->failed) {
        std::fprintf(stderr, "tolvar annotate: %s: cannot be read\n", input_name.c_str());
        file_error = true;
    } else if (first_chunk && !file_error) {
        std::fprintf(stderr, "tolvar annotate: %s: empty file\n", input_name.c_str());
        file_error = true;
    }
    if (input != stdin) std::fclose(input);
    // A run that could not read its input replaces nothing with what it wrote.
    if (file_error && keep_all) output.failed = true;
    if (!CloseGameOutput(output)) status = 1;
    StopCommandLineEngine(engine);
    if (file_error || output.failed) return 1;
    if (failed > 0) {
        std::fprintf(stderr, "tolvar annotate: %d of %d games failed\n", failed, tried);
        status = 1;
    }
    if (stopped_after) {
        std::fprintf(stderr, "tolvar annotate: stopped after game %d%s\n", stopped_after,
                     keep_all ? "; the games after it were copied as they stood"
                              : ("; --games " + std::to_string(stopped_after + 1) + "- goes on")
                                    .c_str());
        return 130;
    }
    return status;
}
