#pragma once
// The numbers of the static gain correction: the gain window from the atmospheric pressure,
// the stages and their parameters, the finish band, and the correction steps with their caps.
#include <optional>

#include "correction/static_settings.h"

namespace cs::correction {

// Atmospheric pressure outside this range (or not readable) is taken as sea level.
constexpr float kSeaLevelMbar = 1013.0f;
constexpr float kLowestAtmosphereMbar = 500.0f;
constexpr float kHighestAtmosphereMbar = 1050.0f;
float usableAtmosphericPressure(std::optional<float> read);

// MAP window of the gain stages: 0.825 p to 0.925 p, at least 100 mbar wide.
MapWindow gainWindowFor(float atmosphericMbar);

// Stages of the sequence: preparation, two gain and two dead-time stages, done.
constexpr int kStagePrepare = -1;
constexpr int kStageDone = 4;
enum class StageKind { Gain, DeadTime };
bool isGainStage(int stage);  // stages 0 and 2

struct StageParameters {
    StageKind kind = StageKind::Gain;
    int holdMs = 0;
    MapWindow window;                // where the reference MAP is taken on petrol
    float percMin = 0, percMax = 0;  // MAP tolerance relative to the reference MAP
};
// Parameters of stages 0 to 3; gainWindow is the window in use at run time.
StageParameters stageParameters(int stage, const StaticSettings& s, MapWindow gainWindow);

// The petrol mean on gas finishes a stage when it lies strictly within 2 % of the reference.
bool withinFinishBand(float gasMean, float petrolReference);
// |(reference - mean) * 100 / mean|, in percent of the mean on gas.
float petrolDeviationPercent(float petrolReference, float gasMean);

// What a stage corrects: the gain of the petrol injectors (new-style factor) or the gain factor
// in the gain stages, the petrol dead-time correction in the others.
enum class CorrectedQuantity { InjectorGain, GainFactor, DeadTime };
CorrectedQuantity correctedQuantity(StageKind kind, bool newStyleFactor);

// A gain made larger is capped at the upper limit; one made smaller that would become negative
// is replaced by the lower replacement. The dead-time correction has no limits.
struct GainLimits {
    float upper;
    float lowerReplacement;
};
constexpr GainLimits kInjectorGainLimits{16.0f, 0.05f};
constexpr GainLimits kGainFactorLimits{1.99f, 0.01f};
float limitedGain(CorrectedQuantity q, float value, bool larger);

// The next value of the corrected quantity from the current (read-back) value: larger when the
// mean on gas lies above the petrol reference, smaller otherwise; the step grows with the
// deviation d (percent).
float correctedValue(CorrectedQuantity q, float current, bool larger, float deviationPercent);

// Flow deviation beyond which the first stage corrects the gain once right after the switch
// to gas, by 10 % towards the flow at the switch.
constexpr float kPreCorrectionPercent = 12.5f;
// The pre-corrected gain, or nothing when the deviation is within the limit.
std::optional<float> preCorrectedGain(CorrectedQuantity q, float current,
                                      float flowDeviationPercent);

}  // namespace cs::correction
