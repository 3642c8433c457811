// ReportHtml.cpp - the report page (see ReportHtml.h).
//
// Index
//   Sizes and colours     where the pictures stand, the lines' colours
//   Small helpers         HTML escaping, SVG numbers, grid steps
//   The map               MapView (metres to the drawing), MapOf (its extent);
//                         MapSvg: the frame, the grid, the player's way, the
//                         blasts in their doers' colours, the shots, the
//                         characters with a blip, the player
//   The charts            ChartScale; ChartSvg: the frame, the axes, the
//                         story's uses marked, the series as steps
//   The page's layout     PictureLayoutCss, Chip
//   The page              ReportHtml: the top and style sheet, the heading
//                         and the story's figures, the pictures, the slider,
//                         the legend, the story's table of uses, the
//                         timeline, the slider's script
//
// What the plug-in did is drawn in its story's words and colours
// (SessionStory.h); the page knows no plug-in of its own.

#include "session/ReportHtml.h"

#include "session/SessionText.h"

// Generated into the build tree from the project's version.
#include "korva_version.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

namespace {

// The pictures are drawn in their own units (viewBox) and the page scales
// them to the window: in a window of 1360 px and more the map and the two
// charts stand side by side at their full size (the map at 20,110, the
// charts at 690,110 and 690,450); narrower, both shrink to share the width,
// and below about 1070 px the charts go under the map. Either way every
// chart shows its whole time axis, however narrow the window.
constexpr int kPageMargin = 20;
constexpr int kHeadH = 96;
constexpr int kMapSize = 640;
constexpr int kMapMinW = 520; // narrower than this the map has a line of its own
constexpr int kChartW = 650;
constexpr int kChartH = 300;
constexpr int kChartMinW = 480; // narrower than this the charts go under the map
constexpr int kColumnGap = 30;
constexpr int kChartGap = 40;
constexpr int kBelowGap = 30;

// Plot area inside a chart.
constexpr int kPlotLeft = 50;
constexpr int kPlotRight = 16;
constexpr int kPlotTop = 46;
constexpr int kPlotBottom = 36;

constexpr const char* kMapGround = "#e9efe0";
constexpr const char* kArmourLine = "#1f6feb";
constexpr const char* kWantedLine = "#c0392b";

} // namespace

std::string HtmlEscaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

namespace {

std::string Esc(const std::string& s) {
    return HtmlEscaped(s);
}

// A coordinate of a drawing.
std::string N(double v) {
    return Fixed(v, 1);
}

// A step for grid lines that gives about target lines over span.
double NiceStep(double span, int target) {
    double raw = span / target;
    double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * p >= raw) {
            return m * p;
        }
    }
    return 10.0 * p;
}

struct Box {
    double x0 = std::numeric_limits<double>::max();
    double y0 = std::numeric_limits<double>::max();
    double x1 = std::numeric_limits<double>::lowest();
    double y1 = std::numeric_limits<double>::lowest();
    void Add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return;
        }
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool Empty() const { return x0 > x1; }
};

class MapView {
  public:
    explicit MapView(Box b) {
        if (b.Empty()) {
            b.Add(0, 0);
        }
        double cx = (b.x0 + b.x1) / 2;
        double cy = (b.y0 + b.y1) / 2;
        double span = std::max({b.x1 - b.x0, b.y1 - b.y0, 20.0}) + 6.0;
        x0_ = cx - span / 2;
        y1_ = cy + span / 2;
        span_ = span;
        scale_ = (kMapSize - 2 * kPad) / span;
    }
    double X(double x) const { return kPad + (x - x0_) * scale_; }
    double Y(double y) const { return kPad + (y1_ - y) * scale_; } // north up
    double scale() const { return scale_; }
    double x0() const { return x0_; }
    double y1() const { return y1_; }
    double span() const { return span_; }
    static constexpr int kPad = 30;

  private:
    double x0_ = 0, y1_ = 0, span_ = 1, scale_ = 1;
};

// Everything the map shows, with a margin: the player's way, the blasts, the
// characters other than the player, the rocket's starts.
MapView MapOf(const RunResult& run) {
    Box box;
    for (const TimePos& p : run.log.path()) {
        box.Add(p.x, p.y);
    }
    const BlastTally& tally = run.log.blasts();
    if (tally.any_place) {
        box.Add(tally.x0, tally.y0);
        box.Add(tally.x1, tally.y1);
    }
    for (const Character& c : run.world.chars) {
        if (!c.is_player) {
            box.Add(c.pos.x, c.pos.y);
        }
    }
    for (const Shot& s : run.world.shots) {
        box.Add(s.from.x, s.from.y);
    }
    return MapView(box);
}

// The drawing's opening: its size, the clip and the rocket's arrowhead, the ground.
std::string MapFrameSvg() {
    std::string svg = "<svg id=\"map\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kMapSize) + "\" height=\"" + std::to_string(kMapSize) +
                      "\" viewBox=\"0 0 " + std::to_string(kMapSize) + " " +
                      std::to_string(kMapSize) + "\">\n";
    svg += "<defs><clipPath id=\"mapclip\"><rect x=\"0\" y=\"0\" width=\"" +
           std::to_string(kMapSize) + "\" height=\"" + std::to_string(kMapSize) +
           "\"/></clipPath><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"8\" refY=\"5\" "
           "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto-start-reverse\"><path d=\"M0,0 "
           "L10,5 L0,10 z\" fill=\"#d62828\"/></marker></defs>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kMapSize) + "\" height=\"" +
           std::to_string(kMapSize) + "\" fill=\"" + kMapGround + "\" stroke=\"#b9c4aa\"/>\n";
    return svg;
}

// The grid, in metres, and its legend.
std::string MapGridSvg(const MapView& v) {
    double step = NiceStep(v.span(), 8);
    std::string svg =
        "<g stroke=\"#d3dcc6\" stroke-width=\"1\" font-size=\"10\" fill=\"#7d8a6c\">\n";
    for (double gx = std::ceil(v.x0() / step) * step; gx <= v.x0() + v.span(); gx += step) {
        double px = v.X(gx);
        svg += "<line x1=\"" + N(px) + "\" y1=\"0\" x2=\"" + N(px) + "\" y2=\"" +
               std::to_string(kMapSize) + "\"/><text x=\"" + N(px + 2) + "\" y=\"" +
               std::to_string(kMapSize - 4) + "\" stroke=\"none\">" + Fixed(gx, 0) + "</text>\n";
    }
    for (double gy = std::floor(v.y1() / step) * step; gy >= v.y1() - v.span(); gy -= step) {
        double py = v.Y(gy);
        svg += "<line x1=\"0\" y1=\"" + N(py) + "\" x2=\"" + std::to_string(kMapSize) + "\" y2=\"" +
               N(py) + "\"/><text x=\"3\" y=\"" + N(py - 2) + "\" stroke=\"none\">" + Fixed(gy, 0) +
               "</text>\n";
    }
    svg += "</g>\n<text x=\"" + std::to_string(kMapSize - 150) +
           "\" y=\"16\" font-size=\"11\" fill=\"#56614a\">grid: " + Fixed(step, 0) +
           " m, north up</text>\n";
    return svg;
}

std::string PlayerWaySvg(const MapView& v, const std::vector<TimePos>& path) {
    if (path.size() <= 1) {
        return "";
    }
    std::string svg = "<polyline fill=\"none\" stroke=\"#3b3b3b\" stroke-width=\"2\" "
                      "stroke-dasharray=\"5 4\" points=\"";
    for (const TimePos& p : path) {
        svg += N(v.X(p.x)) + "," + N(v.Y(p.y)) + " ";
    }
    svg += "\"/>\n";
    return svg;
}

// Blasts, the oldest first so the newest are on top: all of them, or as
// many as a map can show, drawn at random from all (BlastTally).
std::string BlastsSvg(const MapView& v, const BlastTally& tally, const SessionStory& story) {
    std::vector<BlastTally::Drawn> drawn = tally.sample;
    std::sort(
        drawn.begin(), drawn.end(),
        [](const BlastTally::Drawn& a, const BlastTally::Drawn& b) { return a.number < b.number; });
    std::string svg = "<g id=\"blasts\">\n";
    for (const BlastTally::Drawn& d : drawn) {
        const Blast& b = d.blast;
        if (!std::isfinite(b.pos.x) || !std::isfinite(b.pos.y)) {
            continue;
        }
        const std::optional<Doer>& owner = d.owner;
        const char* colour = owner ? story.DoerColour(*owner) : "#000000";
        double r = std::max(4.0, std::min(40.0, static_cast<double>(b.radius) * v.scale()));
        svg += "<circle class=\"blast\" data-t=\"" + std::to_string(b.t_ms) + "\" cx=\"" +
               N(v.X(b.pos.x)) + "\" cy=\"" + N(v.Y(b.pos.y)) + "\" r=\"" + N(r) + "\" fill=\"" +
               colour + "\" fill-opacity=\"0.75\" stroke=\"" + colour + "\"><title>" +
               Fixed(b.t_ms / 1000.0, 3) + " s: kind " + std::to_string(b.kind) + ", size " +
               Fixed(b.radius, 2) + (owner ? ", " + Esc(story.DoerName(*owner)) : "") +
               "</title></circle>\n";
    }
    svg += "</g>\n";
    if (drawn.size() < tally.total) {
        svg += "<text id=\"blasts-shown\" x=\"8\" y=\"16\" font-size=\"11\" fill=\"#56614a\">" +
               std::to_string(drawn.size()) + " of " + std::to_string(tally.total) +
               " blasts shown, drawn at random</text>\n";
    }
    return svg;
}

// The rocket's line, from the shooter a long way ahead: drawn to the edge
// of the map, where its arrowhead shows the way it went on.
std::string RocketsSvg(const MapView& v, const std::vector<Shot>& shots, const char* word) {
    std::string svg;
    for (const Shot& s : shots) {
        double fx = v.X(s.from.x), fy = v.Y(s.from.y), tx = v.X(s.to.x), ty = v.Y(s.to.y);
        double f = 1.0;
        const double lo = 4.0, hi = kMapSize - 4.0;
        for (auto [from, to] : {std::pair{fx, tx}, std::pair{fy, ty}}) {
            if (to < lo && from > lo) {
                f = std::min(f, (from - lo) / (from - to));
            } else if (to > hi && from < hi) {
                f = std::min(f, (hi - from) / (to - from));
            }
        }
        tx = fx + (tx - fx) * f;
        ty = fy + (ty - fy) * f;
        svg += "<line class=\"rocket\" data-t=\"" + std::to_string(s.t_ms) + "\" x1=\"" + N(fx) +
               "\" y1=\"" + N(fy) + "\" x2=\"" + N(tx) + "\" y2=\"" + N(ty) +
               "\" stroke=\"#d62828\" stroke-width=\"3\" marker-end=\"url(#arrow)\"><title>" +
               std::string(word) + " at " + Fixed(s.t_ms / 1000.0, 3) + " s</title></line>\n";
        svg += "<path d=\"M" + N(v.X(s.from.x) - 5) + "," + N(v.Y(s.from.y) - 5) +
               " l10,10 m0,-10 "
               "l-10,10\" stroke=\"#444\" stroke-width=\"2\"/>\n";
    }
    return svg;
}

// The characters with a blip (Korva's squad), in the order they came.
std::string MembersSvg(const MapView& v, const std::vector<Character>& chars, const char* word) {
    std::string svg;
    int member = 0;
    for (const Character& c : chars) {
        if (c.is_player || c.blip == 0) {
            continue;
        }
        ++member;
        bool gone = !c.exists || c.dead;
        double x = v.X(c.pos.x);
        double y = v.Y(c.pos.y);
        svg += "<g class=\"member\" data-t=\"" + std::to_string(c.created_ms) + "\"><rect x=\"" +
               N(x - 8) + "\" y=\"" + N(y - 8) + "\" width=\"16\" height=\"16\" rx=\"3\" fill=\"" +
               (gone ? "#ffffff" : "#2a9d8f") +
               "\" stroke=\"#1d6f65\" stroke-width=\"2\"/><text x=\"" + N(x) + "\" y=\"" +
               N(y + 4) + "\" font-size=\"11\" text-anchor=\"middle\" fill=\"" +
               (gone ? "#1d6f65" : "#ffffff") + "\">" + std::to_string(member) + "</text><title>" +
               std::string(word) + " " + std::to_string(member) + (gone ? " (gone)" : "") +
               "</title></g>\n";
    }
    return svg;
}

// The player where the session ended, and where it began.
std::string PlayerSvg(const MapView& v, const Vec3& me, const std::vector<TimePos>& path) {
    std::string svg = "<circle cx=\"" + N(v.X(me.x)) + "\" cy=\"" + N(v.Y(me.y)) +
                      "\" r=\"7\" fill=\"#111\" stroke=\"#fff\" stroke-width=\"2\"><title>the "
                      "player at the end</title></circle>\n";
    if (!path.empty()) {
        const TimePos& s = path.front();
        svg += "<circle cx=\"" + N(v.X(s.x)) + "\" cy=\"" + N(v.Y(s.y)) +
               "\" r=\"5\" fill=\"none\" stroke=\"#111\" stroke-width=\"2\"><title>the player at "
               "the start</title></circle>\n";
    }
    return svg;
}

std::string MapSvg(const RunResult& run) {
    const MapView v = MapOf(run);
    const SessionStory& story = run.log.story();
    const ReportWords words = story.Words();
    std::string svg = MapFrameSvg() + MapGridSvg(v);
    svg += "<g clip-path=\"url(#mapclip)\">\n";
    svg += PlayerWaySvg(v, run.log.path());
    svg += BlastsSvg(v, run.log.blasts(), story);
    svg += RocketsSvg(v, run.world.shots, words.shot);
    svg += MembersSvg(v, run.world.chars, words.member);
    svg += PlayerSvg(v, run.world.player_char().pos, run.log.path());
    svg += "</g>\n</svg>\n";
    return svg;
}

// Game time and a value to a chart's plot area.
struct ChartScale {
    double pw = kChartW - kPlotLeft - kPlotRight;
    double ph = kChartH - kPlotTop - kPlotBottom;
    double t_max = 1.0;
    double y_max = 1.0;
    double X(double t) const { return kPlotLeft + t / t_max * pw; }
    double Y(double v) const { return kPlotTop + ph - std::min(v, y_max) / y_max * ph; }
};

// The drawing's opening, its ground and its title.
std::string ChartFrameSvg(const char* id, const char* title) {
    std::string svg = std::string("<svg id=\"") + id +
                      "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kChartW) +
                      "\" height=\"" + std::to_string(kChartH) + "\" viewBox=\"0 0 " +
                      std::to_string(kChartW) + " " + std::to_string(kChartH) + "\">\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kChartW) + "\" height=\"" +
           std::to_string(kChartH) + "\" fill=\"#ffffff\" stroke=\"#d0d0d0\"/>\n";
    svg += std::string("<text x=\"12\" y=\"20\" font-size=\"14\" font-weight=\"bold\" "
                       "fill=\"#222\">") +
           title + "</text>\n";
    return svg;
}

// The value's grid lines, the seconds under the plot, the time axis.
std::string ChartAxesSvg(const ChartScale& c, bool integer_steps) {
    // Whole steps for a count such as the wanted level: one line a star up
    // to six, fewer and wider steps above (the scenario may set 100).
    double ystep = integer_steps ? std::max(1.0, NiceStep(c.y_max, 6)) : NiceStep(c.y_max, 5);
    std::string svg = "<g font-size=\"10\" fill=\"#777\">\n";
    for (double yv = 0; yv <= c.y_max + 1e-9; yv += ystep) {
        svg += "<line x1=\"" + N(kPlotLeft) + "\" y1=\"" + N(c.Y(yv)) + "\" x2=\"" +
               N(kPlotLeft + c.pw) + "\" y2=\"" + N(c.Y(yv)) + "\" stroke=\"#eeeeee\"/><text x=\"" +
               N(kPlotLeft - 6) + "\" y=\"" + N(c.Y(yv) + 3) + "\" text-anchor=\"end\">" +
               Fixed(yv, 0) + "</text>\n";
    }
    double tstep = NiceStep(c.t_max / 1000.0, 10);
    for (double ts = 0; ts * 1000.0 <= c.t_max + 1e-9; ts += tstep) {
        svg += "<text x=\"" + N(c.X(ts * 1000.0)) + "\" y=\"" + N(kPlotTop + c.ph + 14) +
               "\" text-anchor=\"middle\">" + Fixed(ts, 0) + "</text>\n";
    }
    svg += "<text x=\"" + N(kPlotLeft + c.pw) + "\" y=\"" + N(kChartH - 6) +
           "\" text-anchor=\"end\">game time, s</text>\n</g>\n";
    svg += "<line x1=\"" + N(kPlotLeft) + "\" y1=\"" + N(kPlotTop + c.ph) + "\" x2=\"" +
           N(kPlotLeft + c.pw) + "\" y2=\"" + N(kPlotTop + c.ph) + "\" stroke=\"#999\"/>\n";
    return svg;
}

// The story's uses: a band for the time each held the script, a line at its
// start (dashed for a refusal), its label above.
std::string UseMarksSvg(const ChartScale& c, const std::vector<UseMark>& marks) {
    std::string svg;
    for (const UseMark& m : marks) {
        const std::string& colour = m.colour;
        double x0 = c.X(static_cast<double>(m.start_ms));
        double x1 = c.X(static_cast<double>(std::max(m.end_ms, m.start_ms)));
        svg += "<g class=\"use\"><rect x=\"" + N(x0) + "\" y=\"" + N(kPlotTop) + "\" width=\"" +
               N(std::max(1.0, x1 - x0)) + "\" height=\"" + N(c.ph) + "\" fill=\"" + colour +
               "\" fill-opacity=\"0.10\"/><line x1=\"" + N(x0) + "\" y1=\"" + N(kPlotTop - 4) +
               "\" x2=\"" + N(x0) + "\" y2=\"" + N(kPlotTop + c.ph) + "\" stroke=\"" + colour +
               "\" stroke-width=\"3\"" + (m.dashed ? " stroke-dasharray=\"4 3\"" : "") +
               "/><text x=\"" + N(x0) + "\" y=\"" + N(kPlotTop - 7) +
               "\" font-size=\"10\" text-anchor=\"middle\" fill=\"" + colour + "\">" +
               Esc(m.label) + "</text><title>" + Esc(m.title) + "</title></g>\n";
    }
    return svg;
}

// A series as steps: each value holds until the next, the last to the end.
std::string StepsSvg(const ChartScale& c, const std::vector<TimeValue>& vals, const char* stroke,
                     double width, const char* dash) {
    if (vals.empty()) {
        return std::string();
    }
    std::string pts;
    double last = static_cast<double>(vals.front().value);
    pts += N(c.X(0)) + "," + N(c.Y(last)) + " ";
    for (const TimeValue& tv : vals) {
        double x = c.X(static_cast<double>(tv.t_ms));
        pts += N(x) + "," + N(c.Y(last)) + " ";
        last = static_cast<double>(tv.value);
        pts += N(x) + "," + N(c.Y(last)) + " ";
    }
    pts += N(c.X(c.t_max)) + "," + N(c.Y(last));
    return std::string("<polyline fill=\"none\" stroke=\"") + stroke + "\" stroke-width=\"" +
           N(width) + "\"" + (dash ? std::string(" stroke-dasharray=\"") + dash + "\"" : "") +
           " points=\"" + pts + "\"/>\n";
}

// A chart of a value over game time, with every use of the story marked.
std::string ChartSvg(const char* id, const char* title, const std::vector<TimeValue>& values,
                     const std::vector<TimeValue>* ceiling, const char* colour, double y_max,
                     std::uint64_t end_ms, const std::vector<UseMark>& uses, bool integer_steps) {
    ChartScale c;
    c.t_max = std::max<double>(1.0, static_cast<double>(end_ms));
    c.y_max = y_max;
    std::string svg = ChartFrameSvg(id, title) + ChartAxesSvg(c, integer_steps);
    svg += UseMarksSvg(c, uses);
    if (ceiling) {
        svg += StepsSvg(c, *ceiling, "#9a9a9a", 1.5, "6 4");
    }
    svg += StepsSvg(c, values, colour, 3.0, nullptr);
    svg += "</svg>\n";
    return svg;
}

std::string Px(int v) {
    return std::to_string(v) + "px";
}

// Where the heading, the pictures and the rest go. The map and the charts
// are flex items that wrap: each grows up to its full size and gives way
// down to its least, and when the two at their least do not fit on one line
// the charts take the next. Their drawings scale with them (viewBox), so a
// narrow window shows a smaller chart, never a part of one.
std::string PictureLayoutCss() {
    std::string css;
    // The heading's lines (title, subtitle, chips: see the style sheet) are
    // 28, 17 and 6 + 26 px high, so with this padding one line of chips fills
    // the heading's height exactly; chips that wrap make it taller.
    css += "#head { min-height: " + Px(kHeadH) + "; padding: 10px " + Px(kPageMargin) + " 9px " +
           Px(kPageMargin) + "; box-sizing: border-box; }\n";
    css += "#pictures { display: flex; flex-wrap: wrap; align-items: flex-start; gap: " +
           Px(kChartGap) + " " + Px(kColumnGap) + "; margin: 14px " + Px(kPageMargin) + " 0; }\n";
    css += "#mapbox { flex: 1 1 " + Px(kMapMinW) + "; max-width: " + Px(kMapSize) +
           "; min-width: 0; }\n";
    css += "#charts { flex: 1 1 " + Px(kChartMinW) + "; max-width: " + Px(kChartW) +
           "; min-width: 0; display: flex; flex-direction: column; gap: " + Px(kChartGap) + "; }\n";
    css += "#pictures svg { display: block; width: 100%; height: auto; }\n";
    css += "#map { aspect-ratio: 1 / 1; }\n";
    css += "#charts svg { aspect-ratio: " + std::to_string(kChartW) + " / " +
           std::to_string(kChartH) + "; }\n";
    css += "#below { margin: " + Px(kBelowGap) + " " + Px(kPageMargin) +
           " 0; max-width: " + Px(kMapSize + kColumnGap + kChartW) + "; }\n";
    return css;
}

std::string Chip(const std::string& label, const std::string& value) {
    return "<div class=\"chip\"><b>" + Esc(value) + "</b><span>" + Esc(label) + "</span></div>";
}

} // namespace

namespace {

// The page's opening, its title and its style sheet.
std::string PageTopHtml(const Scenario& scenario, const ReportWords& words) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    html += "<title>" + std::string(words.title) + ": " + Esc(scenario.name) + "</title>\n";
    html +=
        "<style>\n" + PictureLayoutCss() +
        R"(body { margin: 0; background: #fbfaf7; color: #222; font: 14px/1.4 "DejaVu Sans", "Liberation Sans", Arial, sans-serif; }
#head h1 { margin: 0; font-size: 20px; line-height: 28px; }
#head .sub { color: #666; font-size: 12px; line-height: 17px; }
.chips { display: flex; flex-wrap: wrap; gap: 6px 10px; margin-top: 6px; }
.chip { background: #fff; border: 1px solid #ddd; border-radius: 6px; padding: 2px 10px; height: 20px; line-height: 20px; }
.chip b { font-size: 15px; margin-right: 6px; }
.chip span { color: #666; font-size: 12px; }
.legend { display: flex; flex-wrap: wrap; gap: 14px; margin: 6px 0 10px; font-size: 12px; }
.legend i { display: inline-block; width: 12px; height: 12px; border-radius: 6px; margin-right: 4px; vertical-align: -1px; }
table { border-collapse: collapse; font-size: 12px; margin: 8px 0 16px; }
td, th { border-bottom: 1px solid #e3e3e3; padding: 3px 10px 3px 0; text-align: left; }
pre { background: #fff; border: 1px solid #ddd; padding: 10px; font-size: 11px; overflow-x: auto; }
</style></head><body>
)";
    return html;
}

// The heading and the figures that matter most (the story's).
std::string HeadingHtml(const Scenario& scenario, const RunResult& run, const ReportWords& words) {
    std::string html = "<div id=\"head\"><h1>" + std::string(words.heading) + ": " +
                       Esc(scenario.name) + "</h1><div class=\"sub\">";
    html += Esc(scenario.description.empty() ? scenario.file : scenario.description);
    html += " &middot; seed " + std::to_string(run.seed) + ", frames of " +
            std::to_string(run.frame_ms) + " ms";
    if (!run.ok) {
        html += " &middot; <b style=\"color:#c00\">FAULT: " + Esc(run.fault) + "</b>";
    }
    html += "</div><div class=\"chips\">";
    for (const auto& [label, value] : run.log.story().Chips(run)) {
        html += Chip(label, value);
    }
    html += "</div></div>\n";
    return html;
}

// The armour's chart, its scale above the highest value and maximum; the
// wanted level's, at least six stars high.
std::string ChartsHtml(const RunResult& run, std::uint64_t end_ms, const ReportWords& words) {
    const SessionLog& log = run.log;
    const std::vector<UseMark> marks = log.story().UseMarks();
    std::int64_t armour_top = std::max<std::int64_t>(1, run.world.player.max_armour);
    for (const TimeValue& v : log.armour()) {
        armour_top = std::max(armour_top, v.value);
    }
    for (const TimeValue& v : log.max_armour()) {
        armour_top = std::max(armour_top, v.value);
    }
    std::string html =
        ChartSvg(words.armour_chart_id, words.armour_chart, log.armour(), &log.max_armour(),
                 kArmourLine, static_cast<double>(armour_top) * 1.1, end_ms, marks, false);
    std::int64_t wanted_top = 6;
    for (const TimeValue& v : log.wanted()) {
        wanted_top = std::max(wanted_top, v.value);
    }
    html += ChartSvg("wanted", "Wanted level over game time", log.wanted(), nullptr, kWantedLine,
                     static_cast<double>(wanted_top), end_ms, marks, true);
    return html;
}

// The slider that shows the map up to a moment, and its play button.
std::string SliderHtml(const RunResult& run, std::uint64_t end_ms) {
    return "<div><label>map up to <input id=\"until\" type=\"range\" min=\"0\" max=\"" +
           std::to_string(end_ms) + "\" step=\"" + std::to_string(run.frame_ms) + "\" value=\"" +
           std::to_string(end_ms) +
           "\" style=\"width:420px;max-width:60%;vertical-align:middle\"> <span "
           "id=\"untiltext\"></span></label> <button id=\"play\">play</button></div>\n";
}

// The story's items (its doers' colours), then the other marks of the
// pictures.
std::string LegendHtml(const SessionStory& story, const ReportWords& words) {
    std::string html = "<div class=\"legend\">";
    for (const LegendItem& item : story.Legend()) {
        html +=
            "<span><i style=\"background:" + item.colour + "\"></i>" + Esc(item.label) + "</span>";
    }
    html += "<span><i style=\"background:#2a9d8f;border-radius:2px\"></i>" +
            std::string(words.member) +
            "</span><span><i style=\"background:#d62828;height:3px;border-radius:0\"></i>" +
            words.shot +
            "</span><span><i style=\"background:#3b3b3b;height:2px;border-radius:0\"></i>the "
            "player's way</span><span><i style=\"background:" +
            kArmourLine + ";height:3px;border-radius:0\"></i>" + words.armour_line +
            "</span><span><i style=\"background:#9a9a9a;height:2px;border-radius:0\"></i>"
            "maximum</span><span><i style=\"background:" +
            kWantedLine + ";height:3px;border-radius:0\"></i>wanted level</span></div>\n";
    return html;
}

// A slider shows the map as it was at a chosen moment; play runs it.
constexpr const char* kSliderScript = R"(<script>
(function () {
  var until = document.getElementById('until');
  var label = document.getElementById('untiltext');
  var things = document.querySelectorAll('#map [data-t]');
  function show() {
    var t = Number(until.value);
    for (var i = 0; i < things.length; i++) {
      things[i].style.display = Number(things[i].getAttribute('data-t')) <= t ? '' : 'none';
    }
    label.textContent = (t / 1000).toFixed(1) + ' s';
  }
  until.addEventListener('input', show);
  var timer = null;
  document.getElementById('play').addEventListener('click', function () {
    if (timer) { clearInterval(timer); timer = null; return; }
    until.value = 0;
    timer = setInterval(function () {
      var next = Number(until.value) + Number(until.max) / 200;
      until.value = Math.min(next, Number(until.max));
      show();
      if (Number(until.value) >= Number(until.max)) { clearInterval(timer); timer = null; }
    }, 30);
  });
  show();
  document.title = document.title + ' (ready)';
})();
</script>
</body></html>
)";

} // namespace

std::string ReportHtml(const Scenario& scenario, const RunResult& run, const std::string& text) {
    const SessionStory& story = run.log.story();
    const ReportWords words = story.Words();
    std::uint64_t end_ms = std::max<std::uint64_t>(run.log.totals().end_ms, 1);
    std::string html = PageTopHtml(scenario, words) + HeadingHtml(scenario, run, words);
    html +=
        "<div id=\"pictures\"><div id=\"mapbox\">" + MapSvg(run) + "</div><div id=\"charts\">\n";
    html += ChartsHtml(run, end_ms, words);
    html += "</div></div>\n";
    html += "<div id=\"below\">\n";
    html += SliderHtml(run, end_ms) + LegendHtml(story, words) + story.UsesTableHtml();
    html += "<h2 style=\"font-size:16px\">Timeline</h2><pre>" + Esc(text) + "</pre>\n</div>\n";
    html += "<footer style=\"margin:0 20px 16px;color:#888;font-size:11px\">" +
            std::string(words.footer) + " " KORVA_VERSION "</footer>\n";
    html += kSliderScript;
    return html;
}

} // namespace sim
