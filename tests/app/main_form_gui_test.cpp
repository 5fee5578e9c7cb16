// The main window against the virtual ECU on a pseudo-terminal mapped as COM1, offscreen: what
// the fitter sees when the ECU is found, a language change, closing, an upload and the
// not-ready window. Every window is also rendered to build/renders/ for a look by eye.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "app/about_box.h"
#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "app/startup_logo.h"
#include "comm/ui/upld_cntr.h"
#include "comm/ui/upld_not_ready.h"
#include "comm/upload.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "model/version.h"
#include "support/gui_fixture.h"
#include "widgets/dial_gauge.h"
#include "widgets/scope_trace.h"

using namespace cs;
using testsupport::render;
using testsupport::SimProcess;

namespace {

constexpr const char* kProgram = "app_gui_tests";

// A demo installation whose COM1 is the virtual ECU; the second language also translates the
// status messages of a found ECU.
struct Installation : testsupport::Installation {
    explicit Installation(bool withEcu = true)
        : testsupport::Installation(
              {.withEcu = withEcu, .ini = {{"Settings", "Fuel", "1"}, {"Settings", "02", "1"}}}) {
        IniFile lang;
        lang.load(dir.file("language.ini"));
        lang.setString("Nederlands", "S36", "gevonden op");
        lang.setString("Nederlands", "S39", "KaloZIz rekeneenheid");
        EXPECT_TRUE(lang.save(dir.file("language.ini")));
    }
};

// The window of an installation, with its splash, and dialogs that answer from the test.
struct Window : testsupport::GuiWindow {
    explicit Window(const Installation& inst)
        : GuiWindow(kProgram, inst.dir.str(), {.splash = true}) {}
    bool waitForEcu() {
        return waitFor([&] {
            auto* t = form->comThread();
            return t && t->connected() && t->keepAlives > 0 &&
                   !find<QLineEdit>("ESoftwareId")->text().startsWith("--");
        });
    }
};

}  // namespace

TEST(MainFormGui, TheStatusBarShowsTheEcuFoundAndTheSoftwareFieldIsFilled) {
    Installation inst;
    Window w(inst);
    EXPECT_EQ(w.form->currentPage(), 5);
    ASSERT_TRUE(w.waitForEcu()) << w.panel(0);
    EXPECT_EQ(w.panel(0), "KaloZIz calculator found on COM1");
    EXPECT_EQ(w.panel(2), "93.04.13");
    EXPECT_EQ(w.panel(3), "COM1");
    EXPECT_EQ(w.find<QLineEdit>("ESoftwareId")->text().toStdString(), "93.04.13     ");
    EXPECT_EQ(w.find<QLineEdit>("EECUId")->text().toStdString(), w.panel(1));
    EXPECT_NE(w.form->software(), nullptr);
    auto* panel0 = w.find<QWidget>("StatusPanel0");
    EXPECT_EQ(panel0->accessibleName().toStdString(), w.panel(0));
    EXPECT_EQ(panel0->accessibleDescription(), "StatusPanel0");
    render(*w.form, "main_window_welcome.png");
    // The settings page as the fitter fills it in.
    // Sheets shown for the picture only: the wizard is not asked to change the page.
    w.showSheet("TSSettings");
    render(*w.form, "main_window_settings.png");
    for (const char* sheet : {"TSDatalog", "TSAnalize", "TSStatical", "TSAdjust", "TSUpload"}) {
        w.showSheet(sheet);
        render(*w.form, std::string("main_window_") + sheet + ".png");
    }
}

TEST(MainFormGui, TheInstrumentsFollowThePublishedLiveValues) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu()) << w.panel(0);
    // The sheet alone, without the wizard's page change (which would start a datalog).
    w.showSheet("TSDatalog");
    measurement::LiveDisplayValues v;
    v.map = 640;
    v.coolant = 85;
    v.engineSpeed = 2400;
    v.onGas = true;
    v.flow1 = 95.4f;
    v.flow2 = 100;
    w.form->comThread()->display.publish(v);
    auto* map = w.find<widgets::DialGauge>("GMap");
    ASSERT_TRUE(w.waitFor([&] { return map->value() == 640; }, 5));
    EXPECT_EQ(w.find<widgets::DialGauge>("GEct")->value(), 85);
    EXPECT_EQ(w.find<widgets::DialGauge>("GRpm")->value(), 2400);
    EXPECT_EQ(w.panel(0), "Switched to GAS mode");
    EXPECT_EQ(w.find<QPushButton>("BBFuel")->text(), "LPG");
    // The start-up bands from the settings, and a name and value for screen readers.
    ASSERT_EQ(map->bands().size(), 3u);
    EXPECT_EQ(map->bands()[1].from, 400);
    EXPECT_EQ(map->bands()[1].to, 850);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(map);
    EXPECT_EQ(a->text(QAccessible::Name), "MAP");
    EXPECT_EQ(a->text(QAccessible::Value), "640 mbar");
    render(*w.form, "main_window_TSDatalog_live.png");

    // The static page's trace runs while the ECU is connected: 4.6 % is drawn as 4.
    w.showSheet("TSStatical");
    auto* scope = w.find<widgets::ScopeTrace>("VrScopeDebit");
    ASSERT_TRUE(w.waitFor([&] { return scope->points().size() >= 5; }, 5));
    EXPECT_EQ(scope->value(), 4);
    EXPECT_EQ(w.find<QLineEdit>("EditTPetrol")->text(), "0.00 ms");
    EXPECT_EQ(w.find<QPushButton>("BBFuel2")->text(), "LPG");
    render(*w.form, "main_window_TSStatical_live.png");
}

TEST(MainFormGui, TheSecondLanguageChangesCaptionsAndStatusBarAndIsStored) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    const int cylinders = w.find<QComboBox>("CBNrOfCyls")->currentIndex();
    w.find<QComboBox>("CBDisplacementUnit")->setCurrentIndex(1);
    auto* second = w.find<QAction>("Action2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "Nederlands");
    second->trigger();
    EXPECT_EQ(w.find<QMenu>("MIFile")->title(), "Bestand");
    EXPECT_EQ(w.find<QMenu>("MIHelp")->title(), "Help");
    auto* pages = w.find<QTabWidget>("PCScreen");
    EXPECT_EQ(pages->tabText(pages->indexOf(w.find<QWidget>("TSSettings"))), "Instellingen");
    EXPECT_EQ(w.find<QWidget>("RGPpcItem0")->accessibleName(), "Ja");
    EXPECT_EQ(w.find<QWidget>("BNext")->accessibleName(), "Next");  // not translated: English
    EXPECT_EQ(w.panel(0), "KaloZIz rekeneenheid gevonden op COM1");
    EXPECT_EQ(w.find<QWidget>("StatusPanel0")->accessibleName().toStdString(), w.panel(0));
    // Selections of the translated lists stay.
    EXPECT_EQ(w.find<QComboBox>("CBDisplacementUnit")->currentIndex(), 1);
    EXPECT_EQ(w.find<QComboBox>("CBNrOfCyls")->currentIndex(), cylinders);
    IniFile stored;
    stored.load(inst.ini());
    EXPECT_EQ(stored.getInt("Settings", "Language", -1), 1);
    render(*w.form, "main_window_nederlands.png");
}

TEST(MainFormGui, ClosingEndsTheConnectionAndLeavesTheKeptKeys) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    {
        // Written while the program runs (the datalog numbering); closing must keep it.
        IniFile meanwhile;
        meanwhile.load(inst.ini());
        meanwhile.setInt("Settings", "FileCount", 4);
        ASSERT_TRUE(meanwhile.save(inst.ini()));
    }
    w.find<QLineEdit>("ECalibId")->setText("Golf-4");
    w.form->close();
    EXPECT_EQ(w.form->comThread(), nullptr);
    EXPECT_EQ(w.panel(0), "Disconnected");
    EXPECT_EQ(w.panel(1), "--.--.--.--.--");
    EXPECT_EQ(w.panel(3), "----");
    // The ECU is free again: another program can connect to it.
    auto identify = testsupport::runTool(
        "calstation-cli",
        {"--program-dir", inst.dir.str(), "identify", "--port", inst.sim->device()});
    EXPECT_EQ(identify.status, 0) << identify.err;
    IniFile ini;
    ini.load(inst.ini());
    for (const char* gone : {"Fuel", "CNGtype", "Mode", "02"})
        EXPECT_FALSE(ini.hasKey("Settings", gone)) << gone;
    EXPECT_EQ(ini.getString("Settings", "SoftwareId"), "93.04.13");
    EXPECT_EQ(ini.getString("Settings", "CalibId"), "Golf-4");
    EXPECT_EQ(ini.getString("Settings", "Injectors"), "Type A 3 Ohm");
    EXPECT_EQ(ini.getInt("Settings", "noc", -1), 3);
    EXPECT_EQ(ini.getInt("Settings", "Sf", -1), 1);
    EXPECT_EQ(ini.getInt("Settings", "FileCount", -1), 4);
    EXPECT_EQ(ini.getString("Ports", "COM1"), inst.sim->device());
    EXPECT_TRUE(ini.hasSection("Defaults"));
}

TEST(MainFormGui, AnUploadDrivesTheProgressWindow) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    model::t_version calibration;
    ASSERT_EQ(calibration.read(inst.dir.file("software/930413/basic.klc"), w.form->software()), 0);
    std::vector<std::pair<long, long>> seen;
    bool rendered = false;
    auto& progress = w.form->uploadProgress();
    progress.afterUpdate = [&](comm::ui::TUpldCntr& window) {
        EXPECT_TRUE(window.isVisible());
        seen.emplace_back(window.bar()->value(), window.bar()->maximum());
        if (!rendered && window.bar()->value() * 2 >= window.bar()->maximum()) {
            render(window, "upload_progress.png");
            rendered = true;
        }
    };
    comm::TComThread& thread = *w.form->comThread();
    const int result = comm::uploadCalibration(thread, &calibration, w.form->software(), &progress);
    EXPECT_EQ(result, 0);
    ASSERT_GT(seen.size(), 2u);
    // The last update comes before the tail of at most 16 bytes is written.
    EXPECT_GE(seen.back().first + 16, seen.back().second);
    EXPECT_LT(seen.back().first, seen.back().second);
    EXPECT_EQ(seen.front().first, 16);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].first, seen[i - 1].first);
    EXPECT_EQ(progress.window(), nullptr);  // closed at the end
    EXPECT_TRUE(rendered);
}

TEST(MainFormGui, TheNotReadyWindowClosesItselfOnceTheEcuIsConnected) {
    // COM1 leads to a path that appears only after the window is up, as a cable plugged in.
    Installation inst(false);
    const std::string link = inst.dir.file("ecu-line");
    {
        IniFile ini;
        ini.load(inst.ini());
        ini.setString("Ports", "COM1", link);
        ASSERT_TRUE(ini.save(inst.ini()));
    }
    Window w(inst);
    SimProcess sim({"--pty", "--program-dir", inst.dir.str()});
    bool shown = false;
    QTimer::singleShot(300, [&] {
        auto* window = w.form->findChild<comm::ui::TUpldNotReady*>("TUpldNotReady");
        ASSERT_NE(window, nullptr);
        shown = window->isVisible();
        EXPECT_FALSE(w.form->comThread()->connected());
        EXPECT_EQ(window->findChild<QPushButton*>("BCancel")->text(), "Cancel");
        render(*window, "upload_not_ready.png");
        std::filesystem::create_symlink(sim.device(), link);
    });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [&] {
        if (auto* window = w.form->findChild<QDialog*>("TUpldNotReady")) window->reject();
    });
    failSafe.start(40000);
    EXPECT_TRUE(w.form->showUploadNotReady());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.form->comThread()->connected());
}

TEST(SmallWindows, AboutBoxAndSplashShowTheirTexts) {
    testsupport::qtApp(kProgram);
    EXPECT_EQ(app::versionLine("0.1.0"), "Version 0.1");
    EXPECT_EQ(app::versionLine("12.34"), "Version 12.34");
    EXPECT_EQ(app::versionLine("dev"), "Unknown version number");
    app::TAboutBox about;
    about.show();
    EXPECT_TRUE(about.findChild<QLabel*>("LabelVersion")->text().startsWith("Version "));
    render(about, "about_box.png");
    app::TStartupLogo splash;
    splash.showAndPaint();
    EXPECT_EQ(splash.findChild<QLabel*>("LBText")->text(), "Starting up...");
    render(splash, "splash.png");
}
