// The datalog viewer's reader and what is done with whatever it read: thinning for the plots
// over the whole datalog and a part of it, the cursor's nearest sample and text, the export's
// samples, and thin lines set into a small image. The first byte picks the form (bit 0: text)
// and the buckets; the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/viewer/column_line.h"
#include "app/viewer/datalog_columns.h"
#include "app/viewer/viewer_data.h"

namespace {

std::string scratchFile(bool text) {
    const auto dir = std::filesystem::temp_directory_path();
    return (dir / ("fuzz-viewer-" + std::to_string(::getpid()) + (text ? ".TXT" : ".dat")))
        .string();
}

void setLines(const cs::app::viewer::Series& s) {
    std::vector<uint32_t> pixels(16 * 16);
    const cs::app::viewer::PixelImage image{pixels.data(), 16, 16, 16};
    auto near = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e6, 1e6) : 0.0; };
    for (std::size_t i = 1; i < s.seconds.size(); ++i)
        cs::app::viewer::setLine(image, near(s.seconds[i - 1]), near(s.values[i - 1]),
                                 near(s.seconds[i]), near(s.values[i]), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cs::app::viewer;
    if (size < 1) return 0;
    const bool text = data[0] & 1;
    const std::size_t buckets = 1 + (data[0] >> 1);
    const std::string path = scratchFile(text);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    Columns columns;
    (void)readDatalogColumns(path, columns);
    std::filesystem::remove(path);
    if (columns.empty()) return 0;
    const double end = columns.seconds(columns.size() - 1);
    for (const auto& s : channelSeries(columns, 0, end, buckets)) setLines(s);
    channelSeries(columns, end / 3, end / 2, buckets);
    const std::size_t near = sampleNear(columns, end / 2);
    if (near < columns.size()) cursorText(columns.sample(near), columns.seconds(near));
    samplesInRange(columns, 0, end / 4);
    return 0;
}
