// The calibration library's scan: a library of 10 000 calibrations in 20 software folders,
// listed and sorted the way the library page does it, as a ratio to reading the same files'
// headers with the header-only reader alone (median, minimum and maximum of five rounds, after a
// warm-up so both sides read from the page cache). Each round times both sides three times in
// turn and keeps each side's best, so a burst of another process's work on a shared machine
// does not decide the figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/library/calibration_library.h"
#include "common/dialogs.h"
#include "model/version.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 20;
constexpr int kPerFolder = 500;
constexpr int kRounds = 5;
constexpr int kAttempts = 3;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A library calibration of realistic size: a few hundred values and some tables.
std::vector<std::string> writeLibrary(const fs::path& root) {
    std::vector<std::string> files;
    cs::model::t_version cal("x", "93.04.13");
    for (int32_t id = 1000; id < 1400; ++id) cal.setValue(id, id * 7);
    for (int32_t id = 3000; id < 3040; ++id) cal.setTable(id, std::vector<int32_t>(16, id));
    cal.setTable(cs::model::kMarkerTableId, {197, 197, 197, 197});
    for (int f = 0; f < kFolders; ++f) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "93%04d", 400 + f);
        fs::create_directories(root / "klcalibs" / folder);
        for (int i = 0; i < kPerFolder; ++i) {
            // Names in an order unlike the directory's, so the sort has work to do.
            cal.setName("Vehicle " + std::to_string((i * 7919 + f * 104729) % 100000));
            const fs::path file =
                root / "klcalibs" / folder / ("cal_" + std::to_string(i) + ".klc");
            if (cal.write(file.string()) != 0)
                throw std::runtime_error("cannot write " + file.string());
            files.push_back(file.string());
        }
    }
    return files;
}

double readHeadersAlone(const std::vector<std::string>& files) {
    const auto start = Clock::now();
    std::string name, software;
    size_t read = 0;
    for (const std::string& f : files)
        read += cs::model::readCalibrationHeader(f, name, software) == 0;
    if (read != files.size()) throw std::runtime_error("header read failed");
    return seconds(start);
}

double scanLibrary(cs::app::library::CalibrationLibrary& lib, size_t expected) {
    const auto start = Clock::now();
    lib.refresh();
    const double s = seconds(start);
    if (lib.rows().size() != expected) throw std::runtime_error("scan listed too few rows");
    return s;
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / "calstation-bench-library";
    fs::remove_all(root);
    const auto files = writeLibrary(root);
    cs::ScriptedDialogs dialogs;
    cs::app::library::LibraryContext context;
    context.programDir = root.string();
    context.dialogs = &dialogs;
    cs::app::library::CalibrationLibrary lib(context);

    readHeadersAlone(files);  // warm-up: both sides read from the page cache
    scanLibrary(lib, files.size());
    std::vector<double> ratios, scans, headers;
    for (int round = 0; round < kRounds; ++round) {
        double h = 1e9, s = 1e9;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            h = std::min(h, readHeadersAlone(files));
            s = std::min(s, scanLibrary(lib, files.size()));
        }
        headers.push_back(h);
        scans.push_back(s);
        ratios.push_back(s / h);
    }
    std::sort(ratios.begin(), ratios.end());
    const nlohmann::json out = {
        {"calibrations", files.size()},         {"folders", kFolders},
        {"scan_seconds_median", median(scans)}, {"headers_seconds_median", median(headers)},
        {"ratio_median", median(ratios)},       {"ratio_min", ratios.front()},
        {"ratio_max", ratios.back()},           {"goal", 1.5}};
    std::printf(
        "library scan: %zu calibrations in %d folders, %.1f ms listed and sorted vs %.1f ms "
        "headers alone; ratio median %.3f (min %.3f, max %.3f), goal <= 1.5\n",
        files.size(), kFolders, median(scans) * 1e3, median(headers) * 1e3, median(ratios),
        ratios.front(), ratios.back());
    std::printf("%s\n", out.dump().c_str());
    if (!std::getenv("KEEP")) fs::remove_all(root);
    return median(ratios) <= 1.5 ? 0 : 1;
}
