// The whole strict road through the real window against ecusim with virtual engine time:
// welcome, settings, datalog, analysis, static and the result step back to the welcome page.
// Wall time of the road (from the window's start to the end of the result step) against what
// the road cannot go below: the wire time of every byte on the line plus the engine time the
// datalog covers. The settings, analysis and library pages' own work is stood in for through
// the flow's hooks, as in the road's GUI test; the line, the thread, the flow and the result
// step (import, upload, save in the ECU) are the real ones. ecusim paces every byte at the
// line speed, so the wall time holds the line as a cable would.
//
// Wire time: the bytes ecusim traced out (the echo of every request, which is the request on
// the line, and the answers), 10 bit times each at 57600 baud. The few
// identification bytes at 10400 are counted at the fast speed too, so the wire time is a
// little short and the ratio errs high. Engine time: datalog records x engine time per read.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "bench_runs.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "support/gui_fixture.h"
#include "support/road_stand_ins.h"

using namespace cs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
constexpr int kEngineMsPerRead = 20;  // ecusim --virtual-time-ms
constexpr double kBaud = 57600;
constexpr double kBitsPerByte = 10;  // start, eight data bits, stop
constexpr size_t kDatalogRecords = 30;

// Bytes of the "out" lines of ecusim's trace: the K-line gives the tester its own bytes back,
// so these are every byte on the line once (lost blocks never reached it).
long tracedBytes(const std::string& path) {
    std::ifstream in(path);
    long bytes = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string time, direction, hex;
        if (!(words >> time >> direction) || direction != "out") continue;
        while (words >> hex) ++bytes;
    }
    return bytes;
}

// ecusim with its trace on standard error going into a file.
std::unique_ptr<testsupport::SimProcess> startTracedSim(const std::string& programDir,
                                                        const std::string& traceFile) {
    const int saved = ::dup(2);
    const int trace = ::open(traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(trace, 2);
    auto sim = std::make_unique<testsupport::SimProcess>(std::vector<std::string>{
        "--pty", "--program-dir", programDir, "--scenario", "transients", "--virtual-time-ms",
        std::to_string(kEngineMsPerRead), "--byte-timing", "--trace"});
    ::dup2(saved, 2);
    ::close(saved);
    ::close(trace);
    return sim;
}

class RoadRun {
  public:
    RoadRun() {
        if (testsupport::runTool("ecusim", {"--write-demo", dir_.str()}).status != 0) return;
        sim_ = startTracedSim(dir_.str(), dir_.file("trace.txt"));
        IniFile ini;
        ini.load(dir_.file("calstation.ini"));
        ini.setString("Ports", "COM1", sim_->device());
        ready_ = ini.save(dir_.file("calstation.ini"));
    }

    bench::RunOutcome run() {
        bench::RunOutcome out;
        if (!ready_) return out;
        const auto start = Clock::now();
        form_ = testsupport::openMainForm(
            dir_.str(), dialogs_, bridge_,
            {.beforeShow = [this](app::TMainForm& f) { pages_.install(f, dir_.str()); }});
        const bool done = drive();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const size_t records = form_->comThread()->measurement.count();
        form_->close();
        form_.reset();
        sim_->stop();
        const long bytes = tracedBytes(dir_.file("trace.txt"));
        const double wire = static_cast<double>(bytes) * kBitsPerByte / kBaud;
        const double engine = static_cast<double>(records) * kEngineMsPerRead / 1000.0;
        out.ok = done;
        out.ratio = wall / (wire + engine);
        out.detail = {{"ok", done},        {"wall_s", wall},     {"line_bytes", bytes},
                      {"wire_s", wire},    {"records", records}, {"engine_s", engine},
                      {"ratio", out.ratio}};
        return out;
    }

  private:
    bool drive() {
        auto* thread = form_->comThread();
        if (!waitFor([&] { return thread->connected() && form_->software(); })) return false;
        click("BTCreateNew");
        form_->findChild<QLineEdit*>("ECalibId")->setText("ROAD1");
        click("BNext");
        click("BContinue");
        if (!thread->datalogMode()) return false;
        if (!waitFor([&] { return thread->measurement.count() >= kDatalogRecords; })) return false;
        click("BDataCon");
        click("BAnaCon");
        if (!thread->staticMode()) return false;
        click("BStatCon");
        return pages_.outcomes.size() == 1 &&
               pages_.outcomes[0] == app::flow::ResultStepOutcome::Loaded;
    }

    void click(const char* name) {
        if (auto* b = form_->findChild<QPushButton*>(name)) b->click();
    }
    bool waitFor(const std::function<bool()>& done) {
        return bridge_.waitUntil(done, std::chrono::seconds(30));
    }

    testsupport::TempDir dir_{"calstation-road-bench"};
    std::unique_ptr<testsupport::SimProcess> sim_;
    bool ready_ = false;
    app::QtUiBridge bridge_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<app::TMainForm> form_;
    testsupport::RoadStandIns pages_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto summary = bench::repeat("strict road", kRuns, [] { return RoadRun().run(); });
    std::printf("%s\n", summary.dump().c_str());
    return summary.contains("ratio_median") ? 0 : 1;
}
