// The datalog viewer against the datalog load alone: a one-hour datalog at 50 samples a second
// is loaded, and then opened and drawn by the viewer (its plots replotted into an offscreen
// image at the window's size). The figure is the viewer's time over the load's time, the
// median of five runs each; the goal is at most 1.5. Prints JSON.
#include <qcustomplot.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/viewer/datalog_viewer.h"
#include "measurement/datalog_file.h"

using Clock = std::chrono::steady_clock;
using namespace cs;

namespace {

constexpr int kSamplesPerSecond = 50;
constexpr int kSeconds = 3600;
constexpr int kRuns = 5;

// Engine-like channels that never repeat exactly, so every sample is its own point.
measurement::t_meetdata oneHour() {
    measurement::t_meetdata data;
    for (int i = 0; i < kSamplesPerSecond * kSeconds; ++i) {
        const double t = i / double(kSamplesPerSecond);
        measurement::t_sample s;
        s.time = static_cast<float>(t * 1000.0);
        s.engineSpeed = static_cast<float>(2500 + 800 * std::sin(t * 0.21) + (i % 7));
        s.petrolTime = static_cast<float>(6 + 3 * std::sin(t * 0.5));
        s.auxA = static_cast<float>(25 + std::sin(t * 0.01));
        s.map = static_cast<float>(600 + 300 * std::sin(t * 0.5) + (i % 5));
        s.coolant = static_cast<float>(20 + 70 * (1 - std::exp(-t / 600)));
        s.petrolOffset = 0.6f;
        s.auxB = 1;
        s.injectorGain = 2.6f;
        s.fuelGas = (i / 9000) % 2 ? 1 : 0;
        data.appendPlain(s);
    }
    return data;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One round: the datalog loaded alone, then opened and drawn by a new viewer; false on failure.
bool openBoth(const std::string& path, double& loadMs, double& viewMs) {
    auto start = Clock::now();
    measurement::t_meetdata data;
    if (measurement::loadDatalog(path, data) != 0) return false;
    loadMs = millisSince(start);

    app::DatalogViewer viewer;
    viewer.resize(1000, 900);
    viewer.show();  // laid out at its size, as the fitter sees it
    QCoreApplication::processEvents();
    // What the window is painted into exists before the datalog is opened, as a shown window's
    // backing store does.
    QImage canvas(viewer.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    start = Clock::now();
    if (viewer.open(path) != 0) return false;
    viewer.render(&canvas);
    viewMs = millisSince(start);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const auto path = std::filesystem::temp_directory_path() / "calstation-viewer-bench.dat";
    if (measurement::saveDatalog(oneHour(), path.string()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    // The first round is the process's first open: its allocator and caches are cold, for the
    // viewer more than for the load. It is reported on its own and left out of the medians.
    double coldLoad = 0, coldView = 0;
    if (!openBoth(path.string(), coldLoad, coldView)) return 1;
    std::vector<double> load(kRuns), view(kRuns);
    for (int run = 0; run < kRuns; ++run)
        if (!openBoth(path.string(), load[run], view[run])) return 1;
    std::filesystem::remove(path);
    const double ratio = median(view) / median(load);
    nlohmann::json out = {{"samples", kSamplesPerSecond * kSeconds},
                          {"load_ms_median", median(load)},
                          {"viewer_open_and_draw_ms_median", median(view)},
                          {"ratio", ratio},
                          {"goal", 1.5},
                          {"load_ms", load},
                          {"viewer_ms", view},
                          {"first_round_load_ms", coldLoad},
                          {"first_round_viewer_ms", coldView}};
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
}
