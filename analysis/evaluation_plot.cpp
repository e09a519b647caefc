/*
 * Builds a complete SVG document, as one string, that plots a game's evaluations from White's
 * view. Scores in centipawns are cut to the plot's range and turned into coordinates by two small
 * mapping functions, which the areas, curve, mate squares and judgement circles share, so they
 * line up. SVG paints later elements over earlier ones, so the order of the appends is the
 * stacking order: background, areas, grid, curve, then marks. Text helpers turn bytes of doubtful
 * encoding into UTF-8 and escape them, since one bad byte would make the whole document unreadable
 * to an XML parser.
 */
#include "analysis/evaluation_plot.h"

#include <algorithm>
#include <cstdio>

#include "analysis/annotate.h"
#include "search/search_state.h"

namespace {

constexpr double Width        = 900;
constexpr double Height       = 380;
constexpr double LeftMargin   = 58;
constexpr double RightMargin  = 62;
constexpr double TopMargin    = 52;
constexpr double BottomMargin = 46;
// With these margins the plot is 780 wide and 282 high; the right margin holds the percentages,
// the top one the title and legend.
constexpr double PlotWidth    = Width - LeftMargin - RightMargin;
constexpr double PlotHeight   = Height - TopMargin - BottomMargin;
constexpr int    MostTicks    = 16;

// One decimal is a tenth of a pixel, enough for a smooth curve while keeping the file small.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Mates are sent to the edge first, whatever their length; other scores are cut to the same range,
// so a huge advantage also lies on the edge and only the square drawn later tells a mate from it.
double ClampedPawns(std::int32_t score) {
    if (score > MateBand) return PlotLimit / 100.0;
    if (score < -MateBand) return -PlotLimit / 100.0;
    return std::clamp(score, -PlotLimit, PlotLimit) / 100.0;
}

// SVG's y grows downwards, hence the 1.0 minus: the upper limit maps to 52, zero to 193 and the
// lower limit to 334. The input must already be clamped, or the point leaves the plot.
double YOf(double pawns) {
    return TopMargin + (1.0 - (pawns + PlotLimit / 100.0) / (2 * PlotLimit / 100.0)) * PlotHeight;
}

// Plies are counted from the position before the first move shown, at the left edge.
double XOf(int ply, int plies) { return LeftMargin + PlotWidth * ply / std::max(plies, 1); }

std::string Line(double x1, double y1, double x2, double y2, const char* style) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + style + "/>\n";
}

// The text is escaped here, so callers pass it raw; escaping it beforehand would show the
// entities. The style is inserted as it stands and must be well-formed attributes.
std::string Text(double x, double y, const char* anchor, const std::string& text,
                 const std::string& style = "") {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\" " +
           style + ">" + EscapeXml(text) + "</text>\n";
}

}   // namespace

// Keeps each well-formed UTF-8 sequence and reads any other byte as Windows-1252, one byte at a
// time, so text that mixes the two comes out whole. Text that is already valid passes unchanged,
// which makes a second call harmless.
std::string AsUtf8(const std::string& text) {
    // Windows-1252's characters for 0x80 to 0x9F; 0 where it has none.
    static constexpr char16_t Windows1252[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(text.size());
    // Writes a character in one to three bytes, enough for the table and for Latin-1. The quote
    // 0x201C becomes E2 80 9C.
    auto put = [&](char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        // The length of a well-formed sequence starting here: no overlong forms, no
        // surrogates, nothing past U+10FFFF.
        std::size_t length = 0;
        // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they
        // get no length. Neither does a continuation byte at the start of a sequence.
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c >= 0xE0 && c <= 0xEF) length = 3;
        else if (c >= 0xF0 && c <= 0xF4) length = 4;
        // The size test comes first: it guards the reads of the following bytes here and of the
        // second byte below against a sequence cut off by the end of the text.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = ((unsigned char)text[i + k] & 0xC0) == 0x80;
        // The lead byte alone does not exclude everything: after E0 and F0 a low second byte is an
        // overlong form, after ED a high one is a surrogate, and after F4 a high one lies past the
        // last code point.
        if (valid && length >= 3) {
            const unsigned char second = (unsigned char)text[i + 1];
            if (c == 0xE0 && second < 0xA0) valid = false;
            if (c == 0xED && second >= 0xA0) valid = false;
            if (c == 0xF0 && second < 0x90) valid = false;
            if (c == 0xF4 && second >= 0x90) valid = false;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        // A byte with no Windows-1252 character is dropped. From 0xA0 up the byte is its own code
        // point, so a lone E9 becomes C3 A9.
        if (c >= 0x80 && c < 0xA0) {
            if (Windows1252[c - 0x80]) put(Windows1252[c - 0x80]);
        } else {
            put(c);
        }
        // Only the one bad byte is consumed, so a good sequence right behind it is still
        // recognised.
        ++i;
    }
    return out;
}

// Cuts to `most` characters, the ellipsis included, without splitting one. Characters are counted
// by their lead bytes, so the text must be UTF-8 already. With most = 5, "abcdefg" becomes "abcd"
// and the ellipsis, while "abcde" is returned whole.
std::string Shortened(const std::string& text, std::size_t most) {
    std::size_t characters = 0, cut = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (((unsigned char)text[i] & 0xC0) == 0x80) continue;   // inside a character
        // The cut is remembered where the last allowed character begins, because only one
        // character further on is it known whether the ellipsis needs that place.
        if (characters == most - 1 && cut == std::string::npos) cut = i;
        if (++characters > most) {
            std::string kept = text.substr(0, cut);
            while (!kept.empty() && kept.back() == ' ')
                kept.pop_back();
            return kept + "\u2026";
        }
    }
    return text;
}

// Fit for both element text and quoted attributes, as both kinds of quote are escaped. The
// conversion to UTF-8 comes first, so the loop can treat every byte from 0x80 up as part of a
// valid character and copy it.
std::string EscapeXml(const std::string& raw) {
    const std::string text = AsUtf8(raw);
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

// points[i] belongs to the position after ply i + 1, its score from White's view. With no points
// the result is still a valid plot with grid and legend, but no curve. `first_move_number` is the
// number of the first move shown, also when Black makes it.
std::string WriteEvaluationPlot(const std::string& title, const std::vector<PlotPoint>& points,
                                int first_move_number, bool black_first) {
    const int    plies  = int(points.size());
    const double zero_y = YOf(0);
    std::string  svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The viewBox equals the size, so one unit is one pixel and the picture still scales.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(Width) + "\" height=\"" +
           Number(Height) + "\" viewBox=\"0 0 " + Number(Width) + " " + Number(Height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + EscapeXml(title) + "</title>\n";
    // The halves above and below the zero line, for the two sides' areas.
    svg += "<defs><clipPath id=\"white-half\"><rect x=\"" + Number(LeftMargin) + "\" y=\"" +
           Number(TopMargin) + "\" width=\"" + Number(PlotWidth) + "\" height=\"" +
           Number(PlotHeight / 2) + "\"/></clipPath><clipPath id=\"black-half\"><rect x=\"" +
           Number(LeftMargin) + "\" y=\"" + Number(zero_y) + "\" width=\"" + Number(PlotWidth) +
           "\" height=\"" + Number(PlotHeight / 2) + "\"/></clipPath></defs>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<rect x=\"" + Number(LeftMargin) + "\" y=\"" + Number(TopMargin) + "\" width=\"" +
           Number(PlotWidth) + "\" height=\"" + Number(PlotHeight) + "\" fill=\"#c8c8c4\"/>\n";
    svg += Text(Width / 2, 24, "middle", title, "font-size=\"16\" font-weight=\"bold\"");

    // The area between the curve and the zero line: White's advantage light, Black's dark.
    std::string curve;
    // The position before the first move has no point, so the curve starts one step in from the
    // left edge.
    for (int i = 0; i < plies; ++i) {
        if (i) curve += ' ';
        curve += Number(XOf(i + 1, plies)) + "," +
                 Number(YOf(ClampedPawns(points[std::size_t(i)].score)));
    }
    // The outline runs from the zero line along the curve and back down to it. The same polygon is
    // drawn twice, each time clipped to one half, so no crossing of the zero line has to be
    // computed.
    if (plies > 0) {
        const std::string area = Number(XOf(1, plies)) + "," + Number(zero_y) + " " + curve + " " +
                                 Number(XOf(plies, plies)) + "," + Number(zero_y);
        svg += "<polygon class=\"white-area\" clip-path=\"url(#white-half)\" fill=\"#fbfbf8\" "
               "stroke=\"none\" points=\"" +
               area + "\"/>\n";
        svg += "<polygon class=\"black-area\" clip-path=\"url(#black-half)\" fill=\"#3a3a38\" "
               "stroke=\"none\" points=\"" +
               area + "\"/>\n";
    }

    // Pawn grid, labelled on the left in pawns and on the right as White's expected score;
    // the zero line heavier.
    for (int pawns = -PlotLimit / 100; pawns <= PlotLimit / 100; ++pawns) {
        const double y = YOf(pawns);
        svg += Line(LeftMargin, y, LeftMargin + PlotWidth, y,
                    pawns == 0 ? "stroke=\"#555555\" stroke-width=\"1.5\""
                               : "stroke=\"#8a8a86\" stroke-width=\"0.5\" stroke-opacity=\"0.6\"");
        char label[16];
        // Only positive values need the plus sign in the format; a negative number brings its own
        // minus and zero has none.
        std::snprintf(label, sizeof label, pawns > 0 ? "+%d" : "%d", pawns);
        svg += Text(LeftMargin - 8, y + 4, "end", label);
        // The right-hand label is the same height put through ExpectedScore, so the percentages
        // are not evenly spaced although the lines are.
        std::snprintf(label, sizeof label, "%.0f%%", 100.0 * ExpectedScore(pawns * 100));
        svg += Text(LeftMargin + PlotWidth + 6, y + 4, "start", label, "fill=\"#666666\"");
    }
    svg += Text(16, TopMargin + PlotHeight / 2, "middle", "pawns, White's view",
                "transform=\"rotate(-90 16 " + Number(TopMargin + PlotHeight / 2) +
                    ")\" fill=\"#444444\"");
    svg += Text(Width - 14, TopMargin + PlotHeight / 2, "middle", "White's expected score",
                "transform=\"rotate(90 " + Number(Width - 14) + " " +
                    Number(TopMargin + PlotHeight / 2) + ")\" fill=\"#444444\"");

    // Move-number ticks at White's moves, at most MostTicks of them.
    const int moves     = (plies + (black_first ? 1 : 0) + 1) / 2;
    int       tick_step = 1;
    // Takes the first step that thins the ticks enough. For 40 moves, 40 / 1 and 40 / 2 are above
    // 16 while 40 / 5 is 8, so every fifth move is labelled.
    for (const int step : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
        tick_step = step;
        if (moves / step <= MostTicks) break;
    }
    const double axis_y = TopMargin + PlotHeight;
    for (int k = 0; k < moves; ++k) {
        const int number = first_move_number + k;
        // Multiples of the step are labelled, not every step-th move from the start: a game shown
        // from move 23 with step 5 has its first tick at 25.
        if (number % tick_step != 0) continue;
        // White's move `number` is ply index 2k (or 2k - 1 when Black moved first).
        const int ply = 2 * k + (black_first ? 0 : 1);
        // When Black moves first, k = 0 gives ply 0, a White move that is not part of the plot, so
        // that number gets no tick.
        if (ply < 1 || ply > plies) continue;
        const double x = XOf(ply, plies);
        svg += Line(x, axis_y, x, axis_y + 5, "stroke=\"#555555\"");
        svg += Text(x, axis_y + 18, "middle", std::to_string(number));
    }
    svg += Text(LeftMargin + PlotWidth / 2, Height - 8, "middle", "move", "fill=\"#444444\"");
    svg += "<rect x=\"" + Number(LeftMargin) + "\" y=\"" + Number(TopMargin) + "\" width=\"" +
           Number(PlotWidth) + "\" height=\"" + Number(PlotHeight) +
           "\" fill=\"none\" stroke=\"#555555\"/>\n";
    if (plies > 0)
        svg += "<polyline id=\"evaluation\" fill=\"none\" stroke=\"#2f6fc0\" stroke-width=\"2\" "
               "stroke-linejoin=\"round\" points=\"" +
               curve + "\"/>\n";

    // A mate found is not a large advantage: its points stand at the edge as squares, the
    // first of each run of them labelled with its length, unless the run starts so close
    // to the last label on that edge that the two would overlap.
    constexpr double MateLabelWidth = 30;
    // Each edge keeps its own last label, as labels on opposite edges cannot collide. Starting a
    // full width left of zero lets the first label on either edge pass.
    double           last_label_x[2] = {-MateLabelWidth, -MateLabelWidth};   // Black's, White's edge
    for (int i = 0; i < plies; ++i) {
        const std::int32_t score = points[std::size_t(i)].score;
        if (!IsMateScore(score)) continue;
        const double x = XOf(i + 1, plies), y = YOf(ClampedPawns(score));
        const std::string mate = EvaluationText(score);
        svg += "<rect class=\"mate\" x=\"" + Number(x - 4) + "\" y=\"" + Number(y - 4) +
               "\" width=\"8\" height=\"8\" fill=\"#7b2cbf\" stroke=\"#ffffff\"><title>" +
               EscapeXml(points[std::size_t(i)].label + " " + mate) + "</title></rect>\n";
        // A run ends at an ordinary score and also when the mate changes sides, since the squares
        // then jump to the other edge.
        const bool first_of_run = i == 0 || !IsMateScore(points[std::size_t(i - 1)].score) ||
                                  (points[std::size_t(i - 1)].score > 0) != (score > 0);
        double& last_x = last_label_x[score > 0 ? 1 : 0];
        // At 120 plies a step is 6.5 wide, so two labels on one edge must be at least 5 plies
        // apart. A run whose label is skipped stays without one, and last_x moves only when a
        // label is drawn.
        if (first_of_run && x - last_x >= MateLabelWidth) {
            last_x = x;
            // The label goes below a square on the top edge and above one on the bottom edge,
            // which keeps it inside the plot.
            svg += Text(x, score > 0 ? y + 18 : y - 9, "middle", mate,
                        "class=\"mate-label\" fill=\"#7b2cbf\" font-weight=\"bold\"");
        }
    }

    // Inaccuracies, mistakes and blunders, each with its move as a tooltip.
    struct Mark {
        int         nag;
        const char* name;
        const char* symbol;
        const char* colour;
        const char* radius;
        double      legend_width;
    };
    // The numbers are those JudgementNag returns, and the radius grows with the severity. The last
    // field is how far the legend moves on after the entry, so a longer name needs a larger value.
    static constexpr Mark Marks[] = {
        {6, "inaccuracy", "?!", "#e9c46a", "4", 112},
        {2, "mistake", "?", "#ff9f1c", "5", 90},
        {4, "blunder", "??", "#d62728", "6", 92},
    };
    for (int i = 0; i < plies; ++i) {
        const PlotPoint& point = points[std::size_t(i)];
        for (const Mark& mark : Marks) {
            // A point whose number is none of the three, such as 0 for a sound move, gets no
            // circle.
            if (point.nag != mark.nag) continue;
            svg += "<circle class=\"" + std::string(mark.name) + "\" cx=\"" +
                   Number(XOf(i + 1, plies)) + "\" cy=\"" + Number(YOf(ClampedPawns(point.score))) +
                   "\" r=\"" + mark.radius + "\" fill=\"" + mark.colour +
                   "\" stroke=\"#ffffff\" stroke-width=\"1.5\"><title>" +
                   EscapeXml(point.label + mark.symbol) + "</title></circle>\n";
        }
    }
    // Legend.
    double legend_x = LeftMargin + PlotWidth - 340;
    // The same table feeds circles and legend, so colours and sizes agree. The entries start at x
    // = 498, 610 and 700, which leaves 792 for the mate square.
    for (const Mark& mark : Marks) {
        svg += "<circle cx=\"" + Number(legend_x) + "\" cy=\"40\" r=\"" + mark.radius +
               "\" fill=\"" + mark.colour + "\"/>\n";
        svg += Text(legend_x + 9, 44, "start", std::string(mark.name) + " (" + mark.symbol + ")");
        legend_x += mark.legend_width;
    }
    svg += "<rect x=\"" + Number(legend_x - 4) + "\" y=\"36\" width=\"8\" height=\"8\" "
           "fill=\"#7b2cbf\"/>\n";
    svg += Text(legend_x + 9, 44, "start", "mate");
    svg += "</svg>\n";
    return svg;
}
