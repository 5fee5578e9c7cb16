/*
 * Turns one poll's sixteen live values into display values and, when the ECU sample counter has
 * moved on, into one sample for the measurement. datalogSampleStep does the pure work on the
 * caller-owned DatalogRecorderState: previous counter, time-stamp unwrapping and the petrol
 * filter. recordDatalogPoll then publishes the display values through LiveDisplay and hands any
 * sample to CurrentMeasurement. LiveDisplay lets the display side read without locks.
 */
#include "measurement/datalog_recorder.h"

#include "measurement/current_measurement.h"

namespace cs::measurement {

void LiveDisplay::publish(const LiveDisplayValues& v) {
    constexpr auto order = std::memory_order_relaxed;
    onGas_.store(v.onGas, order);
    gainFactor_.store(v.gainFactor, order);
    engineSpeed_.store(v.engineSpeed, order);
    deadTimeCorrection_.store(v.deadTimeCorrection, order);
    map_.store(v.map, order);
    coolant_.store(v.coolant, order);
    flow1_.store(v.flow1, order);
    flow2_.store(v.flow2, order);
    injectorGain_.store(v.injectorGain, order);
    // Stored last with release, so a reader whose acquire load sees this value also sees all the
    // relaxed stores above it.
    petrolFiltered_.store(v.petrolFiltered, std::memory_order_release);
}

LiveDisplayValues LiveDisplay::read() const {
    constexpr auto order = std::memory_order_relaxed;
    LiveDisplayValues v;
    // Loaded first with acquire to pair with the release store in publish; the fields loaded after
    // it are at least as new as that publish.
    v.petrolFiltered = petrolFiltered_.load(std::memory_order_acquire);
    v.onGas = onGas_.load(order);
    v.gainFactor = gainFactor_.load(order);
    v.engineSpeed = engineSpeed_.load(order);
    v.deadTimeCorrection = deadTimeCorrection_.load(order);
    v.map = map_.load(order);
    v.coolant = coolant_.load(order);
    v.flow1 = flow1_.load(order);
    v.flow2 = flow2_.load(order);
    v.injectorGain = injectorGain_.load(order);
    return v;
}

namespace {

LiveDisplayValues displayFrom(const LiveValues& v, float petrolFiltered) {
    LiveDisplayValues d;
    d.onGas = v[live::kFuelState] != 0.0f;
    d.gainFactor = v[live::kGainFactor];
    d.engineSpeed = v[live::kEngineSpeed];
    d.deadTimeCorrection = v[live::kDeadTime];
    d.map = v[live::kMap];
    d.coolant = v[live::kCoolant];
    d.flow1 = v[live::kFlow1];
    d.flow2 = v[live::kFlow2];
    d.injectorGain = v[live::kInjectorGain];
    d.petrolFiltered = petrolFiltered;
    return d;
}

// Adds one wrap period each time the converted time goes backwards. With the default timeStampWrap
// a wrap is 65536 * 1.024 = 67108.864 ms, so a last time of 67000 and 10 ticks (10.24) give
// 67119.104. Only one wrap is added per call.
float unwrappedTimeStamp(float ticks, DatalogRecorderState& state) {
    float time = ticks * kMsPerTick + state.wrapOffset;
    if (time < state.lastTimeStamp) {
        const float wrap = state.timeStampWrap * kMsPerTick;
        state.wrapOffset += wrap;
        time += wrap;
    }
    state.lastTimeStamp = time;
    return time;
}

}  // namespace

DatalogPollOutcome datalogSampleStep(const LiveValues& v, DatalogRecorderState& state) {
    DatalogPollOutcome out;
    // Uses the filter value from before this poll; it is replaced below only when a new sample is
    // taken.
    out.display = displayFrom(v, state.petrolFilterValue);

    // The two counter halves are combined into one float. The first poll always yields a sample
    // because no counter is stored yet.
    const float counter = v[live::kCounterLow] + v[live::kCounterHigh] * 65536.0f;
    if (state.lastSampleCounter && *state.lastSampleCounter == counter) return out;
    state.lastSampleCounter = counter;

    t_sample s;
    s.engineSpeed = v[live::kEngineSpeed];
    s.petrolTime = v[live::kPetrolTime];
    // S = S - F + x, F = S / 32. Starting from 0, x = 3.2 gives S 3.2 and F 0.1, then S 6.3 and F
    // 0.196875, rising toward x.
    state.petrolFilterSum = state.petrolFilterSum - state.petrolFilterValue + s.petrolTime;
    state.petrolFilterValue = state.petrolFilterSum / kPetrolFilterLength;
    out.display.petrolFiltered = state.petrolFilterValue;

    s.time = unwrappedTimeStamp(v[live::kTimeStamp], state);
    s.auxA = v[live::kAuxA];
    s.reserved = 0;
    s.map = out.display.map;
    s.coolant = out.display.coolant;
    s.petrolOffset = v[live::kPetrolOffset];
    s.auxB = v[live::kAuxB];
    s.injectorGain = v[live::kInjectorGain];
    s.fuelGas = v[live::kFuelState] != 0.0f ? 1 : 0;
    out.sample = s;
    return out;
}

bool recordDatalogPoll(const LiveValues& values, DatalogRecorderState& state, LiveDisplay& display,
                       CurrentMeasurement& measurement) {
    auto outcome = datalogSampleStep(values, state);
    display.publish(outcome.display);
    // The display is published even on polls without a new sample, and appendLive may still drop
    // or merge the sample it is given.
    if (!outcome.sample) return false;
    measurement.appendLive(*outcome.sample);
    return true;
}

}  // namespace cs::measurement
