#pragma once
// The datalog viewer's data without Qt: the channels of a sample as plot columns, the samples
// of a shown time range, and what the cursor reads at one time.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "measurement/meetdata.h"

namespace cs::app::viewer {

// Every field of a sample but the time stamp, which is the plots' common axis.
constexpr std::size_t kChannels = 10;

struct ChannelInfo {
    const char* name;
    const char* unit;
    const char* axisLabel;  // short enough for a plot's side
};
const std::array<ChannelInfo, kChannels>& channelInfo();
float channelValue(const measurement::t_sample& s, std::size_t channel);
void channelValues(const measurement::t_sample& s, std::array<float, kChannels>& out);

// The samples of a datalog file for looking at them: the records as the datalog load reads
// them (the same result codes, the count never trusted beyond what the file holds), without
// building a measurement and its running sums. Appends to samples.
[[nodiscard]] int readDatalogSamples(const std::string& path,
                                     std::vector<measurement::t_sample>& samples);

// The plots' common time axis: seconds from the first sample, one entry per sample, and every
// channel as a column of its own, so thinning a channel reads contiguous values.
struct Columns {
    float timeOrigin = 0;  // ms of the first sample
    std::vector<double> seconds;
    std::array<std::vector<float>, kChannels> values;
};
Columns columnsOf(const std::vector<measurement::t_sample>& data);

// What a plot draws of one channel: the samples themselves when they are few, otherwise per
// bucket of samples its smallest and its largest value in time order, so no peak is lost
// however far the view is zoomed out.
struct Series {
    std::vector<double> seconds;
    std::vector<double> values;
    double min = 0, max = 0;  // of the samples covered
};
// Every channel over the samples whose time lies in [from, to] (and one beyond each end, so
// the lines run to the plot's edges), with at most 2 buckets points per channel.
std::array<Series, kChannels> channelSeries(const Columns& columns, double from, double to,
                                            std::size_t buckets);

// The samples whose time (seconds on the plots' axis) lies in [from, to], in stored order.
measurement::t_meetdata samplesInRange(const std::vector<measurement::t_sample>& data,
                                       const Columns& columns, double from, double to);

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
