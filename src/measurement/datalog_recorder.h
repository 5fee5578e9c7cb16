#pragma once
// The data handling of one datalog-mode poll of the communication thread: from the sixteen
// converted live values to the display values and the sample that is appended.
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "measurement/sample.h"

namespace cs::measurement {

class CurrentMeasurement;

// The live-value table: sixteen parameters read in one request per poll.
constexpr size_t kLiveValueCount = 16;
constexpr std::array<int, kLiveValueCount> kLiveValueIds = {
    1597,  // engine speed, 1/min
    1772,  // petrol injection time, ms
    2008,  // ECU sample counter, high part
    2009,  // ECU sample counter, low part
    1262,  // ECU time stamp, ticks
    1767,  // auxiliary value A
    3490,  // gain factor
    1095,  // flow value 1
    3489,  // petrol dead-time correction, ms
    1584,  // MAP, mbar
    1094,  // flow value 2
    1729,  // coolant temperature, degC
    1092,  // petrol time offset
    1091,  // auxiliary value B
    4062,  // gain of the petrol injectors
    1247,  // fuel state, non-zero on gas
};
namespace live {
constexpr size_t kEngineSpeed = 0, kPetrolTime = 1, kCounterHigh = 2, kCounterLow = 3,
                 kTimeStamp = 4, kAuxA = 5, kGainFactor = 6, kFlow1 = 7, kDeadTime = 8, kMap = 9,
                 kFlow2 = 10, kCoolant = 11, kPetrolOffset = 12, kAuxB = 13, kInjectorGain = 14,
                 kFuelState = 15;
}  // namespace live

// Converted live values in table order; a parameter missing from the description reads 0.
using LiveValues = std::array<float, kLiveValueCount>;

// What the live display shows.
struct LiveDisplayValues {
    bool onGas = false;
    float gainFactor = 0;
    float engineSpeed = 0;
    float deadTimeCorrection = 0;
    float map = 0;
    float coolant = 0;
    float flow1 = 0;
    float flow2 = 0;
    float injectorGain = 0;
    float petrolFiltered = 0;  // filtered petrol injection time
};

// Written by the communication thread, read by the display timer without waiting. Fields are
// individually atomic; a reader may see one poll's value next to the previous poll's, which a
// display refreshed every 100 ms does not mind.
class LiveDisplay {
  public:
    void publish(const LiveDisplayValues& values);
    LiveDisplayValues read() const;

  private:
    std::atomic<bool> onGas_{false};
    std::atomic<float> gainFactor_{0}, engineSpeed_{0}, deadTimeCorrection_{0}, map_{0},
        coolant_{0}, flow1_{0}, flow2_{0}, injectorGain_{0}, petrolFiltered_{0};
};

// Kept by the communication thread for the life of the program; not reset between
// measurements.
struct DatalogRecorderState {
    // Converted value of 65536 raw counts of the time-stamp parameter (with its factor and
    // offset); one wrap of the ECU's tick counter.
    float timeStampWrap = 65536.0f;
    std::optional<float> lastSampleCounter;  // none before the first sample
    float lastTimeStamp = 0;
    float wrapOffset = 0;
    float petrolFilterSum = 0;    // S
    float petrolFilterValue = 0;  // F = S / 32
};

struct DatalogPollOutcome {
    LiveDisplayValues display;
    std::optional<t_sample> sample;  // none when the ECU had no new sample
};

// Milliseconds per ECU time-stamp tick.
constexpr float kMsPerTick = 1.024f;
// Length of the petrol-time filter.
constexpr float kPetrolFilterLength = 32.0f;

// Pure data step: display values from this poll's values, and the sample to append when the
// ECU sample counter moved on. Updates the filter, the wrap offset and the last values.
DatalogPollOutcome datalogSampleStep(const LiveValues& values, DatalogRecorderState& state);

// What the communication thread calls after a successful read in datalog mode: the step,
// publishing the display values, and appending the sample (thinned) to the measurement.
// Returns true when a sample was handed to the measurement.
bool recordDatalogPoll(const LiveValues& values, DatalogRecorderState& state, LiveDisplay& display,
                       CurrentMeasurement& measurement);

}  // namespace cs::measurement
