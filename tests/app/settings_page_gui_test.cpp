// The settings page and the gas composition dialog, offscreen, against the virtual ECU on a
// pseudo-terminal: leaving the page puts the built calibration into the ECU, a composition
// that the dialog accepts can still fail the build, mistyped input, and the controls that CNG
// brings. The page and the dialog are rendered to build/renders/ for a look by eye.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/cng/form_cng.h"
#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "app/radio_group.h"
#include "app/settings/settings_page.h"
#include "comm/com_thread.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "lang/language.h"
#include "model/version.h"
#include "support/gui_fixture.h"

using namespace cs;
using testsupport::render;

namespace {

constexpr const char* kProgram = "app_settings_gui_tests";

// The demo installation with the virtual ECU as COM1, which reports its memory writes, saves
// and the injection factor (1238) in a state file.
struct Installation : testsupport::Installation {
    std::string state = stateFile();

    Installation()
        : testsupport::Installation(
              {.folder = "calstation-settings", .withStateFile = true, .clearMode = false}) {}
    // A number of the state file ("gain", "saves").
    double ecuState(const std::string& key) const {
        std::ifstream in(state);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch m;
        const std::string s = text.str();
        if (!std::regex_search(s, m, std::regex("\"" + key + "\": *(-?[0-9.]+)"))) return -1;
        return std::stod(m[1]);
    }
};

struct Window : testsupport::GuiWindow {
    explicit Window(const Installation& inst) : GuiWindow(kProgram, inst.dir.str()) {}
    app::settings::SettingsPage& page() { return form->settingsPage(); }
    // The settings sheet with one of its halves, as the page flow shows them.
    void showSettings(bool vehicleHalf) {
        auto* pages = find<QTabWidget>("PCScreen");
        pages->setTabVisible(pages->indexOf(find<QWidget>("TSSettings")), true);
        pages->setCurrentWidget(find<QWidget>("TSSettings"));
        // Hide before showing: both halves at once need a wider window than either alone.
        QWidget* shown = find<QWidget>(vehicleHalf ? "PanelPetrol" : "PanelKit");
        find<QWidget>(vehicleHalf ? "PanelKit" : "PanelPetrol")->hide();
        shown->show();
        QApplication::processEvents();
    }
    std::vector<std::string> errors() const { return dialogs.texts(ScriptedDialogs::Kind::Error); }
};

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Runs fill on the composition dialog once it is shown, then presses the button.
void whenDialogShows(const std::function<void(app::cng::TFormCNG&)>& fill) {
    QTimer::singleShot(50, [fill] {
        auto* dialog = dynamic_cast<app::cng::TFormCNG*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no composition dialog";
            return;
        }
        fill(*dialog);
    });
}

}  // namespace

TEST(SettingsPageGui, LeavingThePagePutsTheBuiltCalibrationIntoTheEcuAndSavesIt) {
    Installation inst;
    // Another injection factor in the ECU first, so that the page's value is seen to arrive.
    auto write =
        testsupport::runTool("calstation-cli", {"--program-dir", inst.dir.str(), "write", "--port",
                                                inst.sim->device(), "--id", "1238", "3.0"});
    ASSERT_EQ(write.status, 0) << write.err;
    ASSERT_NEAR(inst.ecuState("gain"), 3.0, 0.001);
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    // 1600 cc typed with letters first: the displacement question gets "1600,0".
    w.find<QLineEdit>("EDisplacement")->setText("16oo");
    w.find<QLineEdit>("ECalibId")->setText("Golf-1600");
    w.find<QComboBox>("CBDisplacementUnit")->setCurrentIndex(0);
    w.find<QComboBox>("CBNrOfCyls")->setCurrentIndex(3);
    w.find<app::RadioGroup>("RGSeq")->setItemIndex(0);
    w.find<app::RadioGroup>("RGPetrolGainAdjust")->setItemIndex(2);
    w.find<app::RadioGroup>("RGMAFUsed")->setItemIndex(0);
    w.dialogs.inputAnswers = {std::string("1600,0")};
    const double savesBefore = inst.ecuState("saves");
    const std::string statusBefore = w.form->statusModel().panel(0);

    ASSERT_TRUE(w.page().leave()) << (w.errors().empty() ? "" : w.errors().front());
    EXPECT_TRUE(w.errors().empty());
    const auto asked = w.dialogs.texts(ScriptedDialogs::Kind::Input);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Give a correct displacement"), std::string::npos);
    EXPECT_EQ(w.find<QLineEdit>("EDisplacement")->text(), "1600.0");
    EXPECT_EQ(w.find<QLineEdit>("ECalibId")->text(), "Golf-1600");  // nothing else lost
    EXPECT_NEAR(inst.ecuState("gain"), 2.668, 0.0005);
    EXPECT_GT(inst.ecuState("saves"), savesBefore);
    EXPECT_EQ(w.form->statusModel().panel(0), statusBefore);  // the upload's message is gone

    // What the result step and the measurements need afterwards.
    ASSERT_NE(w.page().calibration(), nullptr);
    EXPECT_EQ(w.page().calibration()->name(), "Golf-1600");
    const auto& aside = w.page().putAside();
    EXPECT_STREQ(aside[0].name, "So_rpm_min");
    EXPECT_STREQ(aside[4].name, "Tempo_mini_pwrl");
    comm::TComThread& thread = *w.form->comThread();
    EXPECT_FLOAT_EQ(thread.gasFactor, 1.0f);
    // An air-mass meter: the petrol reference counts the air share of the LPG mixture only.
    EXPECT_NEAR(thread.referenceFactor, 0.965, 0.005);

    // "Skip uploading calibration" builds without putting anything into the ECU.
    w.find<QAction>("MISkipDownload")->trigger();
    w.find<QLineEdit>("EDisplacement")->setText("1800");
    const double saves = inst.ecuState("saves");
    EXPECT_TRUE(w.page().leave());
    EXPECT_EQ(inst.ecuState("saves"), saves);
    EXPECT_NEAR(inst.ecuState("gain"), 2.668, 0.0005);
}

// What a fitter mistypes is asked for again with the question for that field; every other
// field keeps what he entered. Without the upload, so each case only builds.
TEST(SettingsPageGui, MistypedSettingsAreAskedAgainAndNothingElseIsLost) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    w.find<QAction>("MISkipDownload")->trigger();
    struct Case {
        const char* calibId;
        const char* displacement;
        int unit;
        const char* answer;  // to the one question expected
        const char* question;
        const char* calibIdAfter;
        const char* displacementAfter;
    };
    const Case cases[] = {
        {"", "1600", 0, "Golf", "Give a correct identification", "Golf", "1600"},
        {"Polo", "", 0, "1398", "Give a correct displacement", "Polo", "1398"},
        {"Polo", "14OO", 0, "1398", "Give a correct displacement", "Polo", "1398"},
        {"Polo", "90", 0, "1398,0", "Give a correct displacement", "Polo", "1398.0"},
        {"Polo", "1.600,5", 0, "1600", "Give a correct displacement", "Polo", "1600"},
        {"Polo", "9000", 0, "2000", "Give a correct displacement", "Polo", "2000"},
        // 15.5 cubic inches pass the check (254 cc) but not the builder's whole-number one.
        {"Polo", "15,5", 1, "122", "Give a correct displacement", "Polo", "122"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.calibId) + " / " + c.displacement);
        w.dialogs.log.clear();
        w.dialogs.inputAnswers = {std::string(c.answer)};
        w.find<QLineEdit>("ECalibId")->setText(c.calibId);
        w.find<QLineEdit>("EDisplacement")->setText(c.displacement);
        w.find<QLineEdit>("EEnginePower")->setText("85");
        w.find<QComboBox>("CBDisplacementUnit")->setCurrentIndex(c.unit);
        EXPECT_TRUE(w.page().leave());
        const auto asked = w.dialogs.texts(ScriptedDialogs::Kind::Input);
        ASSERT_FALSE(asked.empty());
        EXPECT_NE(asked[0].find(c.question), std::string::npos) << asked[0];
        EXPECT_EQ(w.find<QLineEdit>("ECalibId")->text(), c.calibIdAfter);
        EXPECT_EQ(w.find<QLineEdit>("EDisplacement")->text(), c.displacementAfter);
        EXPECT_EQ(w.find<QLineEdit>("EEnginePower")->text(), "85");
        EXPECT_TRUE(w.errors().empty());
    }
    // A component that is not in the catalogue: its message, and the page keeps the rest.
    w.dialogs.log.clear();
    w.find<QComboBox>("CBGassensor")->setCurrentIndex(-1);
    EXPECT_FALSE(w.page().leave());
    EXPECT_EQ(w.errors(),
              std::vector<std::string>{"Please, select a Gaspressure sensor from the list"});
    EXPECT_EQ(w.dialogs.texts(ScriptedDialogs::Kind::Info),
              std::vector<std::string>{"Settings are not OK\nCheck the settings"});
    EXPECT_EQ(w.find<QLineEdit>("ECalibId")->text(), "Polo");
    EXPECT_EQ(w.find<QComboBox>("CBInjectors")->currentText(), "Type A 3 Ohm");
}

TEST(SettingsPageGui, AUserCompositionOf9996PassesTheDialogButFailsTheBuild) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    w.find<QAction>("MIEnableCNG")->trigger();
    w.find<app::RadioGroup>("RGFuel")->setItemIndex(1);
    w.find<QComboBox>("CBCNGComposition")->setCurrentIndex(3);
    auto* edit = w.find<QPushButton>("BEdit");
    ASSERT_FALSE(edit->isHidden());
    bool accepted = false;
    whenDialogShows([&](app::cng::TFormCNG& dialog) {
        // The demo's own composition: 90, 5, 1, 0.5, 2, 1.5.
        EXPECT_EQ(dialog.findChild<QLineEdit*>("EditMethane")->text(), "90.0");
        dialog.findChild<QLineEdit*>("EditMethane")->setText("89,96");
        render(dialog, "cng_dialog.png");
        dialog.findChild<QPushButton*>("BAnalyze")->click();
        accepted = dialog.result() == QDialog::Accepted;
        if (!accepted) dialog.reject();
    });
    edit->click();
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(w.errors().empty());
    EXPECT_NEAR(w.page().composition().total(), 99.96, 1e-3);
    IniFile saved;
    saved.load(inst.ini());
    EXPECT_NEAR(saved.getDouble("UserDefinedCNG", "Methane", 0), 89.96, 1e-3);
    auto* grid = w.find<QTableWidget>("SGGasComposition");
    EXPECT_EQ(grid->item(1, 1)->text(), "90.0");
    EXPECT_EQ(grid->item(1, 0)->text(), "Methane (CH4):");

    const double saves = inst.ecuState("saves");
    EXPECT_FALSE(w.page().leave());
    const auto errors = w.errors();
    EXPECT_TRUE(contains(errors, "Make up unequal to 100%")) << errors.size();
    EXPECT_TRUE(contains(errors, w.form->language().message(Msg::NoSoftware)));
    EXPECT_EQ(inst.ecuState("saves"), saves);
}

TEST(CngDialogGui, LettersInAnEditGiveZeroAndTheInputErrorAndTheOxygenRowIsLeftOut) {
    testsupport::qtApp(kProgram);
    ScriptedDialogs dialogs;
    calibration::GasComposition start;
    start.methane = 95;
    start.ethane = 4;
    start.oxygen = 1;
    Language lang;
    app::cng::TFormCNG dialog(start, lang, dialogs);
    dialog.show();
    QApplication::processEvents();
    auto edit = [&](const char* name) { return dialog.findChild<QLineEdit*>(name); };
    EXPECT_EQ(edit("EditTotal")->text(), "100.0");
    EXPECT_TRUE(edit("EditO2")->isHidden());
    EXPECT_TRUE(dialog.findChild<QLabel*>("LBO2")->isHidden());
    // The total row sits where the oxygen row would be: one pitch below carbon dioxide, plus
    // the line.
    const int pitch = edit("EditEthane")->y() - edit("EditMethane")->y();
    EXPECT_LT(edit("EditTotal")->y() - edit("EditCO2")->y(), 2 * pitch + pitch / 2);

    edit("EditEthane")->setText("vier");
    emit edit("EditEthane")->editingFinished();
    EXPECT_EQ(edit("EditEthane")->text(), "0.0");
    EXPECT_EQ(dialogs.texts(ScriptedDialogs::Kind::Error),
              std::vector<std::string>{"Error in input!"});
    EXPECT_EQ(edit("EditTotal")->text(), "100.0");   // not read to the end
    EXPECT_EQ(edit("EditMethane")->text(), "95.0");  // what was typed elsewhere stays

    // A decimal comma is a decimal separator; the hidden oxygen share still counts.
    edit("EditEthane")->setText("3,5");
    emit edit("EditEthane")->editingFinished();
    EXPECT_EQ(edit("EditTotal")->text(), "99.5");
    dialog.findChild<QPushButton*>("BAnalyze")->click();
    EXPECT_TRUE(contains(dialogs.texts(ScriptedDialogs::Kind::Error), "Make up unequal to 100%"));
    EXPECT_TRUE(dialog.isVisible());
    render(dialog, "cng_dialog_error.png");
    dialog.findChild<QPushButton*>("BCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(SettingsPageGui, CngShowsTheCompositionControlsAndTheKitPanelGrows) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    w.showSettings(false);
    auto* kit = w.find<QWidget>("PanelKit");
    const int lpgHeight = kit->sizeHint().height();
    const int lpgShown = kit->height();
    EXPECT_TRUE(w.find<QWidget>("RGFuel")->isHidden());
    EXPECT_TRUE(w.find<QWidget>("CBRegulator")->isHidden());
    EXPECT_TRUE(w.find<QWidget>("LAirTempsensor")->isHidden());
    render(*w.form, "settings_page_kit_lpg.png");
    w.showSettings(true);
    render(*w.form, "settings_page_vehicle_lpg.png");

    w.find<QAction>("MIEnableCNG")->trigger();
    EXPECT_FALSE(w.find<QWidget>("RGFuel")->isHidden());
    EXPECT_TRUE(w.find<QWidget>("RGCNGComposition")->isHidden());  // still LPG
    w.find<app::RadioGroup>("RGFuel")->setItemIndex(1);
    EXPECT_FALSE(w.find<QWidget>("RGCNGComposition")->isHidden());
    EXPECT_EQ(w.find<QComboBox>("CBCNGComposition")->currentIndex(), 0);  // L-gas
    EXPECT_TRUE(w.find<QWidget>("BEdit")->isHidden());
    for (const char* shown : {"CBRegulator", "LRegulator", "CBAirTempsensor", "LAirTempsensor"})
        EXPECT_FALSE(w.find<QWidget>(shown)->isHidden()) << shown;
    render(*w.form, "settings_page_vehicle_cng.png");
    w.showSettings(false);
    EXPECT_GT(kit->sizeHint().height(), lpgHeight);
    EXPECT_GT(kit->height(), lpgShown);
    render(*w.form, "settings_page_kit_cng.png");

    // The grid follows the list, and a change of the cylinder count refreshes it too.
    auto* grid = w.find<QTableWidget>("SGGasComposition");
    EXPECT_EQ(grid->item(1, 1)->text(), "81.4");
    grid->item(1, 1)->setText("stale");
    w.find<QComboBox>("CBNrOfCyls")->setCurrentIndex(1);
    EXPECT_EQ(grid->item(1, 1)->text(), "81.4");
    w.find<QComboBox>("CBCNGComposition")->setCurrentIndex(3);
    EXPECT_FALSE(w.find<QWidget>("BEdit")->isHidden());
    EXPECT_EQ(grid->item(1, 1)->text(), "90.0");

    // Switched off again: LPG, and the kit panel as before.
    w.find<QAction>("MIEnableCNG")->trigger();
    EXPECT_EQ(w.find<app::RadioGroup>("RGFuel")->itemIndex(), 0);
    EXPECT_TRUE(w.find<QWidget>("RGFuel")->isHidden());
    EXPECT_TRUE(w.find<QWidget>("CBRegulator")->isHidden());
    EXPECT_EQ(kit->sizeHint().height(), lpgHeight);

    // Split fuel is offered while it is enabled and the software has the parameter.
    auto* split = w.find<app::RadioGroup>("RGSplitFuel");
    EXPECT_FALSE(split->isHidden());
    w.find<QAction>("MIEnableSplitFuel")->trigger();
    EXPECT_TRUE(split->isHidden());
    EXPECT_EQ(split->itemIndex(), 1);
    w.find<QAction>("MIEnableSplitFuel")->trigger();
    EXPECT_FALSE(split->isHidden());
}
