// End-to-end figures against ecusim with byte timing on a pseudo-terminal:
//   identify: median time of an identification exchange / its wire time, at 10400 and 57600
//   upload:   demo calibration upload throughput / the wire limit at 57600
// Wire time of an exchange: (request bytes + response bytes) x 10 / baud; the echo travels
// on the line together with the request.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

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
constexpr double kIdentRequestBytes = 6;    // 82 79 F1 21 9A cs
constexpr double kIdentResponseBytes = 36;  // 61 9A + 30 data bytes, header, checksum
constexpr double kBlockRequestBytes = 26;   // 3D 00 A2 A1 A0 10 + 16 data, header, checksum
constexpr double kBlockResponseBytes = 5;   // 7D, header, checksum

double wireSeconds(double bytes, double baud) {
    return bytes * 10.0 / baud;
}

nlohmann::json identifyRatio(uint32_t baud) {
    testsupport::SimProcess sim({"--byte-timing", "--diagnostic", "--baud", std::to_string(baud)});
    cs::link::Connection conn(cs::serial::openPosixPort);
    if (!conn.openPort(sim.device())) return {{"error", "cannot open " + sim.device()}};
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
    return {{"baud", baud},
            {"median_ms", median * 1e3},
            {"wire_ms", wire * 1e3},
            {"ratio", median / wire},
            {"good", times.size()}};
}

std::string demoDir() {
    std::string dir = (fs::temp_directory_path() / "calstation-bench-demo").string();
    std::string error;
    ecusim::demo::writeDemoInstallation(dir, &error);
    return dir;
}

// A communication thread connected to ecusim on a pseudo-terminal.
struct ConnectedThread {
    cs::LoopUiBridge bridge;
    cs::ScriptedDialogs dialogs;
    cs::Language language;
    cs::comm::SoftwareSlot software;
    std::unique_ptr<cs::comm::TComThread> thread;

    ConnectedThread(const std::string& dir, const std::string& device) {
        cs::comm::ComEnvironment env;
        env.bridge = &bridge;
        env.dialogs = &dialogs;
        env.language = &language;
        env.software = &software;
        env.programDir = dir;
        env.searchPorts = {device};
        env.opener = [](const std::string& name) { return cs::serial::openPosixPort(name); };
        thread = std::make_unique<cs::comm::TComThread>(env, true);
        thread->start();
        thread->setSearchSuspended(false);
        bridge.waitUntil([&] { return thread->connected() && thread->keepAlives > 0; },
                         std::chrono::seconds(20));
    }
};

nlohmann::json uploadRatio() {
    std::string dir = demoDir();
    testsupport::SimProcess sim({"--byte-timing", "--program-dir", dir});
    ConnectedThread ct(dir, sim.device());
    auto& thread = *ct.thread;
    auto& software = ct.software;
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
    std::printf(
        "upload @57600: %d, %.0f bytes in %.3f s = %.0f B/s, wire limit %.3f s, ratio %.3f\n",
        result, bytes, took, bytes / took, wire, wire / took);
    return {{"result", result},     {"bytes", bytes},
            {"seconds", took},      {"bytes_per_second", bytes / took},
            {"wire_seconds", wire}, {"ratio_to_wire_limit", wire / took}};
}

}  // namespace

nlohmann::json datalogRatio() {
    std::string dir = demoDir();
    testsupport::SimProcess sim({"--byte-timing", "--program-dir", dir});
    ConnectedThread ct(dir, sim.device());
    auto& thread = *ct.thread;
    if (!thread.connected()) return {{"error", "no connection"}};
    int liveBytes = 0;
    for (auto size : thread.connection().liveSizes()) liveBytes += size;
    const double responseBytes = 2 + liveBytes + 4;  // 61 E0, the values, header, checksum
    const double requestBytes = 6;                   // 21 E0, header, checksum
    const double baud = 57600;
    // Wait on the bridge, not in a sleep: the thread's status messages are synchronised calls.
    auto idle = [&](std::chrono::milliseconds time) {
        ct.bridge.waitUntil([] { return false; }, time);
    };
    thread.setDatalogMode(true);
    idle(std::chrono::milliseconds(300));
    const long polls0 = thread.datalogPolls;
    const long searches0 = thread.searchPasses;
    const auto t0 = Clock::now();
    idle(std::chrono::seconds(5));
    const long polls = thread.datalogPolls - polls0;
    const long reconnects = thread.searchPasses - searches0;
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    thread.setDatalogMode(false);
    const double perPoll = wireSeconds(requestBytes + responseBytes, baud) + 0.001;
    const double rate = polls / took;
    std::printf(
        "datalog @57600: %.1f polls/s, limit %.1f polls/s (wire %.3f ms + 1 ms), ratio %.3f, "
        "%ld reconnections\n",
        rate, 1.0 / perPoll, (perPoll - 0.001) * 1e3, rate * perPoll, reconnects);
    return {{"polls_per_second", rate},
            {"limit_polls_per_second", 1.0 / perPoll},
            {"ratio", rate * perPoll},
            {"live_bytes", liveBytes},
            {"reconnections", reconnects}};
}

// A 256 KiB S-record image of 32-byte S3 lines.
std::string writeFlashImage(size_t bytes, uint32_t start) {
    std::string path = (fs::temp_directory_path() / "calstation-bench-flash.ULP").string();
    FILE* f = std::fopen(path.c_str(), "w");
    for (size_t at = 0; at < bytes; at += 32) {
        uint32_t address = start + static_cast<uint32_t>(at);
        unsigned sum = 37 + (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) +
                       (address & 0xFF);
        std::fprintf(f, "S325%08X", address);
        for (int i = 0; i < 32; ++i) {
            unsigned b = static_cast<unsigned>((at + static_cast<size_t>(i)) * 7 + 3) & 0xFF;
            sum += b;
            std::fprintf(f, "%02X", b);
        }
        std::fprintf(f, "%02X\n", ~sum & 0xFF);
    }
    std::fclose(f);
    return path;
}

nlohmann::json flashRatio() {
    using FlashFn = int (*)(const char*, const char*, unsigned char, const char*, const char*,
                            void (*)(void*, const char*, int), void (*)(void*, int, int), void*);
    const std::string lib = testsupport::binDir() + "/libromwriter.so";
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto flash =
        handle ? reinterpret_cast<FlashFn>(dlsym(handle, "romwriter_flash_headless")) : nullptr;
    if (!flash) return {{"error", "no loader library"}};
    constexpr size_t kImageBytes = 256 * 1024;
    const std::string image = writeFlashImage(kImageBytes, 0x20000);
    testsupport::SimProcess sim({"--byte-timing", "--empty"});
    const auto t0 = Clock::now();
    int result = flash(image.c_str(), sim.device().c_str(), 0x79, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    // Chunks of 42 bytes: 50 data bytes (service, sub-function, address, count, the bytes, CRC)
    // plus header and checksum; the answer is 74 and a status plus header and checksum.
    const double chunks = std::ceil(kImageBytes / 42.0);
    const double wire = chunks * wireSeconds((50 + 4) + (2 + 4), 57600);
    std::printf(
        "flash @57600: result %d, %zu bytes in %.2f s = %.0f B/s, wire limit %.2f s, ratio %.3f\n",
        result, kImageBytes, took, kImageBytes / took, wire, wire / took);
    dlclose(handle);
    return {{"result", result},     {"bytes", kImageBytes},
            {"seconds", took},      {"bytes_per_second", kImageBytes / took},
            {"wire_seconds", wire}, {"ratio_to_wire_limit", wire / took}};
}

int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    nlohmann::json out;
    if (only.empty() || only == "identify") {
        out["identify_10400"] = identifyRatio(10400);
        out["identify_57600"] = identifyRatio(57600);
    }
    if (only.empty() || only == "upload") out["upload"] = uploadRatio();
    if (only.empty() || only == "datalog") out["datalog"] = datalogRatio();
    if (only.empty() || only == "flash") out["flash"] = flashRatio();
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
