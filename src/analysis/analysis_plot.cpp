/*
 * Draws an analysis result as an SVG string with two stacked panels, x above tau, each with a
 * frame, temperature ticks, value labels, its map line and its reference and fitted points. range
 * fixes each panel's value span from the map and both point sets before any drawing. Panel's px
 * and py then turn temperatures and values into pixels for all the drawing helpers. Everything is
 * appended to one string in order, so later elements paint over earlier ones.
 */
#include "analysis/analysis_plot.h"

#include <algorithm>
#include <cmath>

#include "common/numtext.h"

namespace cs::analysis {

namespace {

constexpr double kWidth = 720, kPanelHeight = 260, kLeft = 70, kRight = 20, kTop = 30;
constexpr double kTempMin = -40, kTempMax = 120;

struct Panel {
    double top;
    double low, high;  // value range
    std::string title;

    // Temperatures from -40 to 120 degC span x from 70 to 700; 40 degC gives 70 + 80/160 x 630 =
    // 385.
    double px(double t) const {
        return kLeft + (t - kTempMin) / (kTempMax - kTempMin) * (kWidth - kLeft - kRight);
    }
    // The value low sits at the panel's bottom (top + 210) and high at its top. A zero span puts
    // every value at mid-height, and the clamp lets values stray at most 5% of the height past the
    // frame.
    double py(double v) const {
        const double h = kPanelHeight - 50;
        const double f = high == low ? 0.5 : (v - low) / (high - low);
        return top + h - std::clamp(f, -0.05, 1.05) * h;
    }
};

std::string num(double v) {
    return formatFixed(v, 1);
}

void axes(std::string& svg, const Panel& p, int decimals) {
    const double bottom = p.py(p.low), right = kWidth - kRight;
    svg += "<text x=\"" + num(kLeft) + "\" y=\"" + num(p.top - 8) + "\" font-weight=\"bold\">" +
           p.title + "</text>\n";
    svg += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(p.py(p.high)) + "\" width=\"" +
           num(right - kLeft) + "\" height=\"" + num(bottom - p.py(p.high)) +
           "\" fill=\"none\" stroke=\"#444\"/>\n";
    // Nine ticks, -40 to 120 degC in steps of 20, each labelled below the frame.
    for (double t = kTempMin; t <= kTempMax; t += 20) {
        svg += "<line x1=\"" + num(p.px(t)) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(p.px(t)) +
               "\" y2=\"" + num(bottom + 4) + "\" stroke=\"#444\"/>";
        svg += "<text x=\"" + num(p.px(t)) + "\" y=\"" + num(bottom + 16) +
               "\" text-anchor=\"middle\">" + formatFixed(t, 0) + "</text>\n";
    }
    // Five value labels at the quarters of the span, moved down 4 pixels to centre on their
    // heights.
    for (int k = 0; k <= 4; ++k) {
        const double v = p.low + (p.high - p.low) * k / 4.0;
        svg += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(p.py(v) + 4) +
               "\" text-anchor=\"end\">" + formatFixed(v, decimals) + "</text>\n";
    }
    svg += "<text x=\"" + num((kLeft + right) / 2) + "\" y=\"" + num(bottom + 32) +
           "\" text-anchor=\"middle\">coolant temperature [degC]</text>\n";
}

void mapLine(std::string& svg, const Panel& p, const std::array<float, kMapPoints>& map,
             const char* colour) {
    svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
           "\" stroke-width=\"2\" points=\"";
    for (int k = 0; k < kMapPoints; ++k) {
        const double t = kMapFirstTemperature + kMapTemperatureStep * k;
        svg += num(p.px(t)) + "," + num(p.py(map[size_t(k)])) + " ";
    }
    svg += "\"/>\n";
}

// Fitted points are red circles whose tooltip gives temperature and error; reference points are
// hollow 7-pixel squares centred on the point.
void points(std::string& svg, const Panel& p, const std::vector<ResultEntry>& entries,
            float ResultEntry::*field, bool fitted) {
    for (const auto& e : entries) {
        const double x = p.px(e.temperature), y = p.py(e.*field);
        if (fitted)
            svg += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) +
                   "\" r=\"4\" fill=\"#d62728\"><title>" + formatFixed(e.temperature, 1) +
                   " degC, error " + formatFixed(e.error, 2) + " %</title></circle>\n";
        else
            svg += "<rect x=\"" + num(x - 3.5) + "\" y=\"" + num(y - 3.5) +
                   "\" width=\"7\" height=\"7\" fill=\"none\" stroke=\"#1f77b4\"/>\n";
    }
}

void range(const AnalysisResult& r, float ResultEntry::*field,
           const std::array<float, kMapPoints>& map, double& low, double& high) {
    low = map[0];
    high = map[0];
    // Non-finite values are skipped, so a NaN point does not widen the span.
    auto take = [&](double v) {
        if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
    };
    for (float v : map) take(v);
    for (const auto& e : r.fittedPoints) take(e.*field);
    for (const auto& e : r.referencePoints) take(e.*field);
    // The 5% padding keeps points off the frame, and the 1e-6 keeps a flat series from having a
    // zero span; for example, 0.6..0.9 becomes 0.585..0.915.
    const double pad = (high - low) * 0.05 + 1e-6;
    low -= pad;
    high += pad;
}

}  // namespace

std::string renderAnalysisSvg(const AnalysisResult& r) {
    Panel x{kTop, 0, 1, "x (direct fraction)"};
    // The 0 and 1 are overwritten by range just below. The tau panel starts at 30 + 260 + 20 =
    // 310, which makes the document 590 high.
    Panel tau{kTop + kPanelHeight + 20, 0, 1, "tau [ms]"};
    range(r, &ResultEntry::x, r.xMap, x.low, x.high);
    range(r, &ResultEntry::tau, r.tauMap, tau.low, tau.high);
    const double height = tau.top + kPanelHeight + 20;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num(kWidth - kRight) + "\" y=\"18\" text-anchor=\"end\">" +
           cformat("warm %.1f degC, %d fitted, %d accepted, %d segments", double(r.warmTemperature),
                   r.fitted, r.accepted, r.segments) +
           " (filled: fitted, squares: reference)</text>\n";
    axes(svg, x, 2);
    mapLine(svg, x, r.xMap, "#2ca02c");
    // Reference squares are drawn before fitted circles so that the fitted points stay on top.
    points(svg, x, r.referencePoints, &ResultEntry::x, false);
    points(svg, x, r.fittedPoints, &ResultEntry::x, true);
    axes(svg, tau, 0);
    mapLine(svg, tau, r.tauMap, "#9467bd");
    points(svg, tau, r.referencePoints, &ResultEntry::tau, false);
    points(svg, tau, r.fittedPoints, &ResultEntry::tau, true);
    svg += "</svg>\n";
    return svg;
}

}  // namespace cs::analysis
