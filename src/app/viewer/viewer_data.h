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

// Columns for the plots: time in seconds from the first sample, and one column per channel.
struct Columns {
    float timeOrigin = 0;  // ms of the first sample
    std::vector<double> seconds;
    std::array<std::vector<double>, kChannels> values;
};
Columns columnsOf(const measurement::t_meetdata& data);

// The samples whose time (seconds on the plots' axis) lies in [from, to], in stored order.
measurement::t_meetdata samplesInRange(const measurement::t_meetdata& data, const Columns& columns,
                                       double from, double to);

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
