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

#include "app/flow/window_flow_host.h"
#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "bench_runs.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "model/version.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using namespace cs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
constexpr int kEngineMsPerRead = 20;  // ecusim --virtual-time-ms
constexpr double kBaud = 57600;
constexpr double kBitsPerByte = 10;  // start, eight data bits, stop
constexpr size_t kDatalogRecords = 30;

const char* kAnalysisLines =
    "Delaytime_factor                \t0.500\tms/bar\n"
    "Ww_x_map                        \t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t"
    "0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t\t-\n"
    "Ww_tau_map                      \t100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t"
    "100\t100\t100\t100\t100\t100\t\tms\n";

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
        app::MainFormSetup setup;
        setup.programDir = dir_.str();
        setup.dialogs = &dialogs_;
        setup.bridge = &bridge_;
        setup.splash = false;
        form_ = std::make_unique<app::TMainForm>(setup);
        standInForPages();
        form_->show();
        form_->formCreate();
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
        return outcomes_.size() == 1 && outcomes_[0] == app::flow::ResultStepOutcome::Loaded;
    }

    void standInForPages() {
        auto& hooks = form_->flowHooks();
        hooks.leaveSettingsPage = [this](bool) {
            return created_.read(dir_.file("software/930413/basic.klc"), form_->software()) == 0;
        };
        hooks.currentCalibration = [this] { return &created_; };
        hooks.runAnalysis = [this] {
            std::ofstream(dir_.file("data/result.txt")) << kAnalysisLines;
            return true;
        };
        hooks.staticResults = [] {
            correction::StaticResultValues v;
            v.gain = 1.111f;
            v.deadTime = 0.2f;
            v.soRpmMin = 1400;
            v.soPressionCollecteurMax = 700;
            v.tempoMaxiPwrl = 2;
            v.tempoMiniPwrl = 1;
            v.soSwitchdelayToLpgDelay = 3;
            return v;
        };
        hooks.storeCreatedCalibration = [this] {
            std::filesystem::create_directories(dir_.file("klcalibs/930413"));
            (void)created_.write(dir_.file("klcalibs/930413/ROAD1.klc"));
        };
        hooks.selectLibraryFolder = [] {};
        hooks.resultStepDone = [this](app::flow::ResultStepOutcome o) { outcomes_.push_back(o); };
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
    model::t_version created_;
    std::vector<app::flow::ResultStepOutcome> outcomes_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const auto summary = bench::repeat("strict road", kRuns, [] { return RoadRun().run(); });
    std::printf("%s\n", summary.dump().c_str());
    return summary.contains("ratio_median") ? 0 : 1;
}
