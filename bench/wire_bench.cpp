// End-to-end figures against ecusim with byte timing on a pseudo-terminal:
//   identify: median time of an identification exchange / its wire time, at 10400 and 57600
//   upload:   demo calibration upload throughput / the wire limit at 57600
//   flash:    a 256 KiB image programmed five times; the wire limit / the time of each run
//             that succeeded (median, minimum, maximum), failed runs counted, never rated
// Wire time of an exchange: (request bytes + response bytes) x 10 / baud; the echo travels
// on the line together with the request. Every figure is run five times (bench_runs.h) and
// printed beside the machine's own pseudo-terminal round trip (pty_echo.h).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench_runs.h"
#include "comm/com_thread.h"
#include "comm/upload.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "ecusim/demo/demo.h"
#include "lang/language.h"
#include "link/connection.h"
#include "model/memory_image.h"
#include "pty_echo.h"
#include "support/sim_process.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kIdentRuns = 101;
constexpr int kRunsPerFigure = 5;
constexpr int kEchoRoundTrips = 5000;
constexpr double kIdentRequestBytes = 6;    // 82 79 F1 21 9A cs
constexpr double kIdentResponseBytes = 36;  // 61 9A + 30 data bytes, header, checksum
constexpr double kBlockRequestBytes = 26;   // 3D 00 A2 A1 A0 10 + 16 data, header, checksum
constexpr double kBlockResponseBytes = 5;   // 7D, header, checksum

double wireSeconds(double bytes, double baud) {
    return bytes * 10.0 / baud;
}

// One run: the median of 101 identification exchanges. A run with a failed exchange has no
// figure: the failure would be hidden by the median otherwise.
bench::RunOutcome identifyRatio(uint32_t baud) {
    testsupport::SimProcess sim({"--byte-timing", "--diagnostic", "--baud", std::to_string(baud)});
    cs::link::Connection conn(cs::serial::openPosixPort);
    if (!conn.openPort(sim.device()))
        return {false, 0, 0, {{"error", "cannot open " + sim.device()}}};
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
    bench::RunOutcome run;
    run.ok = times.size() == static_cast<size_t>(kIdentRuns);
    run.ratio = median / wire;
    run.detail = {{"baud", baud},
                  {"median_ms", median * 1e3},
                  {"wire_ms", wire * 1e3},
                  {"good", times.size()}};
    return run;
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

bench::RunOutcome uploadRatio() {
    std::string dir = demoDir();
    testsupport::SimProcess sim({"--byte-timing", "--program-dir", dir});
    ConnectedThread ct(dir, sim.device());
    auto& thread = *ct.thread;
    auto& software = ct.software;
    auto cal = ecusim::demo::demoBasicCalibration("93.04.13");
    if (!thread.connected() || !software.current || !cal) {
        std::printf("upload: no connection\n");
        return {false, 0, 0, {{"error", "no connection"}}};
    }
    auto image = cs::model::makeUploadImage(*cal, *software.current);
    const double bytes = static_cast<double>(image->bytes.size());
    const double blocks = std::ceil(bytes / 16.0);
    const long searches0 = thread.searchPasses;
    auto t0 = Clock::now();
    int result = cs::comm::uploadCalibration(thread, cal.get(), software.current.get(), nullptr);
    double took = std::chrono::duration<double>(Clock::now() - t0).count();
    double wire = blocks * wireSeconds(kBlockRequestBytes + kBlockResponseBytes, 57600);
    std::printf(
        "upload @57600: %d, %.0f bytes in %.3f s = %.0f B/s, wire limit %.3f s, ratio %.3f\n",
        result, bytes, took, bytes / took, wire, wire / took);
    bench::RunOutcome run;
    run.ok = result == 0;
    run.ratio = wire / took;
    run.reconnections = thread.searchPasses - searches0;
    run.detail = {{"result", result},
                  {"bytes", bytes},
                  {"seconds", took},
                  {"bytes_per_second", bytes / took},
                  {"wire_seconds", wire}};
    return run;
}

bench::RunOutcome datalogRatio() {
    std::string dir = demoDir();
    testsupport::SimProcess sim({"--byte-timing", "--program-dir", dir});
    ConnectedThread ct(dir, sim.device());
    auto& thread = *ct.thread;
    if (!thread.connected()) return {false, 0, 0, {{"error", "no connection"}}};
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
    const bool stayedConnected = thread.connected();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    thread.setDatalogMode(false);
    const double perPoll = wireSeconds(requestBytes + responseBytes, baud) + 0.001;
    const double rate = polls / took;
    std::printf(
        "datalog @57600: %.1f polls/s, limit %.1f polls/s (wire %.3f ms + 1 ms), ratio %.3f, "
        "%ld reconnections\n",
        rate, 1.0 / perPoll, (perPoll - 0.001) * 1e3, rate * perPoll, reconnects);
    bench::RunOutcome run;
    run.ok = stayedConnected && polls > 0;
    run.ratio = rate * perPoll;
    run.reconnections = reconnects;
    run.detail = {{"polls_per_second", rate},
                  {"limit_polls_per_second", 1.0 / perPoll},
                  {"live_bytes", liveBytes}};
    return run;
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

// The wire limit of a flash of the bench image against `ecusim --byte-timing --empty`: what
// the line and the protocol demand, nothing of either side's processing.
//   - every chunk: 54 request bytes (50 data bytes, header, checksum; the echo travels with
//     them) and 6 answer bytes (74, status, header, checksum) at 57600 baud;
//   - the other exchanges of the sequence, request and answer bytes at their line speed;
//   - the waits the protocol demands: 200 ms before the wake-up break, the break pattern
//     (25 ms on, 25 ms off), 1 ms between seed and key, and the erase and self-check status
//     polls every 250 ms while the ECU reports busy (ecusim: three busy answers, then done).
struct SetUpExchange {
    double requestBytes;
    double answerBytes;
    double baud;
    int times;
};
constexpr SetUpExchange kSetUpExchanges[] = {
    {5, 7, 10400, 1},   // 81 start communication
    {6, 6, 10400, 1},   // 21 80 empty ECU
    {6, 10, 10400, 1},  // 27 81 seed
    {10, 6, 10400, 1},  // 27 82 key
    {9, 6, 10400, 1},   // 31 81 82 F0 5A erase
    {7, 7, 10400, 4},   // 31 81 01 erase status
    {6, 5, 10400, 1},   // 10 96 programming session
    {7, 7, 57600, 1},   // 31 82 00 self check
    {7, 7, 57600, 4},   // 31 82 01 self-check status
    {60, 6, 57600, 1},  // 34 83 historic-zone record
    {5, 5, 57600, 1},   // 82 stop communication
};
constexpr double kProtocolWaitSeconds = 0.200 + 0.050 + 0.001 + 2 * 4 * 0.250;
double flashWireLimit(size_t imageBytes) {
    const double chunks = std::ceil(static_cast<double>(imageBytes) / 42.0);
    double seconds = chunks * wireSeconds((50 + 4) + (2 + 4), 57600) + kProtocolWaitSeconds;
    for (const auto& e : kSetUpExchanges)
        seconds += e.times * wireSeconds(e.requestBytes + e.answerBytes, e.baud);
    return seconds;
}

// Times of the memo lines that open and close the writing of the chunks.
struct FlashTimes {
    Clock::time_point loading{};
    Clock::time_point writingDone{};
};

void onFlashMemo(void* user, const char* line, int) {
    auto* t = static_cast<FlashTimes*>(user);
    const std::string text(line);
    if (text == "Loading") t->loading = Clock::now();
    if (t->writingDone == Clock::time_point{} && t->loading != Clock::time_point{} &&
        text != "Loading")
        t->writingDone = Clock::now();
}

// One flash of the bench image into an empty ECU; the writing phase alone is given beside the
// whole, as a ratio to the chunks' wire time.
bench::RunOutcome flashRatio() {
    using FlashFn = int (*)(const char*, const char*, unsigned char, const char*, const char*,
                            void (*)(void*, const char*, int), void (*)(void*, int, int), void*);
    const std::string lib = testsupport::binDir() + "/libromwriter.so";
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto flash =
        handle ? reinterpret_cast<FlashFn>(dlsym(handle, "romwriter_flash_headless")) : nullptr;
    if (!flash) return {false, 0, 0, {{"error", "no loader library"}}};
    constexpr size_t kImageBytes = 256 * 1024;
    const std::string image = writeFlashImage(kImageBytes, 0x20000);
    const double limit = flashWireLimit(kImageBytes);
    const double chunkWire = std::ceil(kImageBytes / 42.0) * wireSeconds(60, 57600);
    testsupport::SimProcess sim({"--byte-timing", "--empty"});
    FlashTimes times;
    const auto t0 = Clock::now();
    const int result = flash(image.c_str(), sim.device().c_str(), 0x79, nullptr, nullptr,
                             onFlashMemo, nullptr, &times);
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    const double writing = std::chrono::duration<double>(times.writingDone - times.loading).count();
    dlclose(handle);
    std::printf(
        "flash @57600: result %d, %zu bytes in %.2f s (writing %.2f s), wire limit %.2f s "
        "(chunks %.2f s + set-up and protocol waits), ratio %.3f, writing alone %.3f\n",
        result, kImageBytes, took, writing, limit, chunkWire, limit / took, chunkWire / writing);
    bench::RunOutcome run;
    run.ok = result == 0;  // a failed run has no ratio
    run.ratio = limit / took;
    run.detail = {{"result", result},
                  {"bytes", kImageBytes},
                  {"seconds", took},
                  {"wire_limit_seconds", limit},
                  {"chunk_wire_seconds", chunkWire},
                  {"writing_ratio_to_chunk_wire", chunkWire / writing}};
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    auto wanted = [&](const char* name) { return only.empty() || only == name; };
    nlohmann::json out;
    out["pty_echo"] = bench::ptyEchoFigure(kEchoRoundTrips);
    if (wanted("identify")) {
        out["identify_10400"] =
            bench::repeat("identify @10400", kRunsPerFigure, [] { return identifyRatio(10400); });
        out["identify_57600"] =
            bench::repeat("identify @57600", kRunsPerFigure, [] { return identifyRatio(57600); });
    }
    if (wanted("upload")) out["upload"] = bench::repeat("upload", kRunsPerFigure, uploadRatio);
    if (wanted("datalog")) out["datalog"] = bench::repeat("datalog", kRunsPerFigure, datalogRatio);
    if (wanted("flash")) out["flash"] = bench::repeat("flash", kRunsPerFigure, flashRatio);
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
