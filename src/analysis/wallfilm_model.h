#pragma once
// The wall-film model of a resampled transient, and the grid-search fit of its direct fraction
// x and evaporation time constant tau.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/transient_types.h"

namespace cs::analysis {

// Enrichment of the target fuel in percent at the first point, and how much it falls per point.
struct Enrichment {
    float start = 0;
    float step = 0;
};
Enrichment enrichmentFor(float transientTemperature, float warmTemperature);

// Mean absolute deviation (percent) of the modelled cylinder fuel from the target fuel for one
// trial (x, tau); 0 when no point could be compared. Records the model fields in every point.
float modelError(t_analizedata& transient, float x, float tau, float warmTemperature);

// The same model prepared once per transient for many trials: everything that does not depend
// on the trial is computed up front, and a grid row is evaluated for all tau values at once so
// the trials run side by side. Gives exactly the errors of modelError().
class WallFilmModel {
  public:
    static constexpr size_t kMaxTaus = 32;

    WallFilmModel(const t_analizedata& transient, float warmTemperature);

    // errors[i * taus.size() + j] = model error of (xs[i], taus[j]); taus.size() <= kMaxTaus.
    void evaluateGrid(const std::vector<float>& xs, const std::vector<float>& taus,
                      std::vector<float>& errors);
    float evaluate(float x, float tau);

    size_t pointCount() const { return fuel_.size(); }
    // Number of (trial, point) evaluations so far; a benchmark divides its time by this.
    uint64_t pointEvaluations() const { return pointEvaluations_; }

  private:
    void prepareTaus(const std::vector<float>& taus);
    void evaluateRow(float x, size_t lanes, float* errors);

    std::vector<float> fuel_, period_, speed_, target_;
    std::vector<uint8_t> compared_;  // target != 0 and fuel > 0
    int32_t comparedCount_ = 0;
    std::vector<float> tauPerRev_;  // [point][lane] for the prepared taus
    std::vector<float> preparedTaus_;
    uint64_t pointEvaluations_ = 0;
};

struct WallFilmFit {
    bool ok = false;  // false: the error surface is too flat (or nothing was comparable)
    float x = 0;
    float tau = 0;
    float error = 0;
    int passes = 0;
    uint64_t pointEvaluations = 0;
};

// Grid search over x in [0.3, 0.99] and tau in [200, 5000] ms with 20 by 20 trials per pass,
// narrowing both ranges to the valley around the best trial until tau is known to 20 ms.
WallFilmFit fitWallFilm(const t_analizedata& transient, float warmTemperature);

// tau per revolution: tau scaled to the engine speed, at least 100 ms.
inline float tauPerRevolution(float tau1500, float tau, float engineSpeed) {
    float t = engineSpeed != 0.0f ? tau1500 / engineSpeed : tau;
    return t < 100.0f ? 100.0f : t;
}

}  // namespace cs::analysis
