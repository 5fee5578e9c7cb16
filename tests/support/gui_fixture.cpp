/*
 * Shared set-up for the window tests. qtApp makes the one application, and render saves widget
 * pictures under renderDir. Installation writes a demo folder with ecusim, may start the simulator
 * on it, and then rewrites calstation.ini so that COM1 names the simulator's device or a given
 * port. openMainForm builds, shows and creates the main window the way the program does. GuiWindow
 * then asks that window about its connection and opens sheets.
 */
#include "support/gui_fixture.h"

#include <QSignalBlocker>
#include <QTabWidget>

#include "comm/com_thread.h"
#include "common/ini_file.h"

namespace testsupport {

// The statics keep the first call's program name, and later calls get the same application back
// whatever name they pass. argv points into the static name, so the strings stay valid for as long
// as the application lives.
QApplication& qtApp(const char* program) {
    static std::string name = program;
    static int argc = 1;
    static char* argv[] = {name.data(), nullptr};
    static auto* a = new QApplication(argc, argv);
    return *a;
}

std::filesystem::path renderDir() {
    // Sits beside the executables' folder, at binDir()/../renders.
    auto dir = std::filesystem::path(binDir()).parent_path() / "renders";
    std::filesystem::create_directories(dir);
    return dir;
}

void render(QWidget& w, const std::string& name) {
    w.grab().save(QString::fromStdString((renderDir() / name).string()));
}

Installation::Installation(const InstallationSetup& setup) : dir(setup.folder) {
    // The demo files come first because the simulator is given the same folder as --program-dir. A
    // failure is only recorded here, and construction carries on.
    auto made = runTool("ecusim", {"--write-demo", dir.str()});
    EXPECT_EQ(made.status, 0) << made.err;
    if (setup.withEcu) {
        std::vector<std::string> args = {"--program-dir", dir.str()};
        args.insert(args.end(), setup.ecusimArgs.begin(), setup.ecusimArgs.end());
        if (setup.withStateFile) args.insert(args.end(), {"--state-file", stateFile()});
        sim = std::make_unique<SimProcess>(args);
    }
    cs::IniFile main;
    main.load(ini());
    // Entries in setup.ini are written after this, so they can still override COM1 and
    // Settings/Mode.
    main.setString("Ports", "COM1", sim ? sim->device() : setup.port);
    if (setup.clearMode) main.setString("Settings", "Mode", "");
    for (const auto& e : setup.ini) main.setString(e.section, e.key, e.value);
    EXPECT_TRUE(main.save(ini()));
}

std::unique_ptr<cs::app::TMainForm> openMainForm(const std::string& programDir,
                                                 cs::ScriptedDialogs& dialogs,
                                                 cs::app::QtUiBridge& bridge,
                                                 const WindowSetup& setup) {
    cs::app::MainFormSetup how;
    how.programDir = programDir;
    how.dialogs = &dialogs;
    how.bridge = &bridge;
    how.splash = setup.splash;
    auto form = std::make_unique<cs::app::TMainForm>(how);
    // Runs before show and formCreate, so hooks set here are in place before the window's creation
    // work begins.
    if (setup.beforeShow) setup.beforeShow(*form);
    form->show();
    form->formCreate();
    return form;
}

bool GuiWindow::ecuReady(bool keptAlive) const {
    auto* t = form->comThread();
    // A missing thread means not ready. Keep-alives are only counted when keptAlive asks for them.
    return t && t->connected() && (!keptAlive || t->keepAlives > 0) && form->software();
}

void GuiWindow::showSheet(const char* sheet) {
    auto* pages = find<QTabWidget>("PCScreen");
    // The blocker silences the tab widget's signals until this method returns, so switching pages
    // does not set off the page flow.
    const QSignalBlocker noFlow(pages);
    pages->setTabVisible(pages->indexOf(find<QWidget>(sheet)), true);
    pages->setCurrentWidget(find<QWidget>(sheet));
}

}  // namespace testsupport
