/*
 * Holds the Qt-free numbers behind the gauges. Ranges are normalised by makeRange and values
 * pinned by clampToRange. fractionOf maps a value to 0..1, and dialAngle, linearPosition,
 * bandSegment and bandArc scale that fraction into angles or pixel offsets. Tick layout runs from
 * tickStep through labelStep to ticks and labelledValues, while tickLabel and valueText format the
 * numbers with snprintf.
 */
#include "widgets/instrument_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cs::widgets {

ScaleRange makeRange(double a, double b) {
    // For example, makeRange(5, NaN) gives 5 to 6, makeRange(3, 3) gives 3 to 4, and
    // makeRange(infinity, 2) gives 0 to 2.
    if (!std::isfinite(a)) a = 0;
    if (!std::isfinite(b)) b = a + 1;
    if (a > b) std::swap(a, b);
    if (a == b) b = a + 1;
    return {a, b};
}

double clampToRange(double value, ScaleRange range) {
    // NaN is handled before std::clamp, whose comparisons would otherwise let it through.
    if (std::isnan(value)) return range.min;
    return std::clamp(value, range.min, range.max);
}

double fractionOf(double value, ScaleRange range) {
    return (clampToRange(value, range) - range.min) / range.span();
}

double dialAngle(double value, ScaleRange range, DialSweep sweep) {
    return sweep.startDeg + sweep.spanDeg * fractionOf(value, range);
}

std::optional<ArcSpan> bandArc(const Band& band, ScaleRange range, DialSweep sweep) {
    // A length of 1 yields fractions. For example, range 0 to 100 with band 80 to 120 gives 0.8 to
    // 1.0, so the arc starts at 9 degrees with span -54.
    auto seg = bandSegment(band, range, 1.0);
    if (!seg) return std::nullopt;
    return ArcSpan{sweep.startDeg + sweep.spanDeg * seg->from,
                   sweep.spanDeg * (seg->to - seg->from)};
}

double linearPosition(double value, ScaleRange range, double length) {
    return fractionOf(value, range) * length;
}

std::optional<Segment> bandSegment(const Band& band, ScaleRange range, double length) {
    double lo = std::min(band.from, band.to), hi = std::max(band.from, band.to);
    // A band that only touches the range at one end, has zero width or has a NaN end gives no
    // segment.
    if (std::isnan(lo) || std::isnan(hi) || hi <= range.min || lo >= range.max || lo == hi)
        return std::nullopt;
    return Segment{linearPosition(lo, range, length), linearPosition(hi, range, length)};
}

double tickStep(ScaleRange range, int maxIntervals) {
    maxIntervals = std::max(1, maxIntervals);
    // For example, span 19 over 5 intervals gives rough 3.8: with power 1, only 5 reaches it.
    // Rough 9 finds no multiplier at power 1 and returns 10.
    const double rough = range.span() / maxIntervals;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0})
            if (m * power >= rough * (1 - 1e-9)) return m * power;
        power *= 10;
    }
}

static bool isMultiple(double value, double step) {
    const double n = value / step;
    // The tolerance is relative to the step, since n is the value counted in steps.
    return std::abs(n - std::round(n)) < 1e-6;
}

static double nextNiceStep(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / power;
    // Each call moves one place along 1, 2, 5, 10: 1 gives 2, 2 gives 5, 5 gives 10.
    if (mantissa < 1.5) return 2 * power;
    if (mantissa < 3.5) return 5 * power;
    return 10 * power;
}

double labelStep(ScaleRange range, int maxIntervals) {
    const double first = tickStep(range, maxIntervals);
    double step = first;
    // Up to three steps are tried, stopping once fewer than two intervals would remain. For
    // example, range -5 to 5 with tickStep 2 fails because -5 is no multiple of 2, then 5 fits
    // both ends and still gives 2 intervals.
    for (int i = 0; i < 3 && range.span() / step >= 2 - 1e-9; ++i, step = nextNiceStep(step))
        if (isMultiple(range.min, step) && isMultiple(range.max, step)) return step;
    return first;
}

std::vector<double> labelledValues(ScaleRange range, double step) {
    std::vector<double> out = ticks(range, step);
    // No multiples of the step fall inside, as with 1.2 to 1.8 at step 1, so only the two ends are
    // labelled.
    if (out.empty()) return {range.min, range.max};
    // For example, range 0 to 14 at step 5 has ticks 0, 5 and 10. The gap 4 exceeds 3, so 14 is
    // appended; at 0 to 13 the gap is exactly 3 and nothing is added.
    if (out.front() - range.min > 0.6 * step) out.insert(out.begin(), range.min);
    if (range.max - out.back() > 0.6 * step) out.push_back(range.max);
    return out;
}

std::vector<double> ticks(ScaleRange range, double step) {
    std::vector<double> out;
    if (!(step > 0)) return out;
    const double eps = step * 1e-6;
    // Each value is computed as n times step rather than by adding steps, so rounding errors do
    // not build up, and eps lets ends off by rounding still count.
    for (double n = std::ceil((range.min - eps) / step); n * step <= range.max + eps; n += 1) {
        double v = n * step;
        // This turns -0 or a tiny rounding residue into an exact 0.
        if (std::abs(v) < eps) v = 0;
        out.push_back(v);
    }
    return out;
}

int minorDivisions(double step) {
    if (!(step > 0)) return 1;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    // For example, 0.2 has mantissa 2 and gives 4, while 50 has mantissa 5 and gives 5.
    return std::abs(mantissa - 2) < 1e-6 ? 4 : 5;
}

static int decimalsFor(double step) {
    int d = 0;
    // For example, 5 needs 0 decimals and 0.25 needs 2; the count stops at 6.
    while (d < 6 && std::abs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) >
                        1e-6 * std::pow(10.0, d))
        ++d;
    return d;
}

std::string tickLabel(double value, double step) {
    // An end label off the step's grid (2.5 on a scale in fives) keeps its own decimals.
    return valueText(value, std::max(decimalsFor(step), std::min(2, decimalsFor(value))));
}

std::string valueText(double value, int decimals) {
    if (std::isnan(value)) return "-";
    decimals = std::clamp(decimals, 0, 6);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // -0.4 rounded to "-0" reads as a sign error on a gauge.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

int intervalsFor(double scaleLength, double minSpacing) {
    if (!(minSpacing > 0)) return 2;
    // For example, 250 pixels at 36 per label allows 6 intervals, while 50 pixels would allow 1
    // and is raised to 2.
    return std::clamp(static_cast<int>(scaleLength / minSpacing), 2, 10);
}

double fontPixels(double side, double fraction, double minimum) {
    return std::max(minimum, side * fraction);
}

}  // namespace cs::widgets
