#include "analysis/evaluation_plot.h"

#include <algorithm>
#include <cstdio>

#include "search/search_state.h"

namespace {

constexpr double Width        = 900;
constexpr double Height       = 380;
constexpr double LeftMargin   = 58;
constexpr double RightMargin  = 22;
constexpr double TopMargin    = 52;
constexpr double BottomMargin = 46;
constexpr double PlotWidth    = Width - LeftMargin - RightMargin;
constexpr double PlotHeight   = Height - TopMargin - BottomMargin;
constexpr int    MostTicks    = 16;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

double ClampedPawns(std::int32_t score) {
    if (score > MateBand) return PlotLimit / 100.0;
    if (score < -MateBand) return -PlotLimit / 100.0;
    return std::clamp(score, -PlotLimit, PlotLimit) / 100.0;
}

double YOf(double pawns) {
    return TopMargin + (1.0 - (pawns + PlotLimit / 100.0) / (2 * PlotLimit / 100.0)) * PlotHeight;
}

// Plies are counted from the position before the first move shown, at the left edge.
double XOf(int ply, int plies) { return LeftMargin + PlotWidth * ply / std::max(plies, 1); }

std::string Line(double x1, double y1, double x2, double y2, const char* style) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + style + "/>\n";
}

std::string Text(double x, double y, const char* anchor, const std::string& text,
                 const std::string& style = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\" " +
           style + ">" + EscapeXml(text) + "</text>\n";
}

}   // namespace

std::string EscapeXml(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            // Control characters are not allowed in XML 1.0.
            if ((unsigned char)c >= 0x20 || c == '\t' || c == '\n') escaped += c;
            break;
        }
    }
    return escaped;
}

std::string WriteEvaluationPlot(const std::string& title, const std::vector<PlotPoint>& points,
                                int first_move_number, bool black_first) {
    const int   plies = int(points.size());
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width) + "\" height=\"" +
           Number(Height) + "\" viewBox=\"0 0 " + Number(Width) + " " + Number(Height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + EscapeXml(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    // Black's half of the board darker, so the side ahead reads at a glance.
    svg += "<rect x=\"" + Number(LeftMargin) + "\" y=\"" + Number(TopMargin) + "\" width=\"" +
           Number(PlotWidth) + "\" height=\"" + Number(PlotHeight / 2) + "\" fill=\"#f7f7f4\"/>\n";
    svg += "<rect x=\"" + Number(LeftMargin) + "\" y=\"" + Number(TopMargin + PlotHeight / 2) +
           "\" width=\"" + Number(PlotWidth) + "\" height=\"" + Number(PlotHeight / 2) +
           "\" fill=\"#d9d9d4\"/>\n";
    svg += Text(Width / 2, 24, "middle", title, "font-size=\"16\" font-weight=\"bold\"");

    // Pawn grid, labelled; the zero line heavier.
    for (int pawns = -PlotLimit / 100; pawns <= PlotLimit / 100; ++pawns) {
        const double y = YOf(pawns);
        svg += Line(LeftMargin, y, LeftMargin + PlotWidth, y,
                    pawns == 0 ? "stroke=\"#555555\" stroke-width=\"1.5\""
                               : "stroke=\"#bbbbbb\" stroke-width=\"0.5\"");
        char label[8];
        std::snprintf(label, sizeof label, pawns > 0 ? "+%d" : "%d", pawns);
        svg += Text(LeftMargin - 8, y + 4, "end", label);
    }
    svg += Text(16, TopMargin + PlotHeight / 2, "middle", "pawns, White's view",
                "transform=\"rotate(-90 16 " + Number(TopMargin + PlotHeight / 2) +
                    ")\" fill=\"#444444\"");

    // Move-number ticks at White's moves, at most MostTicks of them.
    const int moves     = (plies + (black_first ? 1 : 0) + 1) / 2;
    int       tick_step = 1;
    for (const int step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
        tick_step = step;
        if (moves / step <= MostTicks) break;
    }
    const double axis_y = TopMargin + PlotHeight;
    for (int k = 0; k < moves; ++k) {
        const int number = first_move_number + k;
        if (number % tick_step != 0) continue;
        // White's move `number` is ply index 2k (or 2k - 1 when Black moved first).
        const int ply = 2 * k + (black_first ? 0 : 1);
        if (ply < 1 || ply > plies) continue;
        const double x = XOf(ply, plies);
        svg += Line(x, axis_y, x, axis_y + 5, "stroke=\"#555555\"");
        svg += Text(x, axis_y + 18, "middle", std::to_string(number));
    }
    svg += Text(LeftMargin + PlotWidth / 2, Height - 8, "middle", "move", "fill=\"#444444\"");
    svg += "<rect x=\"" + Number(LeftMargin) + "\" y=\"" + Number(TopMargin) + "\" width=\"" +
           Number(PlotWidth) + "\" height=\"" + Number(PlotHeight) +
           "\" fill=\"none\" stroke=\"#555555\"/>\n";

    // The area between the curve and the zero line, then the curve itself: one point a move.
    std::string curve;
    for (int i = 0; i < plies; ++i) {
        if (i) curve += ' ';
        curve += Number(XOf(i + 1, plies)) + "," +
                 Number(YOf(ClampedPawns(points[std::size_t(i)].score)));
    }
    if (plies > 0) {
        svg += "<polygon fill=\"#7a9cc6\" fill-opacity=\"0.35\" stroke=\"none\" points=\"" +
               Number(XOf(1, plies)) + "," + Number(YOf(0)) + " " + curve + " " +
               Number(XOf(plies, plies)) + "," + Number(YOf(0)) + "\"/>\n";
        svg += "<polyline id=\"evaluation\" fill=\"none\" stroke=\"#1f4e8c\" stroke-width=\"2\" "
               "stroke-linejoin=\"round\" points=\"" +
               curve + "\"/>\n";
    }

    // Mistakes and blunders, each with its move as a tooltip.
    for (int i = 0; i < plies; ++i) {
        const PlotPoint& point = points[std::size_t(i)];
        if (point.nag != 2 && point.nag != 4) continue;
        const bool blunder = point.nag == 4;
        svg += "<circle class=\"" + std::string(blunder ? "blunder" : "mistake") + "\" cx=\"" +
               Number(XOf(i + 1, plies)) + "\" cy=\"" + Number(YOf(ClampedPawns(point.score))) +
               "\" r=\"" + (blunder ? "6" : "5") + "\" fill=\"" +
               (blunder ? "#d62728" : "#ff9f1c") +
               "\" stroke=\"#ffffff\" stroke-width=\"1.5\"><title>" + EscapeXml(point.label) +
               (blunder ? "?"
                          "?"
                        : "?") +
               "</title></circle>\n";
    }
    // Legend.
    const double legend_x = LeftMargin + PlotWidth - 170;
    svg += "<circle cx=\"" + Number(legend_x) + "\" cy=\"40\" r=\"5\" fill=\"#ff9f1c\"/>\n";
    svg += Text(legend_x + 9, 44, "start", "mistake (?)");
    svg += "<circle cx=\"" + Number(legend_x + 90) + "\" cy=\"40\" r=\"6\" fill=\"#d62728\"/>\n";
    svg += Text(legend_x + 99, 44, "start",
                "blunder (?"
                "?)");
    svg += "</svg>\n";
    return svg;
}
