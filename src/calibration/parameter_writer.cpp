/*
 * Converts physical values to raw integers through a parameter's factor and offset and writes them
 * into the calibration, logging each value set. Both rules share quotient; every setter ends in
 * setRaw or setTableElement, which write and log.
 */
#include "calibration/parameter_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/conversion.h"

namespace cs::calibration {

namespace {

constexpr double kWholeNumberTolerance = 1e-6;

std::optional<double> quotient(double physical, float factor, float offset) {
    if (factor == 0.0f || !std::isfinite(physical)) return std::nullopt;
    double q = (physical - double(offset)) / double(factor);
    if (!std::isfinite(q)) return std::nullopt;
    double whole = std::round(q);
    // The tolerance is relative above 1: for q = 12.0000005 it is 1.2e-5, so q becomes 12.
    if (std::fabs(q - whole) <= kWholeNumberTolerance * std::max(1.0, std::fabs(q))) q = whole;
    return q;
}

int32_t toInt32(double x) {
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // Out-of-range quotients are clamped, so 3e9 becomes 2147483647 instead of overflowing the
    // cast.
    return static_cast<int32_t>(std::clamp(x, lo, hi));
}

}  // namespace

std::optional<int32_t> rawFloor(double physical, float factor, float offset) {
    auto q = quotient(physical, factor, offset);
    if (!q) return std::nullopt;
    return toInt32(std::floor(*q));
}

std::optional<int32_t> rawTruncated(double physical, float factor, float offset) {
    auto q = quotient(physical, factor, offset);
    if (!q) return std::nullopt;
    // For negative quotients this differs from rawFloor: -2.5 gives -2 here and -3 there.
    return toInt32(std::trunc(*q));
}

void ParameterWriter::setRawIfDescribed(int32_t id, int32_t raw) {
    if (described(id)) setRaw(id, raw, raw);
}

void ParameterWriter::setRaw(int32_t id, int32_t raw, double requested) {
    cal_.setValue(id, raw);
    const auto* p = describe(id);
    // Index -1 marks a single value; the logged physical value is read back from raw, so it shows
    // what floor or truncation left of the request.
    log_.push_back({id, -1, raw, p ? model::toPhysical(*p, raw) : double(raw), requested});
}

bool ParameterWriter::setPhysical(int32_t id, double physical) {
    const auto* p = describe(id);
    if (!p) return false;
    auto raw = rawFloor(physical, p->factor, p->offset);
    if (!raw) return false;
    setRaw(id, *raw, physical);
    return true;
}

bool ParameterWriter::setPhysicalTruncated(int32_t id, double physical, int32_t rawWhenNoFactor) {
    const auto* p = describe(id);
    if (!p) return false;
    // A zero factor would make quotient fail, so the fallback raw value is used; a non-finite
    // physical value with a non-zero factor still fails.
    auto raw = p->factor == 0.0f ? std::optional<int32_t>(rawWhenNoFactor)
                                 : rawTruncated(physical, p->factor, p->offset);
    if (!raw) return false;
    setRaw(id, *raw, physical);
    return true;
}

void ParameterWriter::setTableElement(int32_t id, int32_t index, int32_t value) {
    int32_t before = 0;
    // The element is read only to check that table and index exist; when they do not, nothing is
    // written or logged.
    if (!cal_.tableElement(id, index, before)) return;
    cal_.setTableElement(id, index, value);
    log_.push_back({id, index, value, double(value), double(value)});
}

double ParameterWriter::physicalOf(int32_t id) const {
    const auto* p = describe(id);
    return p ? model::toPhysical(*p, cal_.valueOf(id)) : 0.0;
}

}  // namespace cs::calibration
