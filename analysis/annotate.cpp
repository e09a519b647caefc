#include "analysis/annotate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/evaluation_plot.h"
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
constexpr int          VariationPlies    = 10;      // of the better line shown for ? and ??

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

// Games and positions done and the time left, on standard error: a bar redrawn in place
// on a terminal, one line a game otherwise.
struct Progress {
    bool                                  terminal    = false;
    bool                                  drawn       = false;
    int                                   games       = 0;
    std::int64_t                          positions   = 0;   // to search, in all games
    std::int64_t                          done        = 0;
    std::int32_t                          movetime_ms = 0;
    std::chrono::steady_clock::time_point start       = std::chrono::steady_clock::now();

    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::string TimeLeft() const {
        const std::int64_t left = positions - done;
        if (done > 0) return Minutes(Elapsed() / double(done) * double(left));
        if (movetime_ms > 0) return Minutes(double(left) * movetime_ms / 1000.0);
        return "?";
    }
    void Draw(int game, int move, int moves) {
        if (!terminal) return;
        constexpr int BarWidth = 30;
        const int     filled   = positions > 0 ? int(BarWidth * done / positions) : BarWidth;
        std::string   bar(std::size_t(filled), '#');
        bar.resize(BarWidth, '.');
        std::fprintf(stderr, "\r[%s] game %d/%d, move %d/%d, %s left   ", bar.c_str(), game, games,
                     move, moves, TimeLeft().c_str());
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
        std::fprintf(stderr, "game %d/%d: %d moves in %.1f s, %s left\n", game, games, moves,
                     seconds, TimeLeft().c_str());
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

// Brace comments lose the evaluations an earlier annotation left; one left empty by that
// goes, the rest stay as they were.
void CleanNotes(std::vector<std::string>& notes) {
    std::vector<std::string> kept;
    for (const std::string& note : notes) {
        if (note.size() < 2 || note.front() != '{') {
            kept.push_back(note);
            continue;
        }
        const std::string inner = note.substr(1, note.size() - 2);
        const std::string text  = WithoutEvaluation(inner);
        if (!IsBlank(text) || IsBlank(inner)) kept.push_back("{" + text + "}");
    }
    notes = std::move(kept);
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
    char loss[32];
    std::snprintf(loss, sizeof loss, "%.0f", tally.moves > 0 ? tally.loss_sum / tally.moves : 0.0);
    std::string text = side;
    if (!player.empty() && player != "?") text += " (" + player + ")";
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

struct AnnotatedGame {
    std::string            pgn;
    std::vector<PlotPoint> plot;
};

// The game annotated; false, with nothing searched, when its position cannot be set up.
bool AnnotateGame(EngineContext& engine, PgnGame& game, const AnalysisOptions& options,
                  Progress& progress, int game_number, AnnotatedGame& annotated) {
    if (!StartAnalysisGame(engine, game.start)) return false;
    const std::size_t         count = game.moves.size();
    std::vector<Position>     positions(count + 1);
    std::vector<SearchReport> reports(count + 1);
    positions[0] = game.start;
    for (std::size_t i = 0; i <= count; ++i) {
        progress.Draw(game_number, int(i), int(count));
        reports[i] = SearchGamePosition(engine, options.limits);
        ++progress.done;
        if (i == count) break;
        positions[i + 1] = positions[i];
        Move       move  = game.moves[i].move;
        UndoRecord undo;
        MakeMove(positions[i + 1], undo, &move, 0);
        PlayAnalysisMove(engine, game.moves[i].move);
    }
    progress.Draw(game_number, int(count), int(count));

    std::vector<std::vector<std::string>> extra(count);
    SideTally                             tally[2];
    for (std::size_t i = 0; i < count; ++i) {
        PgnMove&            played = game.moves[i];
        const int           mover  = positions[i].side_to_move;
        const SearchReport& before = reports[i];
        const SearchReport& after  = reports[i + 1];
        CleanNotes(played.notes);

        // The played move's score from the mover's view: the search of the position it left.
        const std::int32_t best_score   = before.score;
        const std::int32_t played_score = -after.score;
        const bool         judged       = before.ended == RESULT_CONTINUE && before.best != NoMove;
        const bool         best         = !judged || SameMove(played.move, before.best) ||
                          (before.line_length > 0 && SameMove(played.move, before.line[0]));
        const double drop =
            best ? 0.0 : std::max(0.0, ExpectedScore(best_score) - ExpectedScore(played_score));
        const int nag = JudgementNag(drop);
        if (judged) {
            SideTally& side = tally[mover];
            side.moves += 1;
            if (!best)
                side.loss_sum +=
                    std::max(0, CappedCentipawns(best_score) - CappedCentipawns(played_score));
            side.inaccuracies += nag == 6;
            side.mistakes += nag == 2;
            side.blunders += nag == 4;
        }
        const bool has_judgement = std::any_of(played.nags.begin(), played.nags.end(),
                                               [](int n) { return n >= 1 && n <= 6; });
        if (nag && !has_judgement) played.nags.insert(played.nags.begin(), nag);

        const std::int32_t white_after = WhiteView(played_score, mover);
        extra[i].push_back("{[%eval " + EvaluationText(white_after) + "]}");
        if (nag == 2 || nag == 4) {
            const Move* line = before.line_length > 0 ? before.line : &before.best;
            const int   length =
                before.line_length > 0 ? std::min(before.line_length, VariationPlies) : 1;
            const std::string comment =
                "[%eval " + EvaluationText(WhiteView(best_score, mover)) + "]";
            extra[i].push_back("(" + WriteMoveLine(positions[i], line, length, comment) + ")");
        }
        annotated.plot.push_back({white_after, nag, MoveLabel(positions[i], played.move)});
    }
    CleanNotes(game.intro);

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

std::string PlotTitle(const PgnGame& game) {
    const std::string white  = TagValue(game, "White", "?");
    const std::string black  = TagValue(game, "Black", "?");
    std::string       result = game.result.empty() ? TagValue(game, "Result", "*") : game.result;
    return white + " - " + black + ", " + result;
}

bool WritePlot(const std::string& directory, int game_number, const PgnGame& game,
               const std::vector<PlotPoint>& points) {
    char name[32];
    std::snprintf(name, sizeof name, "game-%03d.svg", game_number);
    const std::filesystem::path path = std::filesystem::path(directory) / name;
    std::ofstream               file(path, std::ios::binary);
    file << WriteEvaluationPlot(PlotTitle(game), points, (game.start.ply + 1) / 2,
                                game.start.side_to_move == BLACK);
    file.close();
    if (!file) {
        std::fprintf(stderr, "tolvar annotate: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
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

int RunAnnotateProgram(int argc, char** argv) {
    AnalysisOptions options;
    if (const int usage = ReadAnalysisOptions(ANALYSIS_ANNOTATE, argc, argv, options)) return usage;

    std::string contents;
    if (const int reading = ReadFileBytes(options.input, contents); reading != TEXT_FILE_READ) {
        std::fprintf(stderr, "tolvar annotate: %s: %s\n", options.input.c_str(),
                     ReadingError(reading));
        return 1;
    }
    if (!options.plot_dir.empty()) {
        std::error_code code;
        std::filesystem::create_directories(options.plot_dir, code);
        if (!std::filesystem::is_directory(options.plot_dir, code)) {
            std::fprintf(stderr, "tolvar annotate: cannot make the directory %s\n",
                         options.plot_dir.c_str());
            return 1;
        }
    }
    std::FILE* out = stdout;
    if (!options.output.empty()) {
        out = std::fopen(options.output.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "tolvar annotate: cannot write %s\n", options.output.c_str());
            return 1;
        }
    }

    EngineContext& engine = StartCommandLineEngine(options.limits);
    // Read after the keys are set: the positions' hashes must be the search's.
    PgnFile file   = ReadPgn(contents);
    int     status = 0;
    if (!file.error.empty()) {
        std::fprintf(stderr, "tolvar annotate: %s: %s\n", options.input.c_str(),
                     file.error.c_str());
        status = 1;
    }

    Progress progress;
    progress.terminal    = IsTerminal(stderr);
    progress.games       = int(file.games.size());
    progress.movetime_ms = options.limits.movetime_ms;
    for (const PgnGame& game : file.games)
        if (game.error.empty()) progress.positions += std::int64_t(game.moves.size()) + 1;

    int failed = 0;
    for (std::size_t g = 0; g < file.games.size(); ++g) {
        PgnGame&      game   = file.games[g];
        const int     number = int(g) + 1;
        const auto    start  = std::chrono::steady_clock::now();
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
                         options.input.c_str(), game.error_line, number, game.error.c_str());
            ++failed;
            text = game.text + "\n\n";
        } else {
            text = std::move(annotated.pgn);
            if (!options.plot_dir.empty() &&
                !WritePlot(options.plot_dir, number, game, annotated.plot))
                status = 1;
            progress.GameDone(
                number, int(game.moves.size()),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (out == stdout && IsTerminal(stdout)) progress.Clear();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    }
    progress.Clear();
    if (out != stdout && std::fclose(out) != 0) {
        std::fprintf(stderr, "tolvar annotate: cannot write %s\n", options.output.c_str());
        status = 1;
    }
    StopCommandLineEngine(engine);
    if (failed > 0) {
        std::fprintf(stderr, "tolvar annotate: %d of %zu games failed\n", failed,
                     file.games.size());
        status = 1;
    }
    return status;
}
