/*
 * Keeps fit results sorted by temperature, x and tau, and fits weighted straight lines of x or tau
 * over coolant temperature.
 */
#include "analysis/transient_types.h"

#include <algorithm>
#include <tuple>

namespace cs::analysis {

void t_result::insert(const ResultEntry& e) {
    // upper_bound places an entry with an equal key after the existing ones, so equal entries stay
    // in insertion order.
    auto key = [](const ResultEntry& r) { return std::tie(r.temperature, r.x, r.tau); };
    auto at = std::upper_bound(
        entries_.begin(), entries_.end(), e,
        [&](const ResultEntry& a, const ResultEntry& b) { return key(a) < key(b); });
    entries_.insert(at, e);
}

float t_result::largestError() const {
    float largest = 0;
    for (const auto& e : entries_) largest = std::max(largest, e.error);
    return largest;
}

// Sums in double: the fit subtracts products of sums, which single precision would cancel.
WeightedLine t_result::fit(float ResultEntry::*field) const {
    // Each weight is the largest error divided by the entry's own error. Errors of 0.1 and 0.4
    // give weights 4 and 1. Entries with error 0 are skipped, so no entries give a = b = 0.
    const double wMax = largestError();
    double sw = 0, swt = 0, swt2 = 0, swv = 0, swtv = 0;
    for (const auto& e : entries_) {
        if (e.error == 0.0f) continue;
        const double w = wMax / e.error;
        const double t = e.temperature;
        const double v = e.*field;
        sw += w;
        swt += w * t;
        swt2 += w * t * t;
        swv += w * v;
        swtv += w * t * v;
    }
    const double den = sw * swt2 - swt * swt;
    WeightedLine line;
    // If every temperature is equal the slope is 0, and b becomes the weighted mean of the field.
    const double a = den == 0.0 ? 0.0 : (sw * swtv - swt * swv) / den;
    line.a = static_cast<float>(a);
    // b is the weighted mean of the field minus a times the weighted mean temperature.
    line.b = sw == 0.0 ? 0.0f : static_cast<float>(swv / sw - a * swt / sw);
    return line;
}

WeightedLine t_result::fitX() const {
    return fit(&ResultEntry::x);
}
WeightedLine t_result::fitTau() const {
    return fit(&ResultEntry::tau);
}

}  // namespace cs::analysis
