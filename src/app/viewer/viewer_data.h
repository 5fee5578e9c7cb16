#pragma once
// The datalog viewer's data without Qt: the points the plots draw of a shown time range, the
// samples of that range, and what the cursor reads at one time.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "app/viewer/datalog_columns.h"
#include "measurement/meetdata.h"

namespace cs::app::viewer {

// What a plot draws of one channel: the samples themselves when they are few, otherwise per
// bucket of samples its smallest and its largest value in time order, so no peak is lost
// however far the view is zoomed out.
struct Series {
    std::vector<double> seconds;
    std::vector<double> values;
    double min = 0, max = 0;  // of the samples covered
    bool thinned = false;     // the points are per-bucket extremes, not every sample
};

// Takes the points of samples [first, last) for every channel while the columns fill: a
// bucket is thinned as soon as its samples have arrived, while they are still in cache.
class SeriesThinner {
  public:
    // At most 2 buckets points per channel.
    SeriesThinner(std::size_t first, std::size_t last, std::size_t buckets);
    // The columns hold the samples up to upTo now.
    void advance(const Columns& columns, std::size_t upTo);
    // Whether every sample of [first, last) has been taken.
    bool complete() const { return done_ == last_; }
    std::array<Series, kChannels>& series() { return out_; }

  private:
    std::size_t bucketEnd(std::size_t b) const;
    void thinnedPoints(const Columns& columns, std::size_t k, std::size_t fromBucket,
                       std::size_t toBucket, Series& out) const;

    std::size_t first_, last_, buckets_;
    std::size_t done_;            // samples taken
    std::size_t nextBucket_ = 0;  // when thinned
    std::array<Series, kChannels> out_;
};

// Every channel over the samples whose time lies in [from, to] (and one beyond each end, so
// the lines run to the plot's edges), with at most 2 buckets points per channel.
std::array<Series, kChannels> channelSeries(const Columns& columns, double from, double to,
                                            std::size_t buckets);

// The samples whose time (seconds on the plots' axis) lies in [from, to], in stored order.
measurement::t_meetdata samplesInRange(const Columns& columns, double from, double to);

// The sample nearest to a time on the plots' axis (columns sorted by time); npos when empty.
std::size_t sampleNear(const Columns& columns, double seconds);

// "t 4.000 s | engine speed 2500 1/min | ..." for the cursor readout, in two lines.
std::string cursorText(const measurement::t_sample& s, double seconds);

}  // namespace cs::app::viewer

namespace cs::analysis {
struct AnalysisResult;
}

namespace cs::app::viewer {

// Time stamps (ms) of the first samples of the transients an analysis accepted, as its
// diagnostic lines record them.
std::vector<float> acceptedTransientTimes(const analysis::AnalysisResult& result);

}  // namespace cs::app::viewer
