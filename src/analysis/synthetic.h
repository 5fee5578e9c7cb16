#pragma once
// Synthetic datalogs from an engine whose petrol ECU compensates a wall film with known x and
// tau: load steps at a steady engine speed while the coolant warms up. Used by tests, the
// simulator and benchmarks, where the true x and tau must be known.
#include <cstdint>
#include <vector>

#include "measurement/meetdata.h"

namespace cs::analysis {

// Fuel per revolution that a petrol ECU injects so that the cylinder gets its target despite
// the wall film: a fraction x goes straight in, the rest joins the film, which evaporates with
// time constant tau (given at 1500 1/min, scaled with the engine speed).
class WallFilmCompensator {
  public:
    WallFilmCompensator(float x, float tau) : x_(x), tau_(tau) {}
    // One revolution: the injected fuel for the target of this revolution (never negative).
    float step(float targetFuel, float engineSpeed);

  private:
    float x_, tau_;
    bool started_ = false;
    float film_ = 0, evaporation_ = 0;
};

struct SyntheticConfig {
    float x = 0.7f;
    float tau = 800.0f;                       // ms at 1500 1/min
    float engineSpeed = 2500.0f;              // 1/min
    float mapLow = 300.0f, mapHigh = 950.0f;  // mbar
    float rampUpMs = 150.0f, rampDownMs = 400.0f;
    float holdMs = 4000.0f;  // each steady phase
    int cycles = 12;         // load steps up (and back down)
    float startCoolant = 30.0f, warmCoolant = 90.0f;
    int warmupCycles = 8;        // coolant reaches warmCoolant after these cycles
    float fuelPerMbar = 0.008f;  // steady fuel per revolution per mbar (node value units)
    float petrolOffset = 0.2f;   // ms
    float startTime = 1000.0f;   // ms
    float mapNoise = 1.0f;       // mbar, uniform +- around the MAP reading
    // ms, uniform +- on the petrol injection time. Real injection times jitter by more than the
    // thinning tolerance, so steady phases keep their samples.
    float petrolNoise = 0.02f;
    uint32_t seed = 1;
};

// One sample per engine revolution, on petrol.
std::vector<measurement::t_sample> generateSyntheticSamples(const SyntheticConfig& config);
// The samples appended as the recording would (thinned).
measurement::t_meetdata recordSamples(const std::vector<measurement::t_sample>& samples);

}  // namespace cs::analysis
