// The road of a new calibration through the real window, offscreen, against the virtual ECU with
// its transients engine: welcome, settings, datalog, analysis, static and back. The work of the
// settings, analysis and library pages is faked through the flow's hooks; what the road itself
// does is checked: the thread's modes, the datalog file, the results file, the upload kept by
// the ECU, the stored calibration, the screenshot set and the manual's viewer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/flow/window_flow_host.h"
#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "model/version.h"
#include "support/gui_fixture.h"
#include "support/json_output.h"
#include "support/road_stand_ins.h"

using namespace cs;
using app::flow::Page;
using testsupport::render;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

constexpr const char* kProgram = "app_road_gui_tests";

std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    std::string name;
    std::string old;
    bool had;
    ScopedEnv(const char* n, const std::string& value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        ::setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv() {
        had ? (void)::setenv(name.c_str(), old.c_str(), 1) : (void)::unsetenv(name.c_str());
    }
};

// The demo installation with the transients engine as COM1, a stand-in viewer for the manual
// and a home of its own for the screenshots; the pages' work is stood in for.
struct Road : testsupport::GuiWindow, testsupport::RoadStandIns, testsupport::Installation {
    TempDir home{"calstation-home"};
    TempDir viewerDir{"calstation-viewer"};
    std::unique_ptr<ScopedEnv> path, homeEnv;

    Road()
        : GuiWindow(kProgram),
          Installation(
              {.folder = "calstation-road",
               .ecusimArgs = {"--pty", "--scenario", "transients", "--virtual-time-ms", "20"},
               .clearMode = false}) {
        // A stand-in viewer that writes down its arguments.
        const auto viewer = viewerDir.write(
            "evince", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
        ::chmod(viewer.c_str(), 0755);
        path = std::make_unique<ScopedEnv>("PATH", viewerDir.str() + ":/usr/bin:/bin");
        homeEnv = std::make_unique<ScopedEnv>("HOME", home.str());
        open(dir.str(), {.beforeShow = [this](app::TMainForm& f) { fakeThePages(f); }});
    }
    ~Road() {
        if (form) form->close();
        form.reset();
    }

    void fakeThePages(app::TMainForm& f) {
        install(f, dir.str());
        auto& hooks = f.flowHooks();
        auto store = hooks.storeCreatedCalibration;
        hooks.storeCreatedCalibration = [this, store] {
            store();
            EXPECT_EQ(storeStatus, 0);
        };
    }

    void click(const char* button) { find<QPushButton>(button)->click(); }
    std::set<std::string> visibleTabs() {
        auto* pages = find<QTabWidget>("PCScreen");
        std::set<std::string> out;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) out.insert(pages->widget(i)->objectName().toStdString());
        return out;
    }
    std::string activeSheet() {
        return find<QTabWidget>("PCScreen")->currentWidget()->objectName().toStdString();
    }
};

TEST(RoadGui, ANewCalibrationFromWelcomeToWelcome) {
    Road r;
    auto* thread = r.form->comThread();
    ASSERT_TRUE(r.waitFor([&] { return thread->connected() && r.form->software(); }))
        << r.form->statusModel().panel(0);
    EXPECT_EQ(r.visibleTabs(), std::set<std::string>{"TSWelcome"});
    r.find<QAction>("MIScreenShotsEnableKey")->trigger();  // F11

    // Settings: the vehicle half first, then the kit half with the button that goes on.
    r.click("BTCreateNew");
    EXPECT_EQ(r.form->currentPage(), 1);
    EXPECT_EQ(r.visibleTabs(), std::set<std::string>{"TSSettings"});
    EXPECT_TRUE(r.find<QWidget>("BNext")->isVisible());
    EXPECT_FALSE(r.find<QWidget>("BContinue")->isVisible());
    r.find<QLineEdit>("ECalibId")->setText("ROAD1");
    r.click("BNext");
    EXPECT_TRUE(r.find<QWidget>("BContinue")->isVisible());
    EXPECT_TRUE(r.find<QWidget>("PanelKit")->isVisible());
    render(*r.form, "road_1_settings.png");

    // Datalog: the thread records while the engine makes its load changes.
    r.click("BContinue");
    EXPECT_EQ(r.form->currentPage(), 2);
    EXPECT_TRUE(thread->datalogMode());
    EXPECT_EQ(r.visibleTabs(), (std::set<std::string>{"TSSettings", "TSDatalog"}));
    ASSERT_TRUE(r.waitFor([&] { return thread->measurement.count() >= 30; }));
    render(*r.form, "road_2_datalog.png");
    r.click("BInstruction");
    const std::string args = r.viewerDir.file("evince.args");
    ASSERT_TRUE(r.waitFor([&] { return lines(args).size() == 2; }, 10));
    EXPECT_EQ(lines(args),
              (std::vector<std::string>{"--page-index=3", r.dir.file("Manuals/demo_manual.pdf")}));

    // Analysis: the datalog was saved under its automatic name on the way.
    r.click("BDataCon");
    EXPECT_EQ(r.form->currentPage(), 3);
    EXPECT_FALSE(thread->datalogMode());
    EXPECT_GT(std::filesystem::file_size(r.dir.file("data/D00_ROAD1.dat")), 100u);
    EXPECT_TRUE(r.find<QWidget>("BAnaCon")->isEnabled());
    EXPECT_EQ(r.visibleTabs(), (std::set<std::string>{"TSSettings", "TSAnalize"}));
    render(*r.form, "road_3_analysis.png");

    // Static: on petrol, static mode on.
    r.click("BAnaCon");
    EXPECT_EQ(r.form->currentPage(), 4);
    EXPECT_TRUE(thread->staticMode());
    EXPECT_EQ(r.visibleTabs(), (std::set<std::string>{"TSSettings", "TSStatical"}));
    EXPECT_EQ(r.find<QWidget>("GMap")->parentWidget()->objectName(), "PanelStatical");
    render(*r.form, "road_4_static.png");

    // Back to the welcome page with the result step.
    r.click("BStatCon");
    EXPECT_EQ(r.form->currentPage(), 5);
    EXPECT_EQ(r.activeSheet(), "TSWelcome");
    EXPECT_FALSE(thread->staticMode());
    ASSERT_EQ(r.outcomes.size(), 1u);
    EXPECT_EQ(r.outcomes[0], app::flow::ResultStepOutcome::Loaded);
    EXPECT_EQ(r.form->statusModel().panel(0), "Calibration loaded into ECU");
    EXPECT_TRUE(r.folderSelected);
    const auto result = lines(r.dir.file("data/result.txt"));
    ASSERT_EQ(result.size(), 10u);
    EXPECT_EQ(result[3], "Gain_petrol_injectors           \t1.111\t-");
    model::t_version stored;
    ASSERT_EQ(stored.read(r.dir.file("klcalibs/930413/ROAD1.klc"), r.form->software()), 0);
    EXPECT_EQ(stored.valueOf(1238), 1111);
    EXPECT_EQ(stored.valueOf(2101), 500);
    for (const char* language : {"English", "Nederlands", "Deutsch"})
        EXPECT_TRUE(
            std::filesystem::exists(r.home.file(std::string("screenshots/") + language + "/0.BMP")))
            << language;
    // One picture of the set, for a look by eye: the static page in German.
    QImage german(QString::fromStdString(r.home.file("screenshots/Deutsch/0.BMP")));
    EXPECT_FALSE(german.isNull());
    german.save(QString::fromStdString(
        (testsupport::renderDir() / "road_screenshot_Deutsch.png").string()));
    IniFile ini;
    ini.load(r.dir.file("calstation.ini"));
    EXPECT_EQ(ini.getInt("ScreenShot", "number", -1), 1);
    render(*r.form, "road_5_welcome.png");
    EXPECT_TRUE(r.dialogs.log.empty()) << r.dialogs.log.front().text;

    // The ECU holds the corrected gain once the window has let go of the line.
    const std::string device = r.sim->device();
    r.form->close();
    r.form.reset();
    auto read = testsupport::runTool("calstation-cli", {"--program-dir", r.dir.str(), "--json",
                                                        "read", "--port", device, "--id", "1238"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(testsupport::lastJson(read.out)["raw"], 1111);
}

TEST(RoadGui, LeavingSettingsWithoutACalibrationStaysAndSaysWhy) {
    Road r;
    ASSERT_TRUE(r.waitFor([&] { return r.form->comThread()->connected() && r.form->software(); }));
    r.form->flowHooks().leaveSettingsPage = [](bool) { return false; };
    r.click("BTCreateNew");
    r.click("BNext");
    r.click("BContinue");
    EXPECT_EQ(r.form->currentPage(), 1);
    EXPECT_EQ(r.activeSheet(), "TSSettings");
    EXPECT_EQ(r.dialogs.texts(ScriptedDialogs::Kind::Error),
              std::vector<std::string>{"Could not continue"});
    // Enter in the calibration id lands on the return button: the focus moves, the page stays.
    QApplication::setActiveWindow(r.form.get());
    r.find<QLineEdit>("ECalibId")->setFocus();
    ASSERT_TRUE(r.find<QLineEdit>("ECalibId")->hasFocus());
    r.click("BReturn1");
    EXPECT_EQ(r.form->currentPage(), 1);
    EXPECT_FALSE(r.find<QLineEdit>("ECalibId")->hasFocus());
    EXPECT_TRUE(r.find<QWidget>("PanelKit")->isAncestorOf(QApplication::focusWidget()));
    r.click("BReturn1");
    EXPECT_EQ(r.form->currentPage(), 5);
}

}  // namespace
