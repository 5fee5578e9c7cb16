/*
 * Turns the viewer's columns into what the plots draw and the readout prints. channelSeries finds
 * a time span's samples by binary search on the time column, widens it by one sample at each end,
 * and hands it to a SeriesThinner. Each thinner either copies every sample or keeps one smallest
 * and one largest value per bucket, and it can be advanced repeatedly while the columns fill. The
 * remaining helpers pick samples by time, format the cursor line and read transient times from
 * analysis diagnostics.
 */
#include "app/viewer/viewer_data.h"

#include <algorithm>
#include <cstdio>

#include "analysis/transient_analysis.h"
#include "app/viewer/bucket_extremes.h"
#include "measurement/datalog_file.h"

namespace cs::app::viewer {

namespace {

void addPoint(Series& s, double t, double v) {
    s.seconds.push_back(t);
    s.values.push_back(v);
}

// The first values of a series replace the default min and max of 0 instead of being compared with
// them.
void widen(Series& s, float lo, float hi, bool firstValues) {
    s.min = firstValues ? lo : std::min<double>(s.min, lo);
    s.max = firstValues ? hi : std::max<double>(s.max, hi);
}

// Every sample of [from, to) as a point; samples from first on belong to the series.
void allPoints(const Columns& columns, std::size_t from, std::size_t to, std::size_t first,
               std::array<Series, kChannels>& out) {
    for (std::size_t k = 0; k < kChannels; ++k) {
        const float* v = columns.channel(k);
        for (std::size_t i = from; i < to; ++i) {
            // Only the series' first sample resets min and max, so later pieces keep widening
            // them.
            widen(out[k], v[i], v[i], i == first);
            addPoint(out[k], columns.seconds(i), v[i]);
        }
    }
}

// The first sample whose time on the plots' axis is not before a time (columns sorted by
// time); size() when every one is.
template <typename Before>
std::size_t firstNotBefore(const Columns& columns, Before before) {
    // Invariant: every index below lo is before the time and none from hi on is; this holds only
    // while the time column is sorted.
    std::size_t lo = 0, hi = columns.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(columns.seconds(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t firstAtOrAfter(const Columns& columns, double seconds) {
    return firstNotBefore(columns, [seconds](double t) { return t < seconds; });
}

std::size_t firstAfter(const Columns& columns, double seconds) {
    return firstNotBefore(columns, [seconds](double t) { return t <= seconds; });
}

}  // namespace

SeriesThinner::SeriesThinner(std::size_t first, std::size_t last, std::size_t buckets)
    : first_(first), last_(std::max(first, last)), buckets_(buckets), done_(first) {
    const std::size_t n = last_ - first_;
    // Thinning pays only when there are more samples than the two points per bucket it keeps: with
    // 200 buckets, 400 samples are drawn as they are and 401 are thinned.
    const bool thin = buckets_ > 0 && n > 2 * buckets_;
    for (auto& s : out_) {
        s.thinned = thin;
        s.seconds.reserve(thin ? 2 * buckets_ : n);
        s.values.reserve(thin ? 2 * buckets_ : n);
    }
}

// Bucket b holds the samples up to (b + 1) n / buckets, rounded up.
std::size_t SeriesThinner::bucketEnd(std::size_t b) const {
    const std::size_t n = last_ - first_;
    // For example, with 1000 samples in 300 buckets, bucket 0 ends at 4 and bucket 299 at 1000.
    // Because thinning requires more than two samples per bucket, no bucket is empty.
    return first_ + ((b + 1) * n + buckets_ - 1) / buckets_;
}

void SeriesThinner::advance(const Columns& columns, std::size_t upTo) {
    // Never reads past the range or past what the columns hold yet.
    upTo = std::min({upTo, last_, columns.size()});
    if (upTo <= done_) return;
    if (!out_.front().thinned) {
        allPoints(columns, done_, upTo, first_, out_);
        done_ = upTo;
        return;
    }
    // The buckets complete by upTo; each channel then goes through them in one pass over its
    // contiguous column.
    std::size_t endBucket = nextBucket_;
    while (endBucket < buckets_ && bucketEnd(endBucket) <= upTo) ++endBucket;
    if (endBucket == nextBucket_) return;
    for (std::size_t k = 0; k < kChannels; ++k)
        thinnedPoints(columns, k, nextBucket_, endBucket, out_[k]);
    // Only whole buckets count as taken, so done_ may stay behind upTo.
    done_ = bucketEnd(endBucket - 1);
    nextBucket_ = endBucket;
}

void SeriesThinner::thinnedPoints(const Columns& columns, std::size_t k, std::size_t fromBucket,
                                  std::size_t toBucket, Series& out) const {
    const float* v = columns.channel(k);
    // A run of buckets starts where the previous call stopped.
    std::size_t begin = fromBucket == 0 ? first_ : bucketEnd(fromBucket - 1);
    for (std::size_t b = fromBucket; b < toBucket; ++b) {
        const std::size_t end = bucketEnd(b);
        // Each bucket gives its first smallest and first largest value, in time order.
        const auto [lo, hi] = bucketExtremes(v, begin, end);
        widen(out, v[lo], v[hi], b == 0);
        const std::size_t earlier = std::min(lo, hi), later = std::max(lo, hi);
        addPoint(out, columns.seconds(earlier), v[earlier]);
        // A bucket whose first smallest and first largest value are the same sample gives one
        // point.
        if (later != earlier) addPoint(out, columns.seconds(later), v[later]);
        begin = end;
    }
}

std::array<Series, kChannels> channelSeries(const Columns& columns, double from, double to,
                                            std::size_t buckets) {
    // An empty array of series is returned, so the plots draw nothing.
    if (columns.empty() || buckets == 0) return {};
    std::size_t first = firstAtOrAfter(columns, from);
    // For samples at 0, 1, 2, 3 and 4 s and the range 1.5 to 2.5, first is 2 and last is 3; the
    // widening below makes them 1 and 4, which takes the samples at 1, 2 and 3 s.
    std::size_t last = std::max(firstAfter(columns, to), first);
    first = first > 0 ? first - 1 : 0;
    last = std::min(last + 1, columns.size());
    SeriesThinner thinner(first, last, buckets);
    thinner.advance(columns, last);
    return std::move(thinner.series());
}

measurement::t_meetdata samplesInRange(const Columns& columns, double from, double to) {
    measurement::t_meetdata shown;
    // A linear scan, so the result does not depend on the columns being sorted.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double t = columns.seconds(i);
        if (t >= from && t <= to) shown.appendPlain(columns.sample(i));
    }
    return shown;
}

std::size_t sampleNear(const Columns& columns, double seconds) {
    if (columns.empty()) return std::string::npos;
    const std::size_t i = firstAtOrAfter(columns, seconds);
    // A time after the last sample picks the last one.
    if (i == columns.size()) return i - 1;
    // A tie goes to the later sample: halfway between 1 s and 2 s, 1.5 s picks the sample at 2 s.
    if (i > 0 && seconds - columns.seconds(i - 1) < columns.seconds(i) - seconds) return i - 1;
    return i;
}

std::string cursorText(const measurement::t_sample& s, double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "t %.3f s", seconds);
    std::string text = buf;
    constexpr std::size_t kPerLine = 5;
    for (std::size_t k = 0; k < kChannels; ++k) {
        const auto& info = channelInfo()[k];
        // Channel 5 starts the second line; every other channel follows a bar.
        text += k == kPerLine ? "\n" : "  |  ";
        // Five significant digits: what a sensor resolves, without float noise.
        std::snprintf(buf, sizeof buf, "%s %.5g", info.name, double(channelValue(s, k)));
        text += buf;
        // A unit of "-" is left out of the readout.
        if (std::string(info.unit) != "-") {
            text += ' ';
            text += info.unit;
        }
    }
    return text;
}

std::vector<float> acceptedTransientTimes(const analysis::AnalysisResult& result) {
    std::vector<float> times;
    for (const auto& line : result.diagnostics) {
        float temperature = 0, first = 0;
        // Only lines where both numbers parse count; the value in parentheses is the time stamp
        // kept.
        if (std::sscanf(line.c_str(), "data:445 Accepted At %f gr (%f)", &temperature, &first) == 2)
            times.push_back(first);
    }
    return times;
}

}  // namespace cs::app::viewer
