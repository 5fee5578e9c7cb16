#pragma once
// What the static page shows: the display updates the correction procedure hands to the window
// (as data, through StaticDisplaySink), and the values the window's display timer draws from the
// published live values (correction meter, MAP meter marker, flow-deviation trace).
#include <optional>
#include <string>

#include "correction/static_correction.h"
#include "correction/static_settings.h"

namespace cs::correction {

// Bands of the MAP gauge: red from the gauge minimum to greenFrom, green up to greenTo, red
// from there to the gauge maximum.
struct MapGaugeBands {
    float greenFrom = 0;
    float greenTo = 0;
};

// The MAP meter in percent below the reference MAP: region 1 from lower - 5 to lower, region 2
// from lower to upper, region 3 from upper to upper + 5; the scale covers all three.
struct MapMeterScale {
    float lower = 0;
    float upper = 0;
    float scaleMin() const { return lower - kMargin; }
    float scaleMax() const { return upper + kMargin; }
    static constexpr float kMargin = 5.0f;
};
// upper = (1 - percMin) 100, lower = (1 - percMax g) 100.
MapMeterScale mapMeterScale(float percMin, float percMax, float g);

enum class MeterKind { Gain, DeadTime };

// The correction meter as a stage leaves it: which kind of range it uses, where the needle
// stands, and its caption.
struct CorrectionMeterSetup {
    MeterKind kind = MeterKind::Gain;
    int position = 0;
    std::string caption;
};

// One display update of the static page. Fields that are empty are left as they are; an empty
// text empties its edit.
struct StaticDisplayUpdate {
    std::optional<MapGaugeBands> mapGauge;                // GMap
    std::optional<MapMeterScale> mapMeter;                // vrLineMeterMap
    std::optional<RpmBand> rpmBand;                       // GRpm, its one green region
    std::optional<CorrectionMeterSetup> correctionMeter;  // VrMeterCorrection
    std::optional<std::string> targetMap;                 // EditTargetMap
    std::optional<std::string> petrolReference;           // EditTibOnPetrol
    std::optional<std::string> buttonCaption;             // BValStat
};

// Implemented by the static page; apply() is always called on the user-interface thread.
class StaticDisplaySink {
  public:
    virtual ~StaticDisplaySink() = default;
    virtual void apply(const StaticDisplayUpdate& update) = 0;
};

// Texts of the two edits.
std::string targetMapText(float map);               // "880 mbar"
std::string petrolReferenceText(float petrolTime);  // "9.84 ms"

// Caption of the correction meter: "LPG Gain [%]" or "CNG Offset [%]"; in the extra mode a
// blank and the current value with two decimals follow.
std::string correctionCaption(MeterKind kind, const StaticTexts& texts, bool cng,
                              std::optional<float> extraValue);

// Needle position when a stage prepares the meter: the gain change in whole percent
// ((gain - reference) 100, cut, / reference, cut; 0 without a reference), or the dead-time
// correction (d 100, cut, halved, cut).
int gainChangePosition(float gain, float reference);
int deadTimePosition(float deadTime);

// --- the display timer's side -----------------------------------------------------------

// What the procedure publishes for the display timer.
struct StaticDisplayState {
    int stage = kStagePrepare;
    bool running = false;
    bool gasPhase = false;
    float referenceMap = 0;
    float referenceGain = 0;  // of the quantity the gain stages correct
};

// Value the correction meter shows while a stage runs: gain change in percent in stages 0 and
// 2 (0 without a reference), 0 in stage -1, the dead-time correction times 50 otherwise.
float correctionMeterValue(const StaticDisplayState& state, float gain, float deadTime);

// The correction meter's range, remembered per kind: gain stages start at -5 to 5, dead-time
// stages at -10 to 10. A value beyond the range widens it.
class CorrectionMeterRange {
  public:
    void use(MeterKind kind);
    MeterKind kind() const { return kind_; }
    // Widens the range of the kind in use so that value fits; returns the needle position.
    int follow(float value);
    int min() const;
    int max() const;

  private:
    struct Range {
        int min, max;
    };
    Range& current() { return kind_ == MeterKind::Gain ? gain_ : deadTime_; }
    const Range& current() const { return kind_ == MeterKind::Gain ? gain_ : deadTime_; }
    MeterKind kind_ = MeterKind::Gain;
    Range gain_{-5, 5};
    Range deadTime_{-10, 10};
};

// The MAP meter's peak marker: in the gas phase, v = (reference - MAP) 100 / reference with the
// region that holds it (1 strictly inside region 1, else 2 inside region 2 or on its bounds,
// else 3); outside the gas phase 0.
struct MapMarker {
    float value = 0;
    int region = 2;
};
MapMarker mapMeterMarker(const StaticDisplayState& state, float map, const MapMeterScale& scale);

// Trace point of the flow deviation: (flow 2 - flow 1) 100 / flow 2 cut to a whole number
// while the engine turns or MAP is at most 950 mbar; 0 otherwise or when flow 2 is 0.
int flowDeviationTrace(float engineSpeed, float map, float flow1, float flow2);

}  // namespace cs::correction
