#include "app/viewer/viewer_data.h"

#include <algorithm>
#include <cstdio>

#include "analysis/transient_analysis.h"
#include "measurement/datalog_file.h"

namespace cs::app::viewer {

const std::array<ChannelInfo, kChannels>& channelInfo() {
    static const std::array<ChannelInfo, kChannels> info{{
        {"engine speed", "1/min", "rpm"},
        {"petrol time", "ms", "ti [ms]"},
        {"aux A", "-", "aux A"},
        {"MAP", "mbar", "MAP [mbar]"},
        {"reserved", "-", "reserved"},
        {"coolant", "\u00b0C", "ECT [\u00b0C]"},
        {"petrol offset", "ms", "ti offset"},
        {"aux B", "-", "aux B"},
        {"injector gain", "-", "inj. gain"},
        {"fuel gas", "0/1", "gas"},
    }};
    return info;
}

float channelValue(const measurement::t_sample& s, std::size_t channel) {
    const float values[kChannels] = {
        s.engineSpeed, s.petrolTime,   s.auxA, s.map,          s.reserved,
        s.coolant,     s.petrolOffset, s.auxB, s.injectorGain, s.fuelGas ? 1.0f : 0.0f};
    return values[channel];
}

Columns columnsOf(const measurement::t_meetdata& data) {
    Columns c;
    if (!data.empty()) c.timeOrigin = data.node(0).sample.time;
    c.seconds.reserve(data.count());
    for (auto& column : c.values) column.reserve(data.count());
    for (const auto& node : data.nodes()) {
        c.seconds.push_back((static_cast<double>(node.sample.time) - c.timeOrigin) / 1000.0);
        for (std::size_t k = 0; k < kChannels; ++k)
            c.values[k].push_back(channelValue(node.sample, k));
    }
    return c;
}

measurement::t_meetdata samplesInRange(const measurement::t_meetdata& data, const Columns& columns,
                                       double from, double to) {
    measurement::t_meetdata shown;
    for (std::size_t i = 0; i < data.count() && i < columns.seconds.size(); ++i)
        if (columns.seconds[i] >= from && columns.seconds[i] <= to)
            shown.appendPlain(data.node(i).sample);
    return shown;
}

std::size_t sampleNear(const Columns& columns, double seconds) {
    const auto& t = columns.seconds;
    if (t.empty()) return std::string::npos;
    const auto it = std::lower_bound(t.begin(), t.end(), seconds);
    if (it == t.end()) return t.size() - 1;
    const auto i = static_cast<std::size_t>(it - t.begin());
    if (i > 0 && seconds - t[i - 1] < *it - seconds) return i - 1;
    return i;
}

std::string cursorText(const measurement::t_sample& s, double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "t %.3f s", seconds);
    std::string text = buf;
    constexpr std::size_t kPerLine = 5;
    for (std::size_t k = 0; k < kChannels; ++k) {
        const auto& info = channelInfo()[k];
        text += k == kPerLine ? "\n" : "  |  ";
        // Five significant digits: what a sensor resolves, without float noise.
        std::snprintf(buf, sizeof buf, "%s %.5g", info.name, double(channelValue(s, k)));
        text += buf;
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
        if (std::sscanf(line.c_str(), "data:445 Accepted At %f gr (%f)", &temperature, &first) == 2)
            times.push_back(first);
    }
    return times;
}

}  // namespace cs::app::viewer
