// The datalog viewer's data without a window: reading datalogs into columns, thinning them
// for the plots, and setting thin lines into pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/viewer/bucket_extremes.h"
#include "app/viewer/column_line.h"
#include "app/viewer/datalog_columns.h"
#include "app/viewer/viewer_data.h"
#include "measurement/datalog_file.h"
#include "support/temp_dir.h"

using namespace cs;
using testsupport::TempDir;

// The viewer reads datalogs itself (without the running sums of a measurement); whatever the
// file, it must read the samples and result the datalog load reads.
TEST(ViewerData, ReadsEveryFileAsTheDatalogLoadDoes) {
    // Three samples are encoded once. Each test file is then a prefix, an altered copy or an
    // extension of those bytes.
    TempDir dir("calstation-viewer-read");
    measurement::t_meetdata three;
    for (int i = 0; i < 3; ++i) {
        measurement::t_sample s;
        s.time = 10.0f * i;
        s.engineSpeed = 800.0f + i;
        s.map = 300.5f + i;
        s.fuelGas = i == 2;
        three.appendPlain(s);
    }
    const auto whole = measurement::encodeDatalog(three);
    auto bytes = [&](std::size_t n) { return std::string(whole.begin(), whole.begin() + n); };
    std::string larger = bytes(whole.size());
    larger[0] = 5;  // claims five records
    std::string negative = bytes(whole.size());
    // The fourth byte is changed to make the file named negative.
    negative[3] = '\xff';
    const std::pair<const char*, std::string> files[] = {
        {"whole.dat", bytes(whole.size())},
        {"empty.dat", ""},
        {"short-count.dat", bytes(2)},
        {"cut-record.dat", bytes(whole.size() - 7)},
        {"count-larger.dat", larger},
        {"negative.dat", negative},
        {"trailing.dat", bytes(whole.size()) + "extra bytes"},
        {"log.txt",
         "header\n10 800 3.5 1 300 0 20 0.6 1 2.6 0\n20 900 3.6 1 310 0 21 0.6 1 2.6 1\n"},
        {"bad.TXT", "header\n10 800 3.5\n"},
    };
    // For every file, the viewer's reader must return loadDatalog's result code and count.
    // Comparing encodeSample output checks each sample byte for byte.
    for (const auto& [name, content] : files) {
        const std::string path = dir.write(name, content);
        measurement::t_meetdata loaded;
        const int expected = measurement::loadDatalog(path, loaded);
        app::viewer::Columns read;
        EXPECT_EQ(app::viewer::readDatalogColumns(path, read), expected) << name;
        ASSERT_EQ(read.size(), loaded.count()) << name;
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(measurement::encodeSample(read.sample(i)),
                      measurement::encodeSample(loaded.node(i).sample))
                << name << " " << i;
    }
    // A missing path and a directory both give kDatalogCannotOpen and leave the columns empty.
    app::viewer::Columns none;
    EXPECT_EQ(app::viewer::readDatalogColumns(dir.file("missing.dat"), none),
              measurement::kDatalogCannotOpen);
    EXPECT_EQ(app::viewer::readDatalogColumns(dir.str(), none), measurement::kDatalogCannotOpen);
    EXPECT_TRUE(none.empty());
}

namespace {

// The thinning written the slow, obvious way: per channel, samples close bucket b once
// (count * buckets) reaches (b + 1) n; each bucket gives its first smallest and first largest
// value in time order.
std::vector<std::pair<double, double>> thinnedByHand(const std::vector<measurement::t_sample>& data,
                                                     std::size_t channel, std::size_t buckets) {
    // Times are shifted to start at the first sample and divided by 1000 to give seconds.
    std::vector<std::pair<double, double>> points;
    const std::size_t n = data.size();
    std::vector<double> t;
    for (const auto& s : data) t.push_back((double(s.time) - data.front().time) / 1000.0);
    std::size_t lo = 0, hi = 0, bucket = 0, start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = app::viewer::channelValue(data[i], channel);
        // Resetting at each bucket start and comparing strictly keeps the first smallest and first
        // largest sample.
        if (i == start || v < app::viewer::channelValue(data[lo], channel)) lo = i;
        if (i == start || v > app::viewer::channelValue(data[hi], channel)) hi = i;
        // With n = 5 and 2 buckets, sample 2 closes bucket 0 because 3·2 = 6 ≥ 5. The last sample
        // closes bucket 1, so the buckets hold three samples and two.
        if ((i + 1) * buckets < (bucket + 1) * n && i + 1 < n) continue;
        // The two extremes are emitted in time order. An equal pair, such as a constant channel,
        // gives one point.
        const std::size_t earlier = std::min(lo, hi), later = std::max(lo, hi);
        points.emplace_back(t[earlier], app::viewer::channelValue(data[earlier], channel));
        if (later != earlier)
            points.emplace_back(t[later], app::viewer::channelValue(data[later], channel));
        ++bucket;
        start = i + 1;
    }
    return points;
}

}  // namespace

// Runs of every length and start, with ties, signed zeros and NaN anywhere (first included),
// against the running minimum and maximum written plainly.
TEST(ViewerData, BucketExtremesAreTheFirstOfThePlainRunningOnes) {
    // Any comparison with NaN is false. A NaN therefore never replaces lo or hi, and a leading NaN
    // is never replaced. -0.0f and 0.0f compare equal, so the first of them is kept.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> pattern = {3,   -0.0f, 0.0f, 7,  7,  -2, nan, 9, -2, 9, 1, 0.5f,
                                        nan, -5,    4,    -5, 12, 12, 3,   2, -1, 0, 8, nan};
    std::vector<float> v;
    for (int copy = 0; copy < 3; ++copy) v.insert(v.end(), pattern.begin(), pattern.end());
    // Runs start anywhere in the first copy of the pattern and end anywhere in the three copies.
    for (std::size_t begin = 0; begin < pattern.size(); ++begin)
        for (std::size_t end = begin + 1; end <= v.size(); ++end) {
            std::size_t lo = begin, hi = begin;
            for (std::size_t i = begin; i < end; ++i) {
                if (v[i] < v[lo]) lo = i;
                if (v[i] > v[hi]) hi = i;
            }
            const auto got = app::viewer::bucketExtremes(v.data(), begin, end);
            ASSERT_EQ(got, std::make_pair(lo, hi)) << begin << ".." << end;
        }
}

// The pixels of a line set column by column, drawn as a picture: steep lines are solid runs,
// flat ones a pixel per column, and lines from far outside are cut at the image's edge.
TEST(ViewerData, ColumnLinesSetEveryPixelTheyPassThrough) {
    // Pixel centres lie at .5. "steep" runs from (1.5, 0.5) to (2.5, 5.5) and fills column 1 for
    // rows 0 to 3 and column 2 for rows 3 to 5. "backwards" draws the same picture.
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        const char* picture;  // six rows of six pixels
    };
    const Case cases[] = {
        {"flat", 0.5, 2.5, 4.5, 2.5, "...... ...... #####. ...... ...... ......"},
        {"upright", 2.5, 0.5, 2.5, 4.5, "..#... ..#... ..#... ..#... ..#... ......"},
        {"steep", 1.5, 0.5, 2.5, 5.5, ".#.... .#.... .#.... .##... ..#... ..#..."},
        {"backwards", 2.5, 5.5, 1.5, 0.5, ".#.... .#.... .#.... .##... ..#... ..#..."},
        {"diagonal from far off", -100, -100, 100, 100,
         "#..... ##.... .##... ..##.. ...##. ....##"},
        {"huge across", -1e12, 3.5, 1e12, 3.5, "...... ...... ...... ###### ...... ......"},
        {"huge upright", 2.5, -1e12, 2.5, 1e12, "..#... ..#... ..#... ..#... ..#... ..#..."},
        {"wholly outside", -9, -9, -2, 40, "...... ...... ...... ...... ...... ......"},
        {"not a number", 1, std::numeric_limits<double>::quiet_NaN(), 4, 3,
         "...... ...... ...... ...... ...... ......"},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> pixels(6 * 6, 0);
        app::viewer::setLine({pixels.data(), 6, 6, 6}, c.x0, c.y0, c.x1, c.y1, 1);
        std::string picture;
        for (int r = 0; r < 6; ++r) {
            if (r > 0) picture += ' ';
            // Any nonzero pixel prints as '#'. Rows are joined with spaces to match the case
            // pictures.
            for (int col = 0; col < 6; ++col) picture += pixels[r * 6 + col] ? '#' : '.';
        }
        EXPECT_EQ(picture, c.picture) << c.name;
    }
}

TEST(ViewerData, ThinningKeepsEveryBucketsPeaksInTimeOrder) {
    struct Case {
        std::size_t samples, buckets;
    };
    for (const Case c :
         {Case{5, 2}, Case{1001, 200}, Case{9000, 997}, Case{180'000, 983}, Case{401, 200}}) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples, " + std::to_string(c.buckets));
        std::vector<measurement::t_sample> data(c.samples);
        // A fixed seed with a linear congruential step gives the same data on every run.
        unsigned noise = 12345;
        for (std::size_t i = 0; i < c.samples; ++i) {
            noise = noise * 1103515245u + 12345u;
            data[i].time = 20.0f * static_cast<float>(i);
            data[i].engineSpeed = static_cast<float>((noise >> 16) % 7000);
            data[i].map = static_cast<float>((noise >> 8) % 5);  // many equal values
            data[i].coolant = 80;                                // constant: one point per bucket
            // Fuel changes every 13 samples.
            data[i].fuelGas = (i / 13) % 2;
        }
        const auto columns = app::viewer::columnsOf(data);
        const auto series = app::viewer::channelSeries(columns, 0, 1e9, c.buckets);
        for (std::size_t k = 0; k < app::viewer::kChannels; ++k) {
            std::vector<std::pair<double, double>> got;
            for (std::size_t i = 0; i < series[k].seconds.size(); ++i)
                got.emplace_back(series[k].seconds[i], series[k].values[i]);
            // Every case listed has more than two samples per bucket, so each channel is compared
            // with the plain thinning.
            if (c.samples > 2 * c.buckets) {
                EXPECT_EQ(got, thinnedByHand(data, k, c.buckets)) << k;
            } else {
                EXPECT_EQ(got.size(), c.samples) << k;
            }
            // The series' minimum and maximum must match the whole data, not only the thinned
            // points.
            double lo = 1e30, hi = -1e30;
            for (const auto& s : data) {
                lo = std::min<double>(lo, app::viewer::channelValue(s, k));
                hi = std::max<double>(hi, app::viewer::channelValue(s, k));
            }
            EXPECT_EQ(series[k].min, lo) << k;
            EXPECT_EQ(series[k].max, hi) << k;
        }
    }
}
