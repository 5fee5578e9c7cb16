#pragma once
// Data of the transient analysis: resampled transients and the collection of fitted points.
#include <cstdint>
#include <vector>

#include "measurement/averages.h"

namespace cs::analysis {

// One point per engine revolution of a transient. The model fields are overwritten by every
// recorded model evaluation.
struct t_analizepoint {
    long double time = 0;   // ms
    float engineSpeed = 0;  // 1/min, interpolated
    float fuel = 0;         // node value, interpolated
    float map = 0;          // mbar, interpolated
    float period = 0;       // ms per revolution
    float x = 0;            // direct fraction of the trial
    float tauPerRev = 0;    // time constant scaled to the point's engine speed, ms
    float film = 0;
    float evaporation = 0;
    float cylinderFuel = 0;
    float targetFuel = 0;
    float error = 0;       // percent
    float enrichment = 0;  // percent
};

using t_analizelist = std::vector<t_analizepoint>;

// One accepted transient.
struct t_analizedata {
    t_analizelist points;
    measurement::t_gemiddelde temperature;  // coolant temperatures of the transient's nodes
    measurement::t_movingaverage fuelPerMap{5, 0.0f};  // last node value / MAP ratios
};

using t_analizedatalist = std::vector<t_analizedata>;

struct ResultEntry {
    float temperature = 0;  // degC
    float x = 0;
    float tau = 0;    // ms
    float error = 0;  // percent
};

struct WeightedLine {
    float a = 0;  // slope over temperature
    float b = 0;  // value at 0 degC
};

// Fitted and reference points. Kept ordered by temperature, then x, then tau; an entry equal
// to a stored one goes after it.
class t_result {
  public:
    void insert(const ResultEntry& entry);
    size_t count() const { return entries_.size(); }
    // Largest error of all entries, at least 0.
    float largestError() const;
    const std::vector<ResultEntry>& entries() const { return entries_; }
    // Weighted straight lines of x and tau over temperature; each entry with a non-zero error
    // weighs largestError() / error.
    WeightedLine fitX() const;
    WeightedLine fitTau() const;

  private:
    WeightedLine fit(float ResultEntry::*field) const;
    std::vector<ResultEntry> entries_;
};

}  // namespace cs::analysis
