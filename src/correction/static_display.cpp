/*
 * Turns the published correction state and live values into what the static page draws: the MAP
 * meter scale, the edit and caption texts, needle positions, the auto-ranging correction meter,
 * the MAP marker and the flow-deviation trace. Every whole-percent value goes through cut, which
 * truncates toward zero after rounding to four decimals, and non-finite input gives 0.
 */
#include "correction/static_display.h"

#include <cmath>

#include "common/numtext.h"

namespace cs::correction {

namespace {
constexpr float kMapTraceLimit = 950.0f;  // mbar; above it a standing engine draws no trace
constexpr float kWidening = 1.2f;         // auto-range: the side that overflowed
constexpr float kNarrowing = 0.7f;        // auto-range: the other side

// Whole percent toward zero, as the meter shows it. The value is first rounded to four
// decimals: single-precision arithmetic gives (1.03 - 1.00) x 100 as 2.9999993, which would
// otherwise show as 2.
int cut(double x) {
    if (!std::isfinite(x)) return 0;
    return static_cast<int>(std::trunc(std::nearbyint(x * 1e4) / 1e4));
}
}  // namespace

MapMeterScale mapMeterScale(float percMin, float percMax, float g) {
    // Example: percMin 0.9, percMax 1.1 and g 1 give lower (1 - 1.1) 100 = -10 and upper (1 - 0.9)
    // 100 = 10, so the scale runs from -15 to 15.
    return {(1 - percMax * g) * 100, (1 - percMin) * 100};
}

std::string targetMapText(float map) {
    return cformat("%ld", std::lround(map)) + " mbar";
}

std::string petrolReferenceText(float petrolTime) {
    return formatFixed(petrolTime, 2) + " ms";
}

std::string correctionCaption(MeterKind kind, const StaticTexts& texts, bool cng,
                              std::optional<float> extraValue) {
    std::string caption = (cng ? texts.cng : texts.lpg) + " " +
                          (kind == MeterKind::Gain ? texts.gain : texts.offset) + " [%]";
    if (extraValue) caption += " " + formatFixed(*extraValue, 2);
    return caption;
}

int gainChangePosition(float gain, float reference) {
    if (reference == 0) return 0;
    // The percent change is cut before it is divided by the reference. Example: gain 1.03 and
    // reference 1.00 give cut(3.0) = 3, then 3 / 1.00 = 3.
    return cut(cut((gain - reference) * 100.0f) / reference);
}

int deadTimePosition(float deadTime) {
    // The division is on an int, so it truncates toward zero: a correction of 0.25 gives 25 / 2 =
    // 12.
    return cut(deadTime * 100.0f) / 2;
}

float correctionMeterValue(const StaticDisplayState& state, float gain, float deadTime) {
    if (isGainStage(state.stage))
        return state.referenceGain == 0
                   ? 0.0f
                   : (gain - state.referenceGain) * 100.0f / state.referenceGain;
    if (state.stage == kStagePrepare) return 0.0f;
    return deadTime * 50.0f;
}

void CorrectionMeterRange::use(MeterKind kind) {
    kind_ = kind;
}

int CorrectionMeterRange::follow(float value) {
    Range& r = current();
    // Only one side moves per call. Example: range -5 to 5 and value 8 give max cut(9.6) = 9 and
    // min cut(-3.5) = -3.
    if (value > static_cast<float>(r.max)) {
        r.max = cut(kWidening * value);
        r.min = cut(kNarrowing * static_cast<float>(r.min));
    } else if (value < static_cast<float>(r.min)) {
        r.min = cut(kWidening * value);
        r.max = cut(kNarrowing * static_cast<float>(r.max));
    }
    return cut(value);
}

int CorrectionMeterRange::min() const {
    return current().min;
}

int CorrectionMeterRange::max() const {
    return current().max;
}

MapMarker mapMeterMarker(const StaticDisplayState& state, float map, const MapMeterScale& scale) {
    MapMarker m;
    // With no gas phase or no reference MAP, the default marker is returned: value 0, region 2.
    if (!state.gasPhase || state.referenceMap == 0) return m;
    m.value = (state.referenceMap - map) * 100.0f / state.referenceMap;
    // A value at or below scaleMin, or above upper, falls into region 3.
    if (m.value > scale.scaleMin() && m.value < scale.lower)
        m.region = 1;
    else if (m.value >= scale.lower && m.value <= scale.upper)
        m.region = 2;
    else
        m.region = 3;
    return m;
}

int flowDeviationTrace(float engineSpeed, float map, float flow1, float flow2) {
    if (engineSpeed == 0 && map > kMapTraceLimit) return 0;
    // Guards the division below.
    if (flow2 == 0) return 0;
    return cut((flow2 - flow1) * 100.0f / flow2);
}

}  // namespace cs::correction
