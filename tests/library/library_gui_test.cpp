// The library page and the adjustment dialog in the main window against the virtual ECU on a
// pseudo-terminal, offscreen: the demo calibrations per folder, adjusting with OK and Apply,
// undo, the upload with and without an ECU, and the conversion a version mismatch offers.
// The page and the dialog's tabs are rendered to build/renders/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "app/library/compare_dialog.h"
#include "app/library/library_view.h"
#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "calibration/ui/change_dlg.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "model/version.h"
#include "support/gui_fixture.h"
#include "support/json_output.h"

using namespace cs;
using testsupport::render;
using testsupport::SimProcess;
using testsupport::TempDir;
using Kind = ScriptedDialogs::Kind;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// Program name passed to every GuiWindow that these tests create.
constexpr const char* kProgram = "library_gui_tests";

// A demo installation; COM1 is the virtual ECU, or a path that appears later.
struct Installation : testsupport::Installation {
    // An empty port sets withEcu, so the fixture's virtual ECU is used. A non-empty port starts no
    // ECU, so the test decides when that path exists.
    explicit Installation(const std::string& port = "")
        : testsupport::Installation(
              {.folder = "calstation-library", .withEcu = port.empty(), .port = port}) {}
    // Resolves rel under the installation's klcalibs directory, e.g. "930413/demo_1600.klc".
    std::string calibration(const std::string& rel) const { return dir.file("klcalibs/" + rel); }
};

// showSheet goes round the page flow, which checks the connection before it opens a library
// page; these tests look at the view itself.
struct Window : testsupport::GuiWindow {
    explicit Window(const Installation& inst) : GuiWindow(kProgram, inst.dir.str()) {}
    // Gives direct access to the view, so tests can call openOn without the page flow.
    app::library::LibraryView& view() { return *form->libraryView(); }
    // Polls through waitFor until ecuReady(false) holds, and returns false if it never does.
    bool waitForEcu() {
        return waitFor([&] { return ecuReady(false); });
    }
    // Column 0 text of each top-level row of LVCalibs, in display order.
    QStringList rows() {
        QStringList out;
        auto* list = find<QTreeWidget>("LVCalibs");
        for (int i = 0; i < list->topLevelItemCount(); ++i) out << list->topLevelItem(i)->text(0);
        return out;
    }
    // If several rows match, the last one ends up current. If none match, the current item is left
    // unchanged.
    void selectRow(const QString& calibration) {
        auto* list = find<QTreeWidget>("LVCalibs");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == calibration)
                list->setCurrentItem(list->topLevelItem(i));
    }
    // Runs f on the dialog once it is shown (it is modal: the test's code runs from a timer).
    template <class T>
    void whenShown(const char* name, std::function<void(T&)> f) {
        // The timer is parented to the form, so it is destroyed with the window if the dialog
        // never appears.
        auto* timer = new QTimer(form.get());
        // The lambda captures name and f by value because it runs long after whenShown has
        // returned.
        QObject::connect(timer, &QTimer::timeout, [=] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<T*>(w);
                // The visibility check skips a dialog of that name that exists but is not shown.
                if (d && d->objectName() == name && d->isVisible()) {
                    // The timer is stopped before f runs, so f is called at most once per
                    // whenShown even if f itself processes events.
                    timer->stop();
                    timer->deleteLater();
                    f(*d);
                    return;
                }
            }
        });
        // Timeouts keep arriving every 50 ms while the modal dialog's own event loop runs.
        timer->start(50);
    }
};

// Maps each dumped value's id to its integer value. A repeated id keeps the last value, and an
// empty dump gives an empty map.
std::map<int, int> dumpedValues(const std::string& file) {
    auto run = testsupport::runTool("calstation-cli", {"--json", "klc", "dump", file});
    const auto j = testsupport::lastJson(run.out);
    std::map<int, int> out;
    for (const auto& v : j["values"]) out[v["id"].get<int>()] = v["value"].get<int>();
    return out;
}

// setText alone does not emit textEdited, and editingFinished normally needs a focus change, so
// both signals are emitted by hand. The ASSERT returns early if the field is missing.
void editField(QDialog& d, const char* name, const QString& text) {
    auto* e = d.findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    e->setText(text);
    emit e->textEdited(text);
    emit e->editingFinished();
}

}  // namespace

TEST(LibraryGui, DemoCalibrationsAreListedPerFolderAndTheConnectedFolderIsSelected) {
    Installation inst;
    Window w(inst);
    w.showSheet("TSAdjust");
    ASSERT_TRUE(w.waitForEcu());
    // Waits until the software tree has moved its selection to the connected software's folder
    // 930413.
    ASSERT_TRUE(w.waitFor([&] {
        auto* node = w.find<QTreeWidget>("TVSoftware")->currentItem();
        return node && node->text(0) == "930413";
    }));
    EXPECT_EQ(w.rows(), QStringList{"Demo 1600 LPG"});
    auto* tree = w.find<QTreeWidget>("TVSoftware");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "All Calibrations");
    // The root "All Calibrations" holds the two demo folders.
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
    render(*w.form, "library_adjust_connected_folder.png");

    // Selecting the root lists the calibrations of both folders.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(w.rows().size(), 2);
    // An older calibration is offered for conversion on the adjust page.
    const QString old = w.rows().filter("1400").value(0);
    w.selectRow(old);
    EXPECT_TRUE(w.find<QWidget>("BConvCal")->isVisible());
    // The search text narrows the rows; clearing it restores them before the next selection.
    w.find<QLineEdit>("ELibrarySearch")->setText("1600");
    EXPECT_EQ(w.rows(), QStringList{"Demo 1600 LPG"});
    w.find<QLineEdit>("ELibrarySearch")->clear();
    w.selectRow("Demo 1600 LPG");
    EXPECT_FALSE(w.find<QWidget>("BConvCal")->isVisible());
    render(*w.form, "library_adjust_all.png");
}

TEST(LibraryGui, AdjustWithOkSavesGainDeadTimeAndIdentification) {
    Installation inst;
    Window w(inst);
    w.showSheet("TSAdjust");
    // The root is selected without waiting for the ECU, because adjusting with OK works on the
    // file alone.
    w.find<QTreeWidget>("TVSoftware")
        ->setCurrentItem(w.find<QTreeWidget>("TVSoftware")->topLevelItem(0));
    w.selectRow("Demo 1600 LPG");
    const std::string file = inst.calibration("930413/demo_1600.klc");
    // Values are read through the CLI before the dialog opens, to check the scaling afterwards.
    const auto before = dumpedValues(file);
    bool seen = false;
    // The callback must be registered before the click, because the click blocks inside the modal
    // dialog.
    w.whenShown<QDialog>("TChangeDlg", [&](QDialog& d) {
        seen = true;
        auto* tabs = d.findChild<QTabWidget*>("PCAdjust");
        // Renders each visible tab, then returns to the first tab for the edits.
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i)) continue;
            tabs->setCurrentIndex(i);
            render(d, "change_dlg_" + tabs->widget(i)->objectName().toStdString() + ".png");
        }
        tabs->setCurrentIndex(0);
        const double gain = d.findChild<QLineEdit*>("EAdjGPI")->text().toDouble();
        // A slider at -20 means -20 percent, so the gain field becomes gain × 0.8, e.g. 2.50 →
        // 2.00.
        d.findChild<QSlider*>("TBGPI")->setValue(-20);
        EXPECT_EQ(d.findChild<QLineEdit*>("EditGPIPerc")->text(), "-20");
        EXPECT_NEAR(d.findChild<QLineEdit*>("EAdjGPI")->text().toDouble(), gain * 0.8,
                    0.01);  // gain is the rounded text
        // Non-numeric text in the dead time field falls back to "0.00".
        editField(d, "EAdjDTP", "abc");
        EXPECT_EQ(d.findChild<QLineEdit*>("EAdjDTP")->text(), "0.00");
        editField(d, "EAdjDTP", "1.25");
        auto* ident = d.findChild<QLineEdit*>("EAdjIdent");
        ident->setText("Adjusted");
        // setText does not emit editingFinished, so it is emitted here for the identification to
        // be taken.
        emit ident->editingFinished();
        // 1093, 1238 and the identification's table are listed before OK writes them.
        EXPECT_GE(d.findChild<QListWidget*>("LBPendingChanges")->count(), 3);
        render(d, "change_dlg_TSGeneral_changed.png");
        d.findChild<QPushButton*>("OKBtn")->click();
    });
    w.find<QPushButton>("BAdjustCal")->click();
    ASSERT_TRUE(seen);
    const auto after = dumpedValues(file);
    // 1238 is stored scaled by 0.8 and truncated to int, e.g. 250 → 200.
    EXPECT_EQ(after.at(1238), static_cast<int>(before.at(1238) * 0.8));
    EXPECT_NE(after.at(1093), before.at(1093));
    model::t_version saved;
    ASSERT_EQ(saved.read(file), 0);
    EXPECT_EQ(saved.name(), "Adjusted");
    int first = 0;
    // The identification is stored as characters in table 1042, so its first element is 'A' from
    // "Adjusted".
    ASSERT_TRUE(saved.tableElement(1042, 0, first));
    EXPECT_EQ(first, 'A');
    EXPECT_TRUE(w.rows().contains("Adjusted"));  // the list was read again
}

TEST(LibraryGui, ApplyUploadsIntoTheEcuAndUndoRestoresAValue) {
    Installation inst;
    Window w(inst);
    w.showSheet("TSAdjust");
    ASSERT_TRUE(w.waitForEcu());
    w.selectRow("Demo 1600 LPG");
    bool seen = false;
    w.whenShown<QDialog>("TChangeDlg", [&](QDialog& d) {
        seen = true;
        // Undo returns the dead time to its previous "0.00" and redo restores "0.40"; Apply then
        // sends the redone value.
        editField(d, "EAdjDTP", "0.40");
        d.findChild<QPushButton*>("BUndo")->click();
        EXPECT_EQ(d.findChild<QLineEdit*>("EAdjDTP")->text(), "0.00");
        d.findChild<QPushButton*>("BRedo")->click();
        EXPECT_EQ(d.findChild<QLineEdit*>("EAdjDTP")->text(), "0.40");
        d.findChild<QPushButton*>("ApplyBtn")->click();
        EXPECT_TRUE(d.isVisible());  // Apply keeps the dialog open
        d.findChild<QPushButton*>("CancelBtn")->click();
    });
    w.find<QPushButton>("BAdjustCal")->click();
    ASSERT_TRUE(seen);
    // The streamed text is built only when the check fails, that is, only when an error exists.
    EXPECT_TRUE(w.dialogs.texts(Kind::Error).empty()) << w.dialogs.texts(Kind::Error).front();
    // The ECU holds the applied dead time: read it back once the window lets go of the line.
    w.form->close();
    auto read =
        testsupport::runTool("calstation-cli", {"--program-dir", inst.dir.str(), "--json", "read",
                                                "--port", inst.sim->device(), "--id", "1093"});
    const auto j = testsupport::lastJson(read.out);
    EXPECT_EQ(read.status, 0) << read.err;
    // The default of -1 makes a missing value field fail the near-check instead of throwing.
    EXPECT_NEAR(j.value("value", -1.0), 0.40, 1e-6) << read.out;
}

TEST(LibraryGui, UploadWithoutEcuWaitsInTheNotReadyWindowThenUploads) {
    // The installation is given this link as its port, but nothing exists at that path yet, so no
    // ECU is reachable.
    TempDir linkDir("calstation-line");
    const std::string link = linkDir.file("ecu-line");
    Installation inst(link);
    Window w(inst);
    w.view().openOn(app::library::LibraryPage::Upload, "");
    w.showSheet("TSUpload");
    w.selectRow("Demo 1600 LPG");
    // The simulator runs on a pty, but the library cannot see it until the link points to its
    // device.
    SimProcess sim({"--pty", "--program-dir", inst.dir.str()});
    bool shown = false;
    w.whenShown<QDialog>("TUpldNotReady", [&](QDialog& d) {
        shown = true;
        render(d, "library_upload_not_ready.png");
        // Creating the link while the not-ready window is open is what lets the connection appear
        // and the upload go on.
        std::filesystem::create_symlink(sim.device(), link);
    });
    render(*w.form, "library_upload_page.png");
    // The click returns only after the whole not-ready wait and the upload.
    w.find<QPushButton>("BUploadCal")->click();
    EXPECT_TRUE(shown);
    EXPECT_THAT(w.dialogs.texts(Kind::Info), Contains("Calibration loaded into ECU"));
    EXPECT_TRUE(w.dialogs.texts(Kind::Error).empty());
}

TEST(LibraryGui, AVersionMismatchAsksConvertsStoresAndUploads) {
    Installation inst;
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu());
    w.view().openOn(app::library::LibraryPage::Upload, "");
    w.showSheet("TSUpload");
    auto* tree = w.find<QTreeWidget>("TVSoftware");
    tree->setCurrentItem(tree->topLevelItem(0));
    const QString old = w.rows().filter("1400").value(0);
    ASSERT_FALSE(old.isEmpty());
    w.selectRow(old);
    // The single answer accepts the conversion offered for the mismatch.
    w.dialogs.confirmAnswers = {true};
    w.find<QPushButton>("BUploadCal")->click();
    EXPECT_THAT(w.dialogs.texts(Kind::Confirm),
                ElementsAre("Calibration and Software version do not match. Convert calibration?"));
    EXPECT_THAT(w.dialogs.texts(Kind::Info), Contains("Calibration loaded into ECU"));
    std::string name, software;
    bool stored = false;
    // Looks for a file in 930413 whose header names the old calibration and carries software
    // 93.04.13; a header read of 0 means it succeeded.
    for (const auto& e : std::filesystem::directory_iterator(inst.calibration("930413"))) {
        if (model::readCalibrationHeader(e.path().string(), name, software) == 0 &&
            name == old.toStdString())
            stored = software == "93.04.13";
    }
    EXPECT_TRUE(stored);
}

TEST(LibraryGui, CompareShowsTwoCalibrationsSideBySideWithTheDifferencesHighlighted) {
    Installation inst;
    const std::string first = inst.calibration("930413/demo_1600.klc");
    const std::string second = inst.calibration("930413/demo_1600_lean.klc");
    // The copy differs from the first file in 1093 (+25) and in table 1042's first element ('X'),
    // giving two differing rows.
    model::t_version copy;
    ASSERT_EQ(copy.read(first), 0);
    copy.setName("Demo lean");
    copy.setValue(1093, copy.valueOf(1093) + 25);
    copy.setTableElement(1042, 0, 'X');
    ASSERT_EQ(copy.write(second), 0);
    Window w(inst);
    w.showSheet("TSAdjust");
    ASSERT_TRUE(w.waitForEcu());
    w.selectRow("Demo 1600 LPG");
    // The compare's file dialog is answered with the second file.
    w.dialogs.fileAnswers = {second};
    bool seen = false;
    w.whenShown<QDialog>("TCompareDlg", [&](QDialog& d) {
        seen = true;
        auto& compare = static_cast<app::library::TCompareDlg&>(d);
        EXPECT_EQ(compare.differingRows(), 2);  // 1093 and table 1042
        render(d, "library_compare.png");
        // With only differences shown, two top-level rows remain: 1093 and table 1042, whose
        // single child is the changed element.
        d.findChild<QCheckBox*>("CBOnlyDifferences")->setChecked(true);
        auto* tree = d.findChild<QTreeWidget*>("TVCompare");
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith("1093"));
        EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
        render(d, "library_compare_differences.png");
        // Rejecting closes the modal dialog so that trigger returns.
        d.reject();
    });
    w.find<QAction>("MICompare")->trigger();
    EXPECT_TRUE(seen);
}

// The ECU's working copy after an upload with save and one write differs from the file in
// exactly the written value.
TEST(LibraryGui, CompareWithEcuShowsWhatWasWrittenSinceTheUpload) {
    Installation inst;
    const std::string file = inst.calibration("930413/demo_1600.klc");
    // Prepends the installation's program directory and --json to each CLI call.
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--program-dir", inst.dir.str(), "--json"});
        return testsupport::runTool("calstation-cli", args);
    };
    // After the upload with save, the write of 1238 makes the ECU working copy differ from the
    // file in that one value.
    ASSERT_EQ(cli({"upload", "--port", inst.sim->device(), file, "--save"}).status, 0);
    ASSERT_EQ(cli({"write", "--port", inst.sim->device(), "--id", "1238", "3.0"}).status, 0);
    Window w(inst);
    w.showSheet("TSAdjust");
    ASSERT_TRUE(w.waitForEcu());
    w.selectRow("Demo 1600 LPG");
    bool seen = false;
    w.whenShown<QDialog>("TCompareDlg", [&](QDialog& d) {
        seen = true;
        auto& compare = static_cast<app::library::TCompareDlg&>(d);
        EXPECT_EQ(compare.differingRows(), 1);
        d.findChild<QCheckBox*>("CBOnlyDifferences")->setChecked(true);
        auto* tree = d.findChild<QTreeWidget*>("TVCompare");
        EXPECT_EQ(tree->headerItem()->text(2), "ECU working copy");
        // Guarded so that an empty tree does not dereference a missing row; the count is already
        // checked above.
        if (tree->topLevelItemCount() > 0) {
            EXPECT_TRUE(tree->topLevelItem(0)->text(0).startsWith("1238"));
        }
        render(d, "library_compare_ecu.png");
        d.reject();
    });
    w.find<QAction>("MICompareEcu")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(w.dialogs.texts(Kind::Error).empty()) << w.dialogs.texts(Kind::Error).front();
}
