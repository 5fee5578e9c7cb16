/*
 * Implements the individual steps of the transient analysis on measurement copies. classifyNodes
 * marks each node steady, transient or excluded, and computeNodeValues derives a
 * pressure-corrected injection value. From the steady petrol nodes come the warm temperature, the
 * warm subset, the delay-time factor and the value line. transientSegments cuts runs of transient
 * petrol nodes; checkSegment decides on each run, and resampleSegment turns an accepted run into
 * one point per engine revolution.
 */
#include "analysis/transient_steps.h"

#include <cmath>
#include <limits>

#include "common/numtext.h"

namespace cs::analysis {

namespace {

constexpr float kMsPerMinute = 60000.0f;
constexpr float kPeriodAtStandstill = 1000.0f;  // ms
constexpr float kSettlingReferenceSpeed = 1500.0f;
// The MAP slope of a node is taken to the node five positions ahead, or to the last node near the
// end.
constexpr size_t kMapSlopeLookAhead = 5;

// Drops the fraction; values outside the 64-bit range (damaged data) are clamped.
int64_t truncate(double v) {
    // Casting a double outside the int64 range is undefined behaviour, hence the clamp at plus or
    // minus 9e18. Ordinary values truncate toward zero, for example -2.7 gives -2.
    if (std::isnan(v)) return 0;
    constexpr double lim = 9.0e18;
    if (v > lim) return int64_t(lim);
    if (v < -lim) return -int64_t(lim);
    return static_cast<int64_t>(v);
}

// Slope with the IEEE meaning of a zero time step: any change is infinitely steep.
float slopeOver(float dValue, float dTime) {
    // With a zero time step a rise gives +infinity and a fall -infinity, both beyond any slope
    // threshold. No change gives 0.
    if (dTime != 0.0f) return dValue / dTime;
    if (dValue > 0.0f) return std::numeric_limits<float>::infinity();
    if (dValue < 0.0f) return -std::numeric_limits<float>::infinity();
    return 0.0f;
}

// For example, 2500 1/min gives a period of 24 ms, and a standing engine counts as 1000 ms.
float periodOf(float engineSpeed) {
    return engineSpeed != 0.0f ? kMsPerMinute / engineSpeed : kPeriodAtStandstill;
}

}  // namespace

// The base time falls linearly from 2000 ms at 0 degC to 1000 ms at 80 degC; at 40 degC it is 40 *
// 12.5 + 1000 = 1500 ms. It is then scaled by 1500 / engine speed, so 1500 ms at 3000 1/min gives
// 750 ms. A speed of 0 returns the unscaled base.
int64_t settlingTimeMs(float coolant, float engineSpeed) {
    int64_t base;
    if (coolant <= 0.0f)
        base = 2000;
    else if (coolant >= 80.0f)
        base = 1000;
    else
        base = truncate((80.0f - coolant) * 12.5f + 1000.0f);
    if (engineSpeed == 0.0f) return base;
    return truncate(static_cast<float>(base) * kSettlingReferenceSpeed / engineSpeed);
}

// Each node is judged against its successor, which is why the last node is always excluded. The
// tests run in order: speed jump, hold-off after a jump, MAP slope, settling. Both markers start
// at 0, so nodes before 200 ms are excluded and early nodes count as transient until three
// settling times have passed.
void classifyNodes(measurement::t_meetdata& copy) {
    const size_t count = copy.count();
    if (count == 0) return;
    int64_t lastSpeedJump = 0, lastMapTransient = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        measurement::t_datalist& n = copy.node(i);
        const measurement::t_sample& s = n.sample;
        const measurement::t_sample& m = copy.node(i + 1).sample;
        // Equal time stamps are forced above the threshold and so are treated as a speed jump.
        const float speedSlope = m.time == s.time
                                     ? kSpeedJumpSlope + 1.0f
                                     : (m.engineSpeed - s.engineSpeed) / (m.time - s.time);
        if (speedSlope > kSpeedJumpSlope || speedSlope < -kSpeedJumpSlope) {
            n.nodeClass = measurement::kClassExcluded;
            lastSpeedJump = truncate(s.time);
            continue;
        }
        if (double(s.time) < double(lastSpeedJump) + kSpeedJumpHoldOff) {
            n.nodeClass = measurement::kClassExcluded;
            continue;
        }
        // Because i + 1 < count, k is always at least one node ahead of i.
        const size_t k = std::min(i + kMapSlopeLookAhead, count - 1);
        const measurement::t_sample& ahead = copy.node(k).sample;
        const float mapSlope = slopeOver(ahead.map - s.map, ahead.time - s.time);
        if (mapSlope > kMapTransientSlope || mapSlope < -kMapTransientSlope) {
            n.nodeClass = measurement::kClassTransient;
            lastMapTransient = truncate(s.time);
            continue;
        }
        const int64_t settle = settlingTimeMs(s.coolant, s.engineSpeed);
        // A node stays transient for three settling times after the last MAP transient. At 80 degC
        // and 1500 1/min that is 3000 ms.
        n.nodeClass = double(lastMapTransient) + 3.0 * double(settle) > double(s.time)
                          ? measurement::kClassTransient
                          : measurement::kClassSteady;
    }
    copy.node(count - 1).nodeClass = measurement::kClassExcluded;
}

// For example, MAP 1000 mbar, injection time 3.0 ms and offset 0.2 ms give (1 - 0.1619) * 2.8 =
// 2.347. The accumulators are recomputed so the sums match the new values.
void computeNodeValues(measurement::t_meetdata& copy) {
    for (size_t i = 0; i < copy.count(); ++i) {
        measurement::t_datalist& n = copy.node(i);
        n.value = (1.0f - kValuePressureFactor * n.sample.map / 1000.0f) *
                  (n.sample.petrolTime - n.sample.petrolOffset);
    }
    copy.recomputeValueAccumulators();
}

// fuelGas == 0 selects petrol nodes. Nodes whose MAP equals mapLow or mapHigh exactly are left
// out.
measurement::t_meetdata steadySubset(const measurement::t_meetdata& copy, float mapLow,
                                     float mapHigh) {
    measurement::t_meetdata out;
    for (const auto& n : copy.nodes())
        if (n.nodeClass == measurement::kClassSteady && n.sample.fuelGas == 0 &&
            (n.sample.map < mapLow || n.sample.map > mapHigh))
            out.appendWithClass(n.sample, n.nodeClass, n.value);
    return out;
}

// The scan stops at the first node where the 10-slot average of coolant drops below the 100-slot
// average. The result is the mean of that recent average, counted once, and of every coolant
// reading from the stop node on. If the average never drops, the result is the recent average
// alone.
float warmTemperatureOf(const measurement::t_meetdata& steady) {
    if (steady.empty()) return kNoSteadyWarmTemperature;
    measurement::t_movingaverage longRun(100, 0.0f), recent(10, 100.0f);
    size_t stop = steady.count();
    for (size_t i = 0; i < steady.count(); ++i) {
        const float t = steady.node(i).sample.coolant;
        longRun.add(t);
        recent.add(t);
        if (recent.average() - longRun.average() < 0.0f) {
            stop = i;
            break;
        }
    }
    measurement::t_gemiddelde mean;
    mean.add(recent.average());
    for (size_t i = stop; i < steady.count(); ++i) mean.add(steady.node(i).sample.coolant);
    return mean.get();
}

// Both bounds are strict. With tw = 90, only coolant between 85 and 210 degC is kept.
measurement::t_meetdata warmSubset(const measurement::t_meetdata& steady, float tw) {
    measurement::t_meetdata out;
    for (const auto& n : steady.nodes())
        if (n.sample.coolant > tw - kWarmBandBelow && n.sample.coolant < tw + kWarmBandAbove)
            out.appendWithClass(n.sample, n.nodeClass, n.value);
    return out;
}

// The limit is 1.5 times the ratio of mean injection time to mean MAP, scaled by 1000. The largest
// per-node ratio below it is multiplied by 1.2. For example, means of 3 ms and 600 mbar give a
// limit of 7.5, and a node with 3.2 ms at 500 mbar gives 6.4, so the result is 7.68. Nodes at MAP
// 0 give ratio 0 and never raise the maximum.
float delaytimeFactorOf(const measurement::t_meetdata& warm) {
    const float meanMap = warm.sums().map.get();
    if (warm.empty() || meanMap == 0.0f) return kDefaultDelaytimeFactor;
    const float limit = warm.sums().petrol.get() * 1500.0f / meanMap;
    float largest = 0.0f;  // stays 0 when no ratio lies below the limit
    for (const auto& n : warm.nodes()) {
        const float r = n.sample.map != 0.0f ? n.sample.petrolTime * 1000.0f / n.sample.map : 0.0f;
        if (r < limit && r > largest) largest = r;
    }
    return 1.2f * largest;
}

// Ordinary least squares in double. If the denominator is 0 (no data, or every MAP equal) the
// slope is 0 and the intercept is the mean value.
ValueLine fitValueOverMap(const measurement::t_meetdata& warm) {
    const auto& sums = warm.sums();
    const double n = static_cast<double>(warm.count());
    const double sm = sums.map.sum(), sv = sums.value.sum();
    const double den = n * sums.mapSquared.sum() - sm * sm;
    ValueLine line;
    line.slope =
        den == 0.0 ? 0.0f : static_cast<float>((n * sums.valueTimesMap.sum() - sm * sv) / den);
    line.intercept = sums.value.get() - sums.map.get() * line.slope;
    return line;
}

void subtractFromValues(measurement::t_meetdata& data, float intercept) {
    for (size_t i = 0; i < data.count(); ++i) data.node(i).value -= intercept;
    data.recomputeValueAccumulators();
}

// Any node that is not transient, or is on gas, closes the open run.
measurement::t_meetdatalist transientSegments(const measurement::t_meetdata& copy) {
    measurement::t_meetdatalist segments;
    measurement::t_meetdata open;
    bool isOpen = false;
    for (const auto& n : copy.nodes()) {
        if (n.nodeClass == measurement::kClassTransient && n.sample.fuelGas == 0) {
            open.appendWithClass(n.sample, n.nodeClass, n.value);
            isOpen = true;
        } else if (isOpen) {
            segments.append(open);
            open = measurement::t_meetdata();
            isOpen = false;
        }
    }
    return segments;
}

// Slopes are taken between consecutive nodes with distinct times. largestSlope starts at 0, so
// only rises count. The MAP extremes skip the last node. A segment with at most one node has a
// spread of -5000 and is rejected. fallAverage takes the MAP step between nodes i + 2 and i + 3
// per period of node i + 1, and only goes into the diagnostics.
SegmentCheck checkSegment(const measurement::t_meetdata& seg) {
    SegmentCheck c;
    measurement::t_gemiddelde dmap, absSlopes;
    measurement::t_movingaverage fall(4, 0.0f);
    float mmx = 0.0f, mmn = 5000.0f;
    const size_t count = seg.count();
    for (size_t i = 0; i + 1 < count; ++i) {
        const measurement::t_sample& n = seg.node(i).sample;
        const measurement::t_sample& m = seg.node(i + 1).sample;
        if (m.time != n.time) {
            const float slope = (m.map - n.map) / (m.time - n.time);
            dmap.add(slope);
            if (slope > c.largestSlope) c.largestSlope = slope;
            absSlopes.add(std::fabs(slope));
        }
        if (n.map > mmx) mmx = n.map;
        if (n.map < mmn) mmn = n.map;
        if (i + 3 < count && m.engineSpeed != 0.0f) {
            const float period = kMsPerMinute / m.engineSpeed;
            if (period != 0.0f)
                fall.add((seg.node(i + 3).sample.map - seg.node(i + 2).sample.map) / period);
        }
    }
    c.temperature = seg.sums().temperature.get();
    c.firstTime = count > 0 ? seg.node(0).sample.time : 0.0f;
    c.meanSlope = dmap.get();
    c.slopes = dmap.count();
    c.mapSpread = mmx - mmn;
    c.slopeSum = absSlopes.sum();
    c.fallAverage = fall.average();
    // Acceptance needs a mean slope of at least 0, more than 20 slopes, a spread above 300 mbar, a
    // largest rise above 0.5 mbar/ms, and a sum of absolute slopes strictly between 5 and 100.
    c.accepted = c.meanSlope >= 0.0f && c.slopes > 20 && c.mapSpread > 300.0f &&
                 c.largestSlope > 0.5f && c.slopeSum > 5.0f && c.slopeSum < 100.0f;
    return c;
}

// The fields follow the check in order: verdict, temperature, first time, mean slope, slope count,
// spread, largest slope, slope sum and fall average.
std::string segmentDiagnostic(const SegmentCheck& c) {
    return cformat(
        "data:445 %s At %4.1f gr (%f): GemDmap: %6.3f Aantal: %4d mmx-mmn: %6.1f dmapdtmax: "
        "%6.4f Som %f dmap.get: %f\n",
        c.accepted ? "Accepted" : "Rejected", double(c.temperature), double(c.firstTime),
        double(c.meanSlope), int(c.slopes), double(c.mapSpread), double(c.largestSlope),
        double(c.slopeSum), double(c.fallAverage));
}

namespace {

bool appendPoint(t_analizedata& out, long double time, float speed, float fuel, float map,
                 float period) {
    // Once the cap is reached, false makes resampleSegment return what it has so far.
    if (out.points.size() >= kMaxPointsPerTransient) return false;
    t_analizepoint p;
    p.time = time;
    p.engineSpeed = speed;
    p.fuel = fuel;
    p.map = map;
    p.period = period;
    out.points.push_back(p);
    return true;
}

// A period that does not move the cursor forward (damaged engine speed) ends the walk.
bool advances(long double cursor, float period) {
    // The last test fails when the period is too small to change a large long double cursor, which
    // would otherwise loop forever.
    return std::isfinite(period) && period > 0.0f && cursor + period > cursor;
}

}  // namespace

// The cursor starts at the first node's time and steps by the revolution period at the
// interpolated engine speed. Speed, value and MAP are interpolated linearly between each node pair
// while the cursor is before the next node. For example, nodes at 0 and 48 ms at 2500 1/min give
// points at 0 and 24 ms. The last node adds points at its own speed up to and including its time.
t_analizedata resampleSegment(const measurement::t_meetdata& seg) {
    t_analizedata out;
    const size_t count = seg.count();
    if (count == 0) return out;
    long double cursor = seg.node(0).sample.time;
    measurement::t_movingaverage fall(4, 0.0f);
    float lastPeriod = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        const measurement::t_datalist& nn = seg.node(i);
        const measurement::t_sample& n = nn.sample;
        if (i + 1 < count) {
            const measurement::t_datalist& mm = seg.node(i + 1);
            const measurement::t_sample& m = mm.sample;
            // A pair with equal time stamps adds no points.
            while (m.time != n.time && cursor < m.time) {
                const long double f = (cursor - n.time) / (m.time - n.time);
                const float speed =
                    static_cast<float>(n.engineSpeed + f * (m.engineSpeed - n.engineSpeed));
                const float period = periodOf(speed);
                const float fuel = static_cast<float>(nn.value + f * (mm.value - nn.value));
                const float map = static_cast<float>(n.map + f * (m.map - n.map));
                if (!advances(cursor, period) ||
                    !appendPoint(out, cursor, speed, fuel, map, period))
                    return out;
                cursor += period;
                lastPeriod = period;
                // The node's ratio is added once per point produced, so nodes spanning more
                // revolutions weigh more.
                if (n.map != 0.0f && nn.value > 0.0f) out.fuelPerMap.add(nn.value / n.map);
            }
        } else {
            const float period = periodOf(n.engineSpeed);
            while (cursor <= n.time) {
                if (!advances(cursor, period) ||
                    !appendPoint(out, cursor, n.engineSpeed, nn.value, n.map, period))
                    return out;
                cursor += period;
            }
        }
        out.temperature.add(n.coolant);
        // lastPeriod stays 0 until a first point exists, so the fall check waits for it. A 4-slot
        // average MAP drop of more than 1 mbar per revolution ends the transient.
        if (i + 3 < count && lastPeriod != 0.0f) {
            fall.add((seg.node(i + 3).sample.map - seg.node(i + 2).sample.map) / lastPeriod);
            if (fall.average() < -1.0f) break;
        }
    }
    return out;
}

}  // namespace cs::analysis
