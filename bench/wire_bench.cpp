// End-to-end figures against ecusim with byte timing on a pseudo-terminal:
//   identify: median time of an identification exchange / its wire time, at 10400 and 57600
//   upload:   demo calibration upload throughput / the wire limit at 57600
// Wire time of an exchange: (request bytes + response bytes) x 10 / baud; the echo travels
// on the line together with the request.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "comm/com_thread.h"
#include "comm/upload.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "ecusim/demo/demo.h"
#include "lang/language.h"
#include "link/connection.h"
#include "model/memory_image.h"
#include "support/sim_process.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kIdentRuns = 101;
constexpr double kIdentRequestBytes = 6;   // 82 79 F1 21 9A cs
constexpr double kIdentResponseBytes = 36; // 61 9A + 30 data bytes, header, checksum
constexpr double kBlockRequestBytes = 26;  // 3D 00 A2 A1 A0 10 + 16 data, header, checksum
constexpr double kBlockResponseBytes = 5;  // 7D, header, checksum

double wireSeconds(double bytes, double baud) { return bytes * 10.0 / baud; }

nlohmann::json identifyRatio(uint32_t baud) {
    testsupport::SimProcess sim({"--byte-timing", "--diagnostic", "--baud", std::to_string(baud)});
    cs::link::Connection conn(cs::link::openPosixPort);
    conn.openPort(sim.device());
    conn.setLineSpeed(baud);
    conn.setTimeoutProfile(2);
    std::vector<double> times;
    for (int i = 0; i < kIdentRuns; ++i) {
        auto t0 = Clock::now();
        if (!conn.readIdentification()) continue;
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    double median = times.empty() ? 0 : times[times.size() / 2];
    double wire = wireSeconds(kIdentRequestBytes + kIdentResponseBytes, baud);
    std::printf("identify @%u: median %.3f ms, wire %.3f ms, ratio %.3f (%zu of %d good)\n", baud,
                median * 1e3, wire * 1e3, median / wire, times.size(), kIdentRuns);
    return {{"baud", baud}, {"median_ms", median * 1e3}, {"wire_ms", wire * 1e3},
            {"ratio", median / wire}, {"good", times.size()}};
}

nlohmann::json uploadRatio() {
    std::string dir = (fs::temp_directory_path() / "calstation-bench-demo").string();
    std::string error;
    ecusim::demo::writeDemoInstallation(dir, &error);
    testsupport::SimProcess sim({"--byte-timing", "--program-dir", dir});
    cs::LoopUiBridge bridge;
    cs::ScriptedDialogs dialogs;
    cs::Language language;
    cs::comm::SoftwareSlot software;
    cs::comm::ComEnvironment env;
    env.bridge = &bridge;
    env.dialogs = &dialogs;
    env.language = &language;
    env.software = &software;
    env.programDir = dir;
    env.searchPorts = {sim.device()};
    env.opener = [](const std::string& name) { return cs::link::openPosixPort(name); };
    cs::comm::TComThread thread(env, true);
    thread.start();
    thread.setSearchSuspended(false);
    bridge.waitUntil([&] { return thread.connected() && thread.keepAlives > 0; },
                     std::chrono::seconds(20));
    auto cal = ecusim::demo::demoBasicCalibration("93.04.13");
    if (!thread.connected() || !software.current || !cal) {
        std::printf("upload: no connection\n");
        return {{"error", "no connection"}};
    }
    auto image = cs::model::makeUploadImage(*cal, *software.current);
    const double bytes = static_cast<double>(image->bytes.size());
    const double blocks = std::ceil(bytes / 16.0);
    auto t0 = Clock::now();
    int result = cs::comm::uploadCalibration(thread, cal.get(), software.current.get(), nullptr);
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    double wire = blocks * wireSeconds(kBlockRequestBytes + kBlockResponseBytes, 57600);
    std::printf("upload @57600: %d, %.0f bytes in %.3f s = %.0f B/s, wire limit %.3f s, ratio %.3f\n",
                result, bytes, took, bytes / took, wire, wire / took);
    return {{"result", result}, {"bytes", bytes}, {"seconds", took}, {"bytes_per_second", bytes / took},
            {"wire_seconds", wire}, {"ratio_to_wire_limit", wire / took}};
}

}  // namespace

int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    nlohmann::json out;
    if (only.empty() || only == "identify") {
        out["identify_10400"] = identifyRatio(10400);
        out["identify_57600"] = identifyRatio(57600);
    }
    if (only.empty() || only == "upload") out["upload"] = uploadRatio();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
