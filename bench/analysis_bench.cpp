// Figures of the measurement side, each against a baseline measured in the same run:
//   dat:      loading a 100 MB datalog, as a ratio to reading the same file into memory
//             (median, minimum and maximum of five rounds)
//   analysis: the wall-film analysis of a one-hour datalog at 50 samples per second, total
//             time and nanoseconds per model point evaluation
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "analysis/synthetic.h"
#include "analysis/transient_analysis.h"
#include "measurement/datalog_file.h"
#include "measurement/meetdata.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace cs::analysis;
using namespace cs::measurement;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

nlohmann::json datFigures() {
    const std::string path = (fs::temp_directory_path() / "calstation-bench-100mb.dat").string();
    constexpr size_t kSamples = 100 * 1000 * 1000 / 44;
    {
        t_meetdata big;
        t_sample s{};
        for (size_t i = 0; i < kSamples; ++i) {
            s.time = static_cast<float>(i) * 10.0f;
            s.engineSpeed = 2000.0f + static_cast<float>(i % 1000);
            s.map = 300.0f + static_cast<float>(i % 600);
            big.appendPlain(s);
        }
        if (saveDatalog(big, path) != 0) throw std::runtime_error("cannot write " + path);
    }
    const auto size = fs::file_size(path);
    // Five rounds, each timing the plain read and the load of the same file one after the
    // other, so a slow moment of the machine weighs on both.
    constexpr int kRounds = 5;
    std::vector<double> reads, loads, ratios;
    size_t samples = 0;
    int code = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        {
            std::ifstream in(path, std::ios::binary);
            std::vector<char> raw(size);
            in.read(raw.data(), static_cast<std::streamsize>(size));
        }
        reads.push_back(seconds(t0));
        t0 = Clock::now();
        {
            t_meetdata loaded;
            code = loadDatalog(path, loaded);
            samples = loaded.count();
            loads.push_back(seconds(t0));
        }
        ratios.push_back(loads.back() / reads.back());
    }
    const double ratio = median(ratios);
    std::printf(
        "dat: %ju bytes, %zu samples, code %d: load %.3f s, plain read %.3f s (medians of %d), "
        "ratio median %.2f, min %.2f, max %.2f\n",
        static_cast<uintmax_t>(size), samples, code, median(loads), median(reads), kRounds, ratio,
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    fs::remove(path);
    return {{"bytes", size},
            {"code", code},
            {"rounds", kRounds},
            {"load_seconds", median(loads)},
            {"read_seconds", median(reads)},
            {"ratio", ratio},
            {"ratio_min", *std::min_element(ratios.begin(), ratios.end())},
            {"ratio_max", *std::max_element(ratios.begin(), ratios.end())}};
}

nlohmann::json analysisFigures() {
    SyntheticConfig config;
    config.engineSpeed = 3000.0f;  // one sample per revolution: 50 samples per second
    const double cycleMs = 2 * config.holdMs + config.rampUpMs + config.rampDownMs;
    config.cycles = static_cast<int>(3600.0 * 1000.0 / cycleMs);
    config.warmupCycles = config.cycles / 4;
    auto samples = generateSyntheticSamples(config);
    t_meetdata data = recordSamples(samples);
    AnalysisEnvironment env;
    env.resultPath = (fs::temp_directory_path() / "calstation-bench-result.txt").string();
    const auto t0 = Clock::now();
    AnalysisResult r = runTransientAnalysis(data, env);
    const double took = seconds(t0);
    const double nsPerPoint =
        r.modelPointEvaluations ? took * 1e9 / static_cast<double>(r.modelPointEvaluations) : 0;
    std::printf(
        "analysis: %zu samples (%zu nodes), %d segments, %d fitted, %.2f s, %llu model "
        "points, %.2f ns per point (upper bound: includes everything else)\n",
        samples.size(), data.count(), r.segments, r.fitted, took,
        static_cast<unsigned long long>(r.modelPointEvaluations), nsPerPoint);
    return {{"samples", samples.size()}, {"nodes", data.count()},
            {"segments", r.segments},    {"fitted", r.fitted},
            {"seconds", took},           {"model_point_evaluations", r.modelPointEvaluations},
            {"ns_per_point", nsPerPoint}};
}

}  // namespace

int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    nlohmann::json out;
    if (only.empty() || only == "dat") out["dat"] = datFigures();
    if (only.empty() || only == "analysis") out["analysis"] = analysisFigures();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
