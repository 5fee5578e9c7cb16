#include "app/viewer/viewer_data.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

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

void channelValues(const measurement::t_sample& s, std::array<float, kChannels>& out) {
    out = {s.engineSpeed, s.petrolTime,   s.auxA, s.map,          s.reserved,
           s.coolant,     s.petrolOffset, s.auxB, s.injectorGain, s.fuelGas ? 1.0f : 0.0f};
}

float channelValue(const measurement::t_sample& s, std::size_t channel) {
    std::array<float, kChannels> values;
    channelValues(s, values);
    return values[channel];
}

namespace {

constexpr std::size_t kCountBytes = 4;  // the int32 record count before the records

int32_t countOf(const std::vector<uint8_t>& bytes) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < kCountBytes; ++i) v |= uint32_t(bytes[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

}  // namespace

int readDatalogSamples(const std::string& path, std::vector<measurement::t_sample>& samples) {
    if (measurement::isTextDatalogPath(path)) {
        measurement::t_meetdata data;
        const int code = measurement::loadDatalog(path, data);
        for (const auto& node : data.nodes()) samples.push_back(node.sample);
        return code;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return measurement::kDatalogCannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in) return measurement::kDatalogCannotOpen;
    std::vector<uint8_t> count(kCountBytes);
    in.read(reinterpret_cast<char*>(count.data()), kCountBytes);
    if (in.gcount() < static_cast<std::streamsize>(kCountBytes))
        return measurement::kDatalogBadCount;
    const int32_t wanted = countOf(count);
    if (wanted < 0) return measurement::kDatalogBadCount;
    // Whole records in pieces through one small buffer: no copy of the file is held.
    const auto size = std::filesystem::file_size(path, ec);
    const std::size_t held = ec ? 0 : (size - kCountBytes) / measurement::kSampleRecordSize;
    auto remaining = static_cast<std::size_t>(wanted);
    samples.reserve(samples.size() + std::min(held, remaining));
    constexpr std::size_t kRecordsPerPiece = 1024;
    std::vector<uint8_t> piece(kRecordsPerPiece * measurement::kSampleRecordSize);
    while (remaining > 0) {
        const std::size_t records = std::min(remaining, kRecordsPerPiece);
        in.read(reinterpret_cast<char*>(piece.data()),
                static_cast<std::streamsize>(records * measurement::kSampleRecordSize));
        const auto got = static_cast<std::size_t>(in.gcount()) / measurement::kSampleRecordSize;
        const std::span<const uint8_t> bytes(piece);
        for (std::size_t r = 0; r < got; ++r)
            samples.push_back(measurement::decodeSample(
                bytes.subspan(r * measurement::kSampleRecordSize, measurement::kSampleRecordSize)));
        remaining -= got;
        if (got < records) break;
    }
    return remaining > 0 ? measurement::kDatalogBadRecord : measurement::kDatalogOk;
}

Columns columnsOf(const std::vector<measurement::t_sample>& data) {
    Columns c;
    if (!data.empty()) c.timeOrigin = data.front().time;
    const std::size_t n = data.size();
    c.seconds.resize(n);
    std::array<float*, kChannels> to;
    for (std::size_t k = 0; k < kChannels; ++k) {
        c.values[k].resize(n);
        to[k] = c.values[k].data();
    }
    std::array<float, kChannels> values;
    for (std::size_t i = 0; i < n; ++i) {
        c.seconds[i] = (static_cast<double>(data[i].time) - c.timeOrigin) / 1000.0;
        channelValues(data[i], values);
        for (std::size_t k = 0; k < kChannels; ++k) to[k][i] = values[k];
    }
    return c;
}

namespace {

void addPoint(Series& s, double t, double v) {
    s.seconds.push_back(t);
    s.values.push_back(v);
}

void widen(Series& s, float lo, float hi, bool firstValues) {
    s.min = firstValues ? lo : std::min<double>(s.min, lo);
    s.max = firstValues ? hi : std::max<double>(s.max, hi);
}

// Every sample of [first, last) as a point.
void allPoints(const Columns& columns, std::size_t first, std::size_t last,
               std::array<Series, kChannels>& out) {
    for (std::size_t k = 0; k < kChannels; ++k) {
        const auto& v = columns.values[k];
        for (std::size_t i = first; i < last; ++i) {
            widen(out[k], v[i], v[i], i == first);
            addPoint(out[k], columns.seconds[i], v[i]);
        }
    }
}

// Bucket b holds the samples up to (b + 1) n / buckets, rounded up; each gives its first
// smallest and first largest value in time order. The bucket bounds are worked out once for
// all channels, and each channel is then one pass over its contiguous column.
void thinnedPoints(const Columns& columns, std::size_t first, std::size_t last, std::size_t buckets,
                   std::array<Series, kChannels>& out) {
    const std::size_t n = last - first;
    std::vector<std::size_t> ends(buckets);
    for (std::size_t b = 0; b < buckets; ++b)
        ends[b] = first + ((b + 1) * n + buckets - 1) / buckets;
    const auto& t = columns.seconds;
    for (std::size_t k = 0; k < kChannels; ++k) {
        const float* v = columns.values[k].data();
        std::size_t begin = first;
        for (std::size_t b = 0; b < buckets; ++b) {
            std::size_t lo = begin, hi = begin;
            for (std::size_t i = begin + 1; i < ends[b]; ++i) {
                lo = v[i] < v[lo] ? i : lo;
                hi = v[i] > v[hi] ? i : hi;
            }
            widen(out[k], v[lo], v[hi], b == 0);
            const std::size_t earlier = std::min(lo, hi), later = std::max(lo, hi);
            addPoint(out[k], t[earlier], v[earlier]);
            if (later != earlier) addPoint(out[k], t[later], v[later]);
            begin = ends[b];
        }
    }
}

}  // namespace

std::array<Series, kChannels> channelSeries(const Columns& columns, double from, double to,
                                            std::size_t buckets) {
    std::array<Series, kChannels> out;
    const auto& t = columns.seconds;
    if (t.empty() || buckets == 0) return out;
    auto first = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), from) - t.begin());
    auto last = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), to) - t.begin());
    first = first > 0 ? first - 1 : 0;
    last = std::min(last + 1, t.size());
    const std::size_t n = last - first;
    const bool thin = n > 2 * buckets;
    for (auto& s : out) {
        s.seconds.reserve(thin ? 2 * buckets : n);
        s.values.reserve(thin ? 2 * buckets : n);
    }
    if (thin)
        thinnedPoints(columns, first, last, buckets, out);
    else
        allPoints(columns, first, last, out);
    return out;
}

measurement::t_meetdata samplesInRange(const std::vector<measurement::t_sample>& data,
                                       const Columns& columns, double from, double to) {
    measurement::t_meetdata shown;
    for (std::size_t i = 0; i < data.size() && i < columns.seconds.size(); ++i)
        if (columns.seconds[i] >= from && columns.seconds[i] <= to) shown.appendPlain(data[i]);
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
