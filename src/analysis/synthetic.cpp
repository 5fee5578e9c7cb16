/*
 * Builds synthetic datalog samples of an engine at fixed speed whose MAP cycles between two
 * levels, with fuel from a wall-film model, so the analysis has data of known x and tau.
 * generateSyntheticSamples steps a WallFilmCompensator once per revolution and writes each result
 * as a sample. recordSamples then wraps a sample list as a datalog.
 */
#include "analysis/synthetic.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "analysis/transient_steps.h"

namespace cs::analysis {

namespace {
constexpr float kTauReferenceSpeed = 1500.0f;
constexpr float kMsPerMinute = 60000.0f;

float tauPerRev(float tau, float speed) {
    // Tau is scaled from 1500 rpm to the given speed and floored at 100; tau 500 at 3000 rpm gives
    // 250.
    return std::max(tau * kTauReferenceSpeed / speed, 100.0f);
}

// MAP over the time of one cycle: low hold, ramp up, high hold, ramp down.
float cycleMap(const SyntheticConfig& c, float t) {
    if (t < c.holdMs) return c.mapLow;
    t -= c.holdMs;
    if (t < c.rampUpMs) return c.mapLow + (c.mapHigh - c.mapLow) * t / c.rampUpMs;
    t -= c.rampUpMs;
    if (t < c.holdMs) return c.mapHigh;
    t -= c.holdMs;
    if (t < c.rampDownMs) return c.mapHigh - (c.mapHigh - c.mapLow) * t / c.rampDownMs;
    return c.mapLow;
}

float cycleLength(const SyntheticConfig& c) {
    return 2 * c.holdMs + c.rampUpMs + c.rampDownMs;
}

}  // namespace

float WallFilmCompensator::step(float target, float speed) {
    const float period = kMsPerMinute / speed;
    const float tr = tauPerRev(tau_, speed);
    float injected;
    if (!started_) {
        injected = target;
        // The film starts at its steady state, where the evaporation computed below equals the (1
        // - x) share deposited.
        film_ = tr / period * (1.0f - x_) * injected;
        started_ = true;
    } else {
        // The injection is chosen so that the direct share plus the film's evaporation meets the
        // target, and it never goes below zero.
        injected = std::max((target - evaporation_) / x_, 0.0f);
        film_ = (1.0f - x_) * injected + film_ - evaporation_;
    }
    evaporation_ = film_ * period / tr;
    return injected;
}

std::vector<measurement::t_sample> generateSyntheticSamples(const SyntheticConfig& c) {
    std::vector<measurement::t_sample> out;
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    WallFilmCompensator ecu(c.x, c.tau);
    const float period = kMsPerMinute / c.engineSpeed;
    const float total = cycleLength(c) * float(c.cycles) + c.holdMs;
    const float warmupMs = cycleLength(c) * float(std::max(c.warmupCycles, 1));
    for (float t = 0; t < total; t += period) {
        // Position within the current cycle. After the last full cycle, MAP stays at the low level
        // through the trailing hold.
        const float inCycle = t - cycleLength(c) * std::floor(t / cycleLength(c));
        const float map = t >= cycleLength(c) * float(c.cycles) ? c.mapLow : cycleMap(c, inCycle);
        const float warm = std::min(t / warmupMs, 1.0f);
        const float fuel = ecu.step(c.fuelPerMbar * map, c.engineSpeed);
        measurement::t_sample s;
        s.time = c.startTime + t;
        s.engineSpeed = c.engineSpeed;
        // The generator is drawn only where a noise is set, so turning one noise off changes the
        // other noise's sequence for the same seed.
        s.map = map + (c.mapNoise > 0 ? c.mapNoise * unit(rng) : 0.0f);
        s.petrolOffset = c.petrolOffset;
        s.petrolTime = fuel / (1.0f - kValuePressureFactor * map / 1000.0f) + c.petrolOffset +
                       (c.petrolNoise > 0 ? c.petrolNoise * unit(rng) : 0.0f);
        s.coolant = c.startCoolant + (c.warmCoolant - c.startCoolant) * warm;
        s.injectorGain = 1.0f;
        out.push_back(s);
    }
    return out;
}

measurement::t_meetdata recordSamples(const std::vector<measurement::t_sample>& samples) {
    measurement::t_meetdata m;
    for (const auto& s : samples) m.appendLive(s);
    return m;
}

}  // namespace cs::analysis
