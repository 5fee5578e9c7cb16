#pragma once
// What the window tests share: the one QApplication, pictures under build/renders, a demo
// installation with the virtual ECU as COM1, and the main window of such an installation with
// dialogs that answer from the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "common/dialogs.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace testsupport {

// Made on the first call with that program name and never destroyed: Qt's own statics go first
// at exit and the application must not outlive them.
QApplication& qtApp(const char* program);

// build/renders, made when missing: pictures for a look by eye.
std::filesystem::path renderDir();
void render(QWidget& w, const std::string& name);

struct IniEntry {
    std::string section, key, value;
};

// How a demo installation is made; the defaults are the plain demo with ecusim on a pty.
struct InstallationSetup {
    std::string folder = "calstation-gui";  // the temporary folder's name
    bool withEcu = true;
    std::vector<std::string> ecusimArgs = {"--pty"};    // besides --program-dir
    bool withStateFile = false;                         // ecusim reports its memory in stateFile()
    std::string port = "/nonexistent/calstation-test";  // COM1 without an ECU
    bool clearMode = true;                              // an empty Settings/Mode
    std::vector<IniEntry> ini;  // further keys of calstation.ini, written after COM1
};

// A demo installation written by ecusim, whose COM1 is the virtual ECU or the given port.
struct Installation {
    TempDir dir;
    std::unique_ptr<SimProcess> sim;

    explicit Installation(const InstallationSetup& setup = {});
    std::string ini() const { return dir.file("calstation.ini"); }
    std::string stateFile() const { return dir.file("ecu-state.json"); }
};

// How the main window is opened.
struct WindowSetup {
    bool splash = false;
    std::function<void(cs::app::TMainForm&)> beforeShow;  // e.g. stand-ins through the hooks
};

// The main window without the test framework: made, shown and created as the program does.
std::unique_ptr<cs::app::TMainForm> openMainForm(const std::string& programDir,
                                                 cs::ScriptedDialogs& dialogs,
                                                 cs::app::QtUiBridge& bridge,
                                                 const WindowSetup& setup = {});

// The main window of an installation, with dialogs that answer from the test.
class GuiWindow {
  public:
    // The application comes first: the bridge belongs to its thread.
    QApplication& app;
    cs::app::QtUiBridge bridge;
    cs::ScriptedDialogs dialogs;
    std::unique_ptr<cs::app::TMainForm> form;

    explicit GuiWindow(const char* program) : app(qtApp(program)) {}
    GuiWindow(const char* program, const std::string& programDir, const WindowSetup& setup = {})
        : GuiWindow(program) {
        open(programDir, setup);
    }
    void open(const std::string& programDir, const WindowSetup& setup = {}) {
        form = openMainForm(programDir, dialogs, bridge, setup);
    }

    template <class T>
    T* find(const char* name) {
        T* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string panel(int i) const { return form->statusModel().panel(i); }
    bool waitFor(const std::function<bool()>& done, int seconds = 30) {
        return bridge.waitUntil(done, std::chrono::seconds(seconds));
    }
    // Connected with the ECU's software description found, and kept alive once when asked.
    bool ecuReady(bool keptAlive) const;
    bool waitForEcu() {
        return waitFor([&] { return ecuReady(true); });
    }
    // Shows a sheet without the page flow, which would start the page's own work (a datalog,
    // the analysis, a connection check) before the test does.
    void showSheet(const char* sheet);
};

}  // namespace testsupport
