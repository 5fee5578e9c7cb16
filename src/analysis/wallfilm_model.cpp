/*
 * Fits a fuel wall-film model to one transient. In a trial of direct fraction x and time constant
 * tau, part x of each revolution's fuel goes straight to the cylinder, and the rest joins a film
 * that evaporates into it. The cylinder fuel is then compared with a target that follows MAP.
 * modelError runs one trial and records it in the points. WallFilmModel copies the
 * trial-independent data once and evaluates one x against many tau values side by side.
 * fitWallFilm drives that model over shrinking 20 by 20 grids.
 */
#include "analysis/wallfilm_model.h"

#include <cmath>

namespace cs::analysis {

namespace {

// Engine speed at which tau is given, 1/min.
constexpr float kTauReferenceSpeed = 1500.0f;

constexpr size_t kGrid = 20;
constexpr float kXLow = 0.3f, kXHigh = 0.99f;
constexpr float kTauLow = 200.0f, kTauHigh = 5000.0f;
constexpr float kTauResolution = 20.0f;  // ms
constexpr int kMaxPasses = 20;
// Start value of every minimum: a trial at 99 percent error or more never becomes the best, and if
// none is below that, the fit is not ok.
constexpr float kNoError = 99.0f;
constexpr float kFlatPercent = 5.0f;

// Enrichment is in percent: 2.2 gives 1.022 times fuelPerMap times MAP.
float targetFuel(float enrichment, float fuelPerMap, float map) {
    return (1.0f + 0.01f * enrichment) * fuelPerMap * map;
}

float nextEnrichment(float r, float step) {
    if (r > 0.0f) {
        r -= step;
        if (r < 0.0f) r = 0.0f;
    }
    return r;
}

}  // namespace

// Example: tm 20 and tw 80 give start 60 * 0.02 + 1 = 2.2 percent and step 2.2 / (6 + 5) = 0.2, so
// the enrichment falls to 0 after 11 steps. A transient warmer than tw gets 1 percent, falling by
// 0.2.
Enrichment enrichmentFor(float tm, float tw) {
    if (tm > tw) return {1.0f, 0.2f};
    Enrichment e;
    e.start = (tw - tm) * 0.02f + 1.0f;
    const float divisor = (tw - tm) * 0.1f + 5.0f;
    e.step = divisor != 0.0f ? e.start / divisor : e.start;
    return e;
}

float modelError(t_analizedata& t, float x, float tau, float tw) {
    const float f = t.fuelPerMap.average();
    const Enrichment en = enrichmentFor(t.temperature.get(), tw);
    // tauPerRevolution divides tau * 1500 by the point's speed, so tau 1000 ms at 3000 1/min gives
    // 500 ms, but never less than 100 ms. A speed of 0 keeps tau unscaled.
    const float tau1500 = tau * kTauReferenceSpeed;
    float r = en.start;
    measurement::t_gemiddelde mean;
    float prevFilm = 0, prevEvap = 0;
    for (size_t i = 0; i < t.points.size(); ++i) {
        t_analizepoint& p = t.points[i];
        const float tauRev = tauPerRevolution(tau1500, tau, p.engineSpeed);
        float film, evap, cyl;
        // The first point assumes a settled film whose evaporation equals its deposit (1 - x) *
        // fuel, so the cylinder gets the whole injected fuel.
        if (i == 0) {
            film = tauRev / p.period * (1.0f - x) * p.fuel;
            evap = film * p.period / tauRev;
            cyl = x * p.fuel + evap;
        } else {
            // The film gains this revolution's deposit and loses last revolution's evaporation,
            // which the cylinder receives now. Each revolution evaporates the share period /
            // tauRev of the film.
            film = (1.0f - x) * p.fuel + prevFilm - prevEvap;
            evap = film * p.period / tauRev;
            cyl = x * p.fuel + prevEvap;
        }
        const float target = targetFuel(r, f, p.map);
        float err = 0;
        if (target != 0.0f && p.fuel > 0.0f) {
            err = (cyl - target) / target * 100.0f;
            mean.add(std::fabs(err));
        }
        p.x = x;
        p.tauPerRev = tauRev;
        p.film = film;
        p.evaporation = evap;
        p.cylinderFuel = cyl;
        p.targetFuel = target;
        p.error = err;
        p.enrichment = r;
        // The decrement follows the recording and skips point 0, so start 2.2 and step 0.2 give
        // 2.2, 2.2, 2.0, 1.8.
        if (i > 0) r = nextEnrichment(r, en.step);
        prevFilm = film;
        prevEvap = evap;
    }
    return mean.get();
}

// Targets follow the same enrichment sequence as modelError, and compared_ marks the points that
// modelError would count.
WallFilmModel::WallFilmModel(const t_analizedata& t, float tw) {
    const float f = t.fuelPerMap.average();
    const Enrichment en = enrichmentFor(t.temperature.get(), tw);
    float r = en.start;
    const size_t n = t.points.size();
    fuel_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const t_analizepoint& p = t.points[i];
        fuel_.push_back(p.fuel);
        period_.push_back(p.period);
        speed_.push_back(p.engineSpeed);
        const float target = targetFuel(r, f, p.map);
        target_.push_back(target);
        const bool compared = target != 0.0f && p.fuel > 0.0f;
        compared_.push_back(compared ? 1 : 0);
        comparedCount_ += compared ? 1 : 0;
        if (i > 0) r = nextEnrichment(r, en.step);
    }
}

// The table is rebuilt only when the tau set changes, so all rows of one grid pass share it.
void WallFilmModel::prepareTaus(const std::vector<float>& taus) {
    if (taus == preparedTaus_) return;
    preparedTaus_ = taus;
    const size_t lanes = taus.size();
    tauPerRev_.resize(fuel_.size() * lanes);
    for (size_t i = 0; i < fuel_.size(); ++i)
        for (size_t j = 0; j < lanes; ++j)
            tauPerRev_[i * lanes + j] =
                tauPerRevolution(taus[j] * kTauReferenceSpeed, taus[j], speed_[i]);
}

namespace {

struct ModelRow {
    const float* fuel;
    const float* period;
    const float* target;
    const uint8_t* compared;
    const float* tauPerRev;  // [point][lane]
    size_t points;
    size_t lanes;
};

// Lanes are independent trials; every lane performs exactly the single-precision operations of
// modelError() in the same order, so the results are identical. With the lane count fixed at
// compile time the lane loops become vector instructions.
template <size_t FixedLanes>
void sumModelErrors(const ModelRow& row, float x, float* sum) {
    const size_t lanes = FixedLanes != 0 ? FixedLanes : row.lanes;
    float film[WallFilmModel::kMaxTaus], evap[WallFilmModel::kMaxTaus];
    const float oneMinusX = 1.0f - x;
    {
        const float* tr = row.tauPerRev;
        const float period = row.period[0], fuel = row.fuel[0], target = row.target[0];
        const float direct = x * fuel;
        for (size_t j = 0; j < lanes; ++j) {
            film[j] = tr[j] / period * oneMinusX * fuel;
            evap[j] = film[j] * period / tr[j];
            sum[j] = 0.0f;
        }
        if (row.compared[0])
            for (size_t j = 0; j < lanes; ++j)
                sum[j] += std::fabs((direct + evap[j] - target) / target * 100.0f);
    }
    for (size_t i = 1; i < row.points; ++i) {
        const float* tr = row.tauPerRev + i * lanes;
        const float period = row.period[i], target = row.target[i];
        const float wall = oneMinusX * row.fuel[i];
        const float direct = x * row.fuel[i];
        // cyl must take the previous evaporation before evap is overwritten; the compared test
        // stays outside the lane loops.
        if (row.compared[i]) {
            for (size_t j = 0; j < lanes; ++j) {
                const float cyl = direct + evap[j];
                const float f = wall + film[j] - evap[j];
                film[j] = f;
                evap[j] = f * period / tr[j];
                sum[j] += std::fabs((cyl - target) / target * 100.0f);
            }
        } else {
            for (size_t j = 0; j < lanes; ++j) {
                const float f = wall + film[j] - evap[j];
                film[j] = f;
                evap[j] = f * period / tr[j];
            }
        }
    }
}

}  // namespace

// The counter grows by points times lanes even when nothing is compared and all errors are 0.
void WallFilmModel::evaluateRow(float x, size_t lanes, float* errors) {
    const size_t n = fuel_.size();
    pointEvaluations_ += uint64_t(n) * lanes;
    if (n == 0 || comparedCount_ == 0) {
        for (size_t j = 0; j < lanes; ++j) errors[j] = 0.0f;
        return;
    }
    const ModelRow row{
        fuel_.data(), period_.data(), target_.data(), compared_.data(), tauPerRev_.data(), n,
        lanes};
    float sum[kMaxTaus];
    if (lanes == kGrid)
        sumModelErrors<kGrid>(row, x, sum);
    else
        sumModelErrors<0>(row, x, sum);
    const float count = static_cast<float>(comparedCount_);
    for (size_t j = 0; j < lanes; ++j) errors[j] = sum[j] / count;
}

void WallFilmModel::evaluateGrid(const std::vector<float>& xs, const std::vector<float>& taus,
                                 std::vector<float>& errors) {
    // Taus beyond kMaxTaus are dropped, and errors is laid out with the clamped width.
    const size_t lanes = taus.size() < kMaxTaus ? taus.size() : kMaxTaus;
    prepareTaus(std::vector<float>(taus.begin(), taus.begin() + lanes));
    errors.assign(xs.size() * lanes, 0.0f);
    for (size_t i = 0; i < xs.size(); ++i) evaluateRow(xs[i], lanes, &errors[i * lanes]);
}

float WallFilmModel::evaluate(float x, float tau) {
    std::vector<float> errors;
    evaluateGrid({x}, {tau}, errors);
    return errors[0];
}

namespace {

std::vector<float> gridValues(float low, float high) {
    std::vector<float> v(kGrid);
    for (size_t i = 0; i < kGrid; ++i)
        v[i] = low + static_cast<float>(i) / static_cast<float>(kGrid - 1) * (high - low);
    return v;
}

// New range around the valley of the minima: from the first entry at or below the level to
// the first entry, from there on, at or above it.
void narrow(const std::vector<float>& minima, const std::vector<float>& values, float best,
            float& low, float& high) {
    // The level lies halfway between the worst and best minimum: with largest 12 and best 2 it is
    // 7, and minima starting 10, 4, 2, 3, 12 give lo 1 and hi 4. Best is the smallest minimum, so
    // lo always finds an entry.
    float largest = minima[0];
    for (float m : minima) largest = m > largest ? m : largest;
    const float level = (largest + best) / 2.0f;
    size_t lo = kGrid - 1;
    for (size_t k = 0; k < kGrid; ++k)
        if (minima[k] <= level) {
            lo = k;
            break;
        }
    size_t hi = kGrid - 1;
    for (size_t k = lo; k < kGrid; ++k)
        if (minima[k] >= level) {
            hi = k;
            break;
        }
    low = values[lo];
    high = values[hi];
}

}  // namespace

WallFilmFit fitWallFilm(const t_analizedata& transient, float tw) {
    WallFilmModel model(transient, tw);
    WallFilmFit fit;
    float xLow = kXLow, xHigh = kXHigh, tauLow = kTauLow, tauHigh = kTauHigh;
    bool recorded = false;
    std::vector<float> errors;
    // The search stops once tau is known to 20 ms or after 20 passes. A range collapsed to one
    // value ends it at once.
    for (int pass = 0; tauHigh - tauLow > kTauResolution && pass < kMaxPasses; ++pass) {
        const auto xs = gridValues(xLow, xHigh);
        const auto taus = gridValues(tauLow, tauHigh);
        model.evaluateGrid(xs, taus, errors);
        std::vector<float> rowMin(kGrid, kNoError), colMin(kGrid, kNoError);
        float best = kNoError;
        // Row minima are the best error per x, and column minima the best error per tau. The
        // strict test keeps the first best trial, lowest x first, then lowest tau.
        for (size_t i = 0; i < kGrid; ++i)
            for (size_t j = 0; j < kGrid; ++j) {
                const float e = errors[i * kGrid + j];
                if (e < rowMin[i]) rowMin[i] = e;
                if (e < colMin[j]) colMin[j] = e;
                if (e < best) {
                    best = e;
                    fit.x = xs[i];
                    fit.tau = taus[j];
                    fit.error = e;
                    recorded = true;
                }
            }
        fit.passes = pass + 1;
        if (pass == 0) {
            float sum = 0;
            for (float m : colMin) sum += m;
            const float mean = sum / static_cast<float>(kGrid);
            // The surface counts as flat when best is less than 5 percent below the mean of the
            // column minima, such as 9.6 against 10, or when that mean is 0. A flat surface gives
            // a not-ok fit with zeroed values.
            if (mean == 0.0f || (mean - best) / mean * 100.0f < kFlatPercent) {
                fit.pointEvaluations = model.pointEvaluations();
                return WallFilmFit{false, 0, 0, 0, fit.passes, model.pointEvaluations()};
            }
        }
        narrow(rowMin, xs, best, xLow, xHigh);
        narrow(colMin, taus, best, tauLow, tauHigh);
    }
    fit.ok = recorded;
    fit.pointEvaluations = model.pointEvaluations();
    return fit;
}

}  // namespace cs::analysis
