/*
 * Computes the values for a static correction. These are the usable atmospheric pressure and the
 * gain MAP window derived from it, the parameters of each numbered stage, whether the gas mean
 * lies near the petrol reference, and the next value of the corrected quantity. A table row chosen
 * by the deviation d either multiplies the current value or adds to it. limitedGain then clamps
 * gain results but leaves dead-time results as they are.
 */
#include "correction/static_correction.h"

#include <cmath>

namespace cs::correction {

namespace {
// At 1000 mbar these fractions give a window of 825 to 925, exactly 100 mbar wide.
constexpr float kGainWindowHigh = 0.925f;  // of the atmospheric pressure
constexpr float kGainWindowLow = 0.825f;
constexpr float kNarrowestGainWindow = 100.0f;  // mbar
// With a reference of 10.0, a mean counts only when it lies strictly between 9.8 and 10.2.
constexpr float kFinishBand = 0.02f;

struct Step {
    float above;  // applies when d is above this (the last row applies to any d)
    float largerFactor, largerAdd, smallerFactor, smallerAdd;
};
// Rows from the largest deviation down; a row either multiplies or adds.
constexpr Step kInjectorGainSteps[] = {{20, 1.15f, 0, 0.85f, 0},
                                       {10, 1.1f, 0, 0.9f, 0},
                                       {5, 1.02f, 0, 0.98f, 0},
                                       {-1, 1, 0.05f, 1, -0.05f}};
constexpr Step kGainFactorSteps[] = {{20, 1.1f, 0, 0.9f, 0},
                                     {10, 1.05f, 0, 0.95f, 0},
                                     {5, 1, 0.01f, 1, -0.01f},
                                     {-1, 1, 0.01f, 1, -0.01f}};
constexpr Step kDeadTimeSteps[] = {{20, 1, 0.1f, 1, -0.1f},
                                   {10, 1, 0.1f, 1, -0.1f},
                                   {5, 1, 0.1f, 1, -0.1f},
                                   {-1, 1, 0.05f, 1, -0.05f}};

template <size_t N>
float applyStep(const Step (&rows)[N], float current, bool larger, float d) {
    size_t i = 0;
    while (i + 1 < N && !(d > rows[i].above)) ++i;
    const Step& row = rows[i];
    return larger ? current * row.largerFactor + row.largerAdd
                  : current * row.smallerFactor + row.smallerAdd;
}

GainLimits limitsOf(CorrectedQuantity q) {
    return q == CorrectedQuantity::InjectorGain ? kInjectorGainLimits : kGainFactorLimits;
}
}  // namespace

float usableAtmosphericPressure(std::optional<float> read) {
    if (!read || !std::isfinite(*read) || *read < kLowestAtmosphereMbar ||
        *read > kHighestAtmosphereMbar)
        return kSeaLevelMbar;
    return *read;
}

MapWindow gainWindowFor(float p) {
    MapWindow w{kGainWindowLow * p, kGainWindowHigh * p};
    // p = 800 gives 660 to 740, only 80 mbar wide, so lo drops to 640 to keep the window 100 mbar
    // wide.
    if (w.hi - w.lo < kNarrowestGainWindow) w.lo = w.hi - kNarrowestGainWindow;
    return w;
}

bool isGainStage(int stage) {
    // Any stage number other than 0 or 2 is treated as dead time. Separately, stageParameters uses
    // the first hold time for every stage below 2.
    return stage == 0 || stage == 2;
}

StageParameters stageParameters(int stage, const StaticSettings& s, MapWindow gainWindow) {
    StageParameters p;
    p.holdMs = stage < 2 ? s.holdFirstMs : s.holdSecondMs;
    if (isGainStage(stage)) {
        p.kind = StageKind::Gain;
        p.window = gainWindow;
        p.percMin = s.gainPercMin;
        p.percMax = s.gainPercMax;
    } else {
        p.kind = StageKind::DeadTime;
        p.window = s.deadTimeWindow;
        p.percMin = s.deadTimePercMin;
        p.percMax = s.deadTimePercMax;
    }
    return p;
}

bool withinFinishBand(float gasMean, float petrolReference) {
    return gasMean > (1 - kFinishBand) * petrolReference &&
           gasMean < (1 + kFinishBand) * petrolReference;
}

float petrolDeviationPercent(float petrolReference, float gasMean) {
    // The deviation is taken relative to the gas mean: a reference of 11 with a mean of 10 gives
    // 10.
    return std::fabs((petrolReference - gasMean) * 100.0f / gasMean);
}

CorrectedQuantity correctedQuantity(StageKind kind, bool newStyleFactor) {
    if (kind == StageKind::DeadTime) return CorrectedQuantity::DeadTime;
    return newStyleFactor ? CorrectedQuantity::InjectorGain : CorrectedQuantity::GainFactor;
}

float limitedGain(CorrectedQuantity q, float value, bool larger) {
    // When larger, a gain is capped at upper. When smaller, only a negative value is replaced by
    // lowerReplacement; a small positive value passes unchanged.
    if (q == CorrectedQuantity::DeadTime) return value;
    const GainLimits limits = limitsOf(q);
    if (larger && value > limits.upper) return limits.upper;
    if (!larger && value < 0) return limits.lowerReplacement;
    return value;
}

float correctedValue(CorrectedQuantity q, float current, bool larger, float d) {
    switch (q) {
        case CorrectedQuantity::InjectorGain:
            return limitedGain(q, applyStep(kInjectorGainSteps, current, larger, d), larger);
        case CorrectedQuantity::GainFactor:
            return limitedGain(q, applyStep(kGainFactorSteps, current, larger, d), larger);
        case CorrectedQuantity::DeadTime:
            break;
    }
    // Dead time is reached here through the switch's break, with no clamp.
    return applyStep(kDeadTimeSteps, current, larger, d);
}

std::optional<float> preCorrectedGain(CorrectedQuantity q, float current, float deviation) {
    // The comparisons are strict, so a deviation of exactly kPreCorrectionPercent gives nullopt.
    // Beyond it, the value moves by 10 % in the deviation's direction and is clamped as in
    // correctedValue.
    if (deviation > kPreCorrectionPercent) return limitedGain(q, current * 1.1f, true);
    if (deviation < -kPreCorrectionPercent) return limitedGain(q, current * 0.9f, false);
    return std::nullopt;
}

}  // namespace cs::correction
