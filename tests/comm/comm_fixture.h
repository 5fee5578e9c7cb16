/*
 * Builds a communication thread whose ports are in-process virtual ECUs, for the comm tests to
 * share. The opener from environment() gives a SimPort for each port name in ecus, a port on a
 * silent ECU for names in openableWithoutEcu, and no port for any other name. The status model,
 * dialogs, software slot and loader the thread is given are all fixture members. startThread
 * installs a status hook that records every panel 0 text and message number, then builds, starts
 * and unsuspends the thread, so a test sets up its ECUs and faults before calling it. waitFor
 * polls through the loop bridge, and TearDown ends the thread before the members it points to.
 */
#pragma once
// A communication thread on in-process virtual ECUs: one per port name, with a demo
// installation as program folder, a scripted dialog and a status bar model.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "comm/com_thread.h"
#include "comm/sinks.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "ecusim/app_services.h"
#include "ecusim/demo/demo.h"
#include "ecusim/sim_port.h"
#include "lang/language.h"
#include "support/temp_dir.h"

namespace commtest {

namespace fs = std::filesystem;

// A folder that lives as long as the test program.
inline std::string tempDir(const std::string& name) {
    // The static vector keeps every TempDir alive until the program exits, so the returned path
    // stays valid; each call adds a new folder.
    static std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
    return dirs.emplace_back(std::make_unique<testsupport::TempDir>("calstation-" + name))->str();
}

// Demo installation, written once per test program, with a description for 74.04.03 too.
inline const std::string& demoDir() {
    // Built on the first call only, so every test in the program shares one installation, and a
    // file a test adds there stays for later tests unless that test removes it.
    static std::string dir = [] {
        std::string d = tempDir("comm-demo");
        std::string error;
        if (!ecusim::demo::writeDemoInstallation(d, &error)) ADD_FAILURE() << error;
        // The 930413 description is copied under 740403 so that an ECU reporting 74.04.03 finds a
        // description of its own.
        fs::create_directories(fs::path(d) / "software" / "740403");
        fs::copy_file(fs::path(d) / "software" / "930413" / "930413.kld",
                      fs::path(d) / "software" / "740403" / "740403.kld");
        return d;
    }();
    return dir;
}

inline std::shared_ptr<ecusim::Ecu> makeEcu(const std::string& software, uint8_t type = 0,
                                            ecusim::Faults faults = {}) {
    ecusim::EcuConfig config;
    config.software = {0, 0, 0};
    // Each two-character group at offsets 0, 3 and 6 is read as hex: "93.04.13" gives 0x93, 0x04,
    // 0x13.
    for (int i = 0; i < 3; ++i)
        config.software[static_cast<size_t>(i)] = static_cast<uint8_t>(
            std::stoul(software.substr(static_cast<size_t>(i) * 3, 2), nullptr, 16));
    // A nonzero type replaces only the first byte; a type of 0 keeps the parsed one.
    if (type) config.software[0] = type;
    config.faults = faults;
    auto ecu = std::make_shared<ecusim::Ecu>(config);
    ecu->addHandler(std::make_unique<ecusim::AppServices>());
    std::string version = software;
    // Memory is filled from the 93.04.13 demo image picked by the ECU's first software byte, with
    // each address masked to 24 bits.
    for (const auto& p : ecusim::demo::demoMemory("93.04.13", config.software[0]))
        for (size_t i = 0; i < p.bytes.size(); ++i)
            ecu->memory()[(p.address + i) & 0xFFFFFF] = p.bytes[i];
    return ecu;
}

// Records every loader request and reports it as called, and does nothing else.
struct LoaderSpy : cs::comm::LoaderRunner {
    std::vector<cs::comm::LoaderCallData> calls;
    cs::comm::LoaderOutcome call(const cs::comm::LoaderCallData& d) override {
        calls.push_back(d);
        return cs::comm::LoaderOutcome::Called;
    }
};

struct CommFixture : ::testing::Test {
    cs::LoopUiBridge bridge;
    cs::ScriptedDialogs dialogs;
    cs::Language language;
    cs::comm::StatusBarModel status{language};
    cs::comm::SoftwareSlot software;
    LoaderSpy loader;
    std::map<std::string, std::shared_ptr<ecusim::Ecu>> ecus;  // by port name
    std::set<std::string> openableWithoutEcu;                  // ports that open but are silent
    std::vector<std::string> messages;                         // panel 0 texts, in order
    std::vector<int> messageNumbers;
    std::unique_ptr<cs::comm::TComThread> thread;

    cs::comm::ComEnvironment environment() {
        cs::comm::ComEnvironment env;
        env.bridge = &bridge;
        env.dialogs = &dialogs;
        env.status = &status;
        env.language = &language;
        env.software = &software;
        env.programDir = demoDir();
        env.loader = &loader;
        env.timing = {[](std::chrono::microseconds) {}, [](std::chrono::microseconds) {}};
        env.opener = [this](const std::string& name) -> std::unique_ptr<cs::serial::SerialPort> {
            auto it = ecus.find(name);
            if (it != ecus.end()) return std::make_unique<ecusim::SimPort>(it->second);
            // A new silent ECU is made on each open of such a port.
            if (openableWithoutEcu.count(name)) {
                auto silent = std::make_shared<ecusim::Ecu>(ecusim::EcuConfig{});
                return std::make_unique<ecusim::SimPort>(silent);  // no handlers: no answers
            }
            return nullptr;
        };
        return env;
    }

    void startThread(bool startIdle = true) {
        // The hook is set before the thread exists, so the thread's first panel 0 message is
        // recorded as well.
        status.onChange = [this](int panel) {
            if (panel == 0) {
                messages.push_back(status.panel(0));
                messageNumbers.push_back(cs::number(status.messageNumber()));
            }
        };
        thread = std::make_unique<cs::comm::TComThread>(environment(), startIdle);
        thread->start();
        thread->setSearchSuspended(false);
    }

    // The default limit is 8 seconds; the result is false if the predicate never held within it.
    bool waitFor(const std::function<bool()>& pred, int ms = 8000) {
        return bridge.waitUntil(pred, std::chrono::milliseconds(ms));
    }

    bool sawMessage(int number) const {
        return std::find(messageNumbers.begin(), messageNumbers.end(), number) !=
               messageNumbers.end();
    }

    void TearDown() override { thread.reset(); }
};

}  // namespace commtest
