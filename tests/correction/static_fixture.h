#pragma once
// A communication thread in static mode on the in-process virtual ECU with its engine: the
// demo installation as program folder, the engine in virtual time, and the procedure timed by
// the engine's clock so that a whole correction runs in well under a second of real time.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/com_thread.h"
#include "comm/sinks.h"
#include "comm/static_mode.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "correction/static_display.h"
#include "ecusim/demo/demo.h"
#include "ecusim/setup.h"
#include "ecusim/sim_port.h"
#include "lang/language.h"
#include "support/temp_dir.h"

namespace statictest {

namespace fs = std::filesystem;

inline const std::string& demoDir() {
    static testsupport::TempDir dir("calstation-static-demo");
    static const bool written = [] {
        std::string error;
        if (!ecusim::demo::writeDemoInstallation(dir.str(), &error)) ADD_FAILURE() << error;
        return true;
    }();
    (void)written;
    static const std::string path = dir.path.string();
    return path;
}

// What the static page was told, in order (applied on the test's thread, the UI thread).
struct RecordingPage : cs::correction::StaticDisplaySink {
    std::vector<cs::correction::StaticDisplayUpdate> updates;
    std::string caption;
    void apply(const cs::correction::StaticDisplayUpdate& u) override {
        updates.push_back(u);
        if (u.buttonCaption) caption = *u.buttonCaption;
    }
};

struct EngineRig {
    cs::LoopUiBridge bridge;
    cs::ScriptedDialogs dialogs;
    cs::Language language;
    cs::comm::StatusBarModel status{language};
    cs::comm::SoftwareSlot software;
    std::unique_ptr<ecusim::Simulator> sim;
    std::unique_ptr<cs::comm::TComThread> thread;
    std::unique_ptr<cs::comm::StaticMode> mode;
    RecordingPage page;

    explicit EngineRig(ecusim::SimSetup setup, cs::correction::StaticSettings settings = {}) {
        std::string error;
        sim = ecusim::buildSimulator(setup, &error);
        if (!sim) throw std::runtime_error(error);
        cs::comm::ComEnvironment env;
        env.bridge = &bridge;
        env.dialogs = &dialogs;
        env.status = &status;
        env.language = &language;
        env.software = &software;
        env.programDir = demoDir();
        env.searchPorts = {"COM1"};
        env.timing = {[](std::chrono::microseconds) {}, [](std::chrono::microseconds) {}};
        auto ecu = sim->ecu;
        env.opener = [ecu](const std::string& name) -> std::unique_ptr<cs::serial::SerialPort> {
            if (name != "COM1") return nullptr;
            return std::make_unique<ecusim::SimPort>(ecu);
        };
        thread = std::make_unique<cs::comm::TComThread>(std::move(env), true);
        cs::comm::StaticModeOptions options;
        options.display = &page;
        // Engine time is the procedure's clock; waits pass in engine time by themselves.
        options.clockMs = [this] {
            std::lock_guard lock(sim->ecu->mutex);
            return static_cast<int64_t>(sim->engine->engine().timeMs());
        };
        options.sleepMs = [](int) {};
        mode = std::make_unique<cs::comm::StaticMode>(*thread, settings, options);
        mode->install();
    }
    ~EngineRig() { thread.reset(); }

    bool waitFor(const std::function<bool()>& pred, int ms = 20000) {
        return bridge.waitUntil(pred, std::chrono::milliseconds(ms));
    }
    bool connect() {
        thread->start();
        thread->setSearchSuspended(false);
        return waitFor([&] { return thread->connected() && software.current; });
    }
    cs::correction::StaticStatus status_() const { return mode->controller().status(); }
    // Waits until the stage in use has finished or was stopped.
    bool waitForStageEnd(int ms = 30000) {
        return waitFor(
            [&] {
                auto s = mode->controller().status();
                return s.waiting && !s.running;
            },
            ms);
    }
    ecusim::KitSettings kit() {
        std::lock_guard lock(sim->ecu->mutex);
        return sim->engine->kitIn(sim->ecu->memory());
    }
    bool highLoad() {
        std::lock_guard lock(sim->ecu->mutex);
        return sim->engine->engine().highLoad();
    }
};

inline ecusim::SimSetup staticEngine(double rightGain, double rightDeadTime) {
    ecusim::SimSetup setup;
    setup.scenario = "static";
    setup.virtualTimeMs = 20;
    setup.engine.rightGain = rightGain;
    setup.engine.rightDeadTime = rightDeadTime;
    return setup;
}

}  // namespace statictest
