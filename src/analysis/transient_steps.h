#pragma once
// The steps of the transient analysis, each on its own so it can be checked on its own.
#include <cstdint>
#include <string>

#include "analysis/transient_types.h"
#include "measurement/meetdata.h"

namespace cs::analysis {

// A node whose engine speed changes faster than this (1/min per ms) is a speed jump.
constexpr float kSpeedJumpSlope = 20.0f;
// Nodes this long after a speed jump are excluded, ms.
constexpr float kSpeedJumpHoldOff = 200.0f;
// A MAP slope above this (mbar per ms) over five nodes is a load change.
constexpr float kMapTransientSlope = 0.1f;
// Node value: petrol injection time corrected for the manifold pressure.
constexpr float kValuePressureFactor = 0.1619f;
// Coolant temperature window around the warm temperature of the steady data used for the
// delay-time factor and the line fit.
constexpr float kWarmBandBelow = 5.0f, kWarmBandAbove = 120.0f;
constexpr float kNoSteadyWarmTemperature = 100.0f;
constexpr float kDefaultDelaytimeFactor = 20.0f;
constexpr float kInitialWarmTemperature = 90.0f;

// Settling time after a load change, ms, at a coolant temperature and engine speed.
int64_t settlingTimeMs(float coolant, float engineSpeed);

// Gives every node its class: 1 steady, 2 transient, 3 excluded.
void classifyNodes(measurement::t_meetdata& copy);
// value = (1 - 0.1619 MAP / 1000) (petrol injection time - petrol time offset).
void computeNodeValues(measurement::t_meetdata& copy);
// Steady petrol nodes outside the MAP band [low, high], copied with class and value.
measurement::t_meetdata steadySubset(const measurement::t_meetdata& copy, float mapLow,
                                     float mapHigh);
// Coolant temperature at which the engine came to rest; 100 when there are no steady nodes.
float warmTemperatureOf(const measurement::t_meetdata& steady);
// Steady nodes strictly between warm - 5 and warm + 120 degC.
measurement::t_meetdata warmSubset(const measurement::t_meetdata& steady, float warmTemperature);
float delaytimeFactorOf(const measurement::t_meetdata& warm);

struct ValueLine {
    float slope = 0;
    float intercept = 0;
};
// Straight line of node value over MAP.
ValueLine fitValueOverMap(const measurement::t_meetdata& warm);
void subtractFromValues(measurement::t_meetdata& data, float intercept);

// Runs of consecutive transient petrol nodes; a run still open at the end is dropped.
measurement::t_meetdatalist transientSegments(const measurement::t_meetdata& copy);

struct SegmentCheck {
    bool accepted = false;
    float temperature = 0;  // mean coolant temperature of the segment
    float firstTime = 0;    // time of its first node
    float meanSlope = 0;    // mean MAP slope, mbar/ms
    int32_t slopes = 0;     // number of slopes
    float mapSpread = 0;    // largest - smallest MAP
    float largestSlope = 0;
    float slopeSum = 0;     // sum of |slope|
    float fallAverage = 0;  // 4-slot average of MAP steps per revolution
};
SegmentCheck checkSegment(const measurement::t_meetdata& segment);
// The diagnostic line of one checked segment.
std::string segmentDiagnostic(const SegmentCheck& check);

// Upper bound of the points of one resampled transient; stops damaged time stamps from
// producing endless points.
constexpr size_t kMaxPointsPerTransient = 200000;
// One point per engine revolution, from the first node until the pressure starts to fall.
t_analizedata resampleSegment(const measurement::t_meetdata& segment);

}  // namespace cs::analysis
