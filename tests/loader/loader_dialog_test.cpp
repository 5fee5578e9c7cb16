// The loader's windows, offscreen; the last test flashes the virtual ECU on a pseudo-terminal
// through the library's own window and renders both windows to build/renders/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>

#include "common/ini_file.h"
#include "loader/loader_ports.h"
#include "loader/loader_test_support.h"
#include "loader/ui/loader_dlg.h"
#include "loader/ui/main_form.h"
#include "support/sim_process.h"

namespace cs::loader {
namespace {

// Creates one QApplication on the first call and returns it on every later one, so each test can
// call it first whatever order gtest runs them in; argc and argv are static because QApplication
// keeps referring to them for as long as it lives.
QApplication& app() {
    static int argc = 1;
    static char name[] = "loader_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// A sleeper that holds the sequence until the test lets it go.
class GateSleeper : public Sleeper {
  public:
    // Ignores the requested duration and blocks the calling worker thread until open() has been
    // called; open_ is never reset, so once the gate is open every later pause returns at once.
    void sleep(std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }
    // The flag is set under the mutex before notifying, so a waiter checking its predicate cannot
    // miss the change.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(LoaderDialog, OkStaysDisabledUntilTheSequenceHasEnded) {
    app();
    auto ecu = std::make_shared<test::ScriptedEcu>();
    const auto image = test::writeTempFile("image.ULP", test::srecImage(0x1000, {1, 2, 3}));
    LoaderTexts texts;
    GateSleeper gate;
    // The factory gives every opened port a ScriptedPort on the same ScriptedEcu, and the
    // GateSleeper holds the worker at its first pause until the test opens it.
    TLoaderDlg dialog(
        {image, "COM2", kEcuAddressVkb}, texts,
        [ecu](const std::string&) -> std::unique_ptr<serial::SerialPort> {
            return std::make_unique<test::ScriptedPort>(ecu);
        },
        nullptr, &gate);
    dialog.show();
    auto* ok = dialog.findChild<QPushButton*>("OK");
    auto* memo = dialog.findChild<QPlainTextEdit*>("MText");
    auto* bar = dialog.findChild<QProgressBar*>("ProgressBar");
    ASSERT_TRUE(ok && memo && bar);

    // The worker waits at its first pause: the dialog is live and OK cannot be pressed.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    // Twenty rounds of event processing give the dialog time to show its running state while the
    // worker stays held.
    EXPECT_FALSE(ok->isEnabled());
    dialog.reject();  // Escape does not close a running dialog
    EXPECT_TRUE(dialog.isVisible());

    gate.open();
    // After the gate opens, the loop below processes events for at most 10000 ms until
    // sequenceEnded() turns true, so a stuck sequence fails the ASSERT instead of hanging.
    QElapsedTimer timer;
    timer.start();
    while (!dialog.sequenceEnded() && timer.elapsed() < 10000) QApplication::processEvents();
    ASSERT_TRUE(dialog.sequenceEnded());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.resultCode(), kProgrammed);
    // The memo must open with the processing message and close with the OK prompt, and the bar
    // must stand at its maximum.
    const QStringList lines = memo->toPlainText().split('\n');
    EXPECT_EQ(lines.front(), "Processing file. . . ");
    EXPECT_EQ(lines.back(), "File loading ready (press OK to continue)");
    EXPECT_EQ(bar->value(), bar->maximum());
    // Once the sequence has ended, OK is enabled and clicking it hides the dialog, unlike the
    // reject() above.
    ok->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(LoaderDialog, RetryDotsReplaceTheLastMemoLine) {
    app();
    auto ecu = std::make_shared<test::ScriptedEcu>();
    // Only the single-byte request 0x81 goes unanswered, so every attempt at it times out and the
    // sequence ends with kNoCommunication.
    ecu->silent = [](const test::Bytes& r) { return r.size() == 1 && r[0] == 0x81; };
    const auto image = test::writeTempFile("image.ULP", test::srecImage(0x1000, {1}));
    LoaderTexts texts;
    test::CountingSleeper sleeper;
    TLoaderDlg dialog(
        {image, "COM2", kEcuAddressVkb}, texts,
        [ecu](const std::string&) -> std::unique_ptr<serial::SerialPort> {
            return std::make_unique<test::ScriptedPort>(ecu);
        },
        nullptr, &sleeper);
    dialog.show();
    QElapsedTimer timer;
    timer.start();
    while (!dialog.sequenceEnded() && timer.elapsed() < 10000) QApplication::processEvents();
    ASSERT_TRUE(dialog.sequenceEnded());
    const QStringList lines = dialog.findChild<QPlainTextEdit*>("MText")->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], "COM2 opened for communication");
    // Retries extend one row of dots instead of adding lines, so the row of ten dots follows the
    // port message directly.
    EXPECT_EQ(lines[2], "..........");
    EXPECT_EQ(dialog.resultCode(), kNoCommunication);
}

TEST(LoaderMainForm, SettingsOfSectionFlashSoftware) {
    app();
    const auto settings = test::writeTempFile(
        "calstation.ini", "[FlashSoftware]\nComPort=COM4\nFilename=/tmp/x.ULP\nECU=1\n");
    LoaderTexts texts;
    std::optional<FlashJob> started;
    MainFormServices services;
    // Stub port list. The form shows these entries, each as name, two spaces and device, instead
    // of looking at real devices.
    services.listPorts = [] {
        return std::vector<PortEntry>{{"COM1", "/dev/ttyUSB0", true}, {"COM4", "/dev/pts/9", true}};
    };
    // Records the job instead of opening the loading dialog, so the BLoad click returns at once
    // with the chosen port and address.
    services.runLoader = [&](const FlashJob& job, QWidget*) { started = job; };
    {
        TMainForm form(settings, texts, services);
        EXPECT_EQ(form.portName(), "COM4");
        EXPECT_EQ(form.findChild<QComboBox*>("CBPort")->currentText(), "COM4  /dev/pts/9");
        EXPECT_EQ(form.findChild<QLineEdit*>("EFileName")->text(), "/tmp/x.ULP");
        EXPECT_EQ(form.ecuAddress(), kEcuAddressV8200);
        auto radios = form.findChild<QWidget*>("RGEcu")->findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), 2);
        EXPECT_EQ(radios[1]->text(), "V8200");
        EXPECT_TRUE(radios[1]->isChecked());

        form.findChild<QPushButton*>("BLoad")->click();
        ASSERT_TRUE(started);
        EXPECT_EQ(started->portName, "COM4");
        EXPECT_EQ(started->ecuAddress, kEcuAddressV8200);

        // These changes must reach the INI file, which is read below once the form has been shown,
        // closed and destroyed at the end of the block.
        radios[0]->setChecked(true);
        form.findChild<QComboBox*>("CBPort")->setCurrentIndex(0);
        form.findChild<QLineEdit*>("EFileName")->setText("/tmp/y.ULP");
        form.show();
        form.close();
    }
    // The file now holds the new port name, the new file and ECU index 0 for the first radio
    // button.
    IniFile ini;
    ASSERT_TRUE(ini.load(settings));
    EXPECT_EQ(ini.getString("FlashSoftware", "ComPort"), "COM1");
    EXPECT_EQ(ini.getString("FlashSoftware", "Filename"), "/tmp/y.ULP");
    EXPECT_EQ(ini.getInt("FlashSoftware", "ECU", -1), 0);
}

TEST(LoaderMainForm, UnknownPortSelectsTheFirstEntry) {
    app();
    // COM9 is not listed, so the first entry is chosen even though it cannot be opened; with no
    // ECU key the address stays kEcuAddressVkb.
    const auto settings = test::writeTempFile("calstation.ini", "[FlashSoftware]\nComPort=COM9\n");
    LoaderTexts texts;
    MainFormServices services;
    services.listPorts = [] {
        return std::vector<PortEntry>{{"COM2", "/dev/ttyUSB1", false}, {"COM3", "/dev/x", true}};
    };
    TMainForm form(settings, texts, services);
    EXPECT_EQ(form.portName(), "COM2");
    EXPECT_EQ(form.ecuAddress(), kEcuAddressVkb);
}

}  // namespace
}  // namespace cs::loader

namespace cs::loader {
namespace {

// Every COM name is listed, with the device of [Ports] where one is set, so a fitter sees which
// device a name means even when no adapter is plugged in.
TEST(LoaderMainForm, PortBoxListsComOneToFifteenWithTheirDevices) {
    app();
    const auto settings =
        test::writeTempFile("calstation.ini", "[Ports]\nCOM3=/nonexistent/adapter\n");
    // Names without a device in [Ports] get /dev/ttyUSB(n-1), so COM15 maps to /dev/ttyUSB14.
    // COM3's configured path does not exist, so opens is false and its text gets the "(absent)"
    // suffix.
    const auto entries = listComPorts(settings);
    ASSERT_EQ(entries.size(), 15u);
    EXPECT_EQ(entries.front().name, "COM1");
    EXPECT_EQ(entries.back().name, "COM15");
    EXPECT_EQ(entries[2].device, "/nonexistent/adapter");
    EXPECT_FALSE(entries[2].opens);
    EXPECT_EQ(entries[14].device, "/dev/ttyUSB14");
    EXPECT_EQ(portEntryText(entries[2]), "COM3  /nonexistent/adapter (absent)");
    EXPECT_EQ(portEntryText({"COM1", "/dev/pts/4", true}), "COM1  /dev/pts/4");

    LoaderTexts texts;
    // The two-argument constructor fills the box with the same fifteen ports from the settings
    // file.
    TMainForm form(settings, texts);
    auto* box = form.findChild<QComboBox*>("CBPort");
    ASSERT_EQ(box->count(), 15);
    EXPECT_EQ(form.portName(), "COM1");  // nothing stored: the default
    EXPECT_EQ(box->itemText(2).toStdString(), "COM3  /nonexistent/adapter (absent)");
}

// objectName, accessible name (caption) and accessible description (objectName) of each
// control, so that screen readers and UI automation find and read them.
struct NamedControl {
    const char* objectName;
    const char* caption;
};

// The window itself is matched by its own objectName because findChild searches only descendants.
// A failed ASSERT_NE returns from this helper only, skipping the remaining controls, while the
// test goes on.
void expectNamed(const QWidget& window, std::initializer_list<NamedControl> controls) {
    for (const auto& c : controls) {
        SCOPED_TRACE(c.objectName);
        auto* w = window.objectName() == c.objectName ? const_cast<QWidget*>(&window)
                                                      : window.findChild<QWidget*>(c.objectName);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->accessibleName().toStdString(), c.caption);
        EXPECT_EQ(w->accessibleDescription().toStdString(), c.objectName);
    }
}

// Each button and field shows its whole caption or content.
void expectNothingClipped(const QWidget& window) {
    // Hidden widgets and labels are skipped; every other widget must be at least as large as its
    // minimum size hint in both directions.
    for (auto* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || qobject_cast<QLabel*>(w)) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
    // Buttons must also reach their full preferred width, which is stricter than the minimum hint
    // checked above.
    for (auto* b : window.findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->width(), b->sizeHint().width());
    }
}

std::filesystem::path renderDir() {
    // Puts the renders folder beside the folder that binDir() returns, creating it on each call if
    // needed.
    auto dir = std::filesystem::path(testsupport::binDir()).parent_path() / "renders";
    std::filesystem::create_directories(dir);
    return dir;
}

void render(QWidget& w, const std::string& name) {
    // grab() paints the widget into a pixmap, and the .png extension picks the format; a failed
    // save names the file in the failure message.
    EXPECT_TRUE(w.grab().save(QString::fromStdString((renderDir() / name).string()))) << name;
}

// The fitter's path: the library's window with COM1 mapped to an empty virtual ECU, "Load to
// ECU", the loading dialog until the sequence has ended, OK. Both windows are rendered at the
// end of the flash.
TEST(LoaderWindows, FlashAnEmptyEcuThroughTheLibraryWindow) {
    app();
    // Starts the simulator with an empty ECU. Its device() is the pseudo-terminal that [Ports]
    // maps to COM1 below, so an empty path means the flash cannot take place.
    testsupport::SimProcess sim({"--empty"});
    ASSERT_FALSE(sim.device().empty());
    // 600 pattern bytes at 0x1000 make a 38-record image: 37 full records of 16 bytes and one of
    // 8.
    const auto image =
        test::writeTempFile("GASKIT-93.ULP", test::srecImage(0x1000, test::patternBytes(600, 7)));
    const auto settings = test::writeTempFile(
        "calstation.ini", "[Ports]\nCOM1=" + sim.device() + "\n[FlashSoftware]\nFilename=" + image +
                              "\nComPort=COM1\nECU=0\n");
    LoaderTexts texts;
    TMainForm form(settings, texts);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Dravik Dodazi ECU Loader");
    EXPECT_EQ(form.findChild<QComboBox*>("CBPort")->currentText().toStdString(),
              "COM1  " + sim.device());
    expectNamed(form, {{"TMainForm", "Dravik Dodazi ECU Loader"},
                       {"GBFile", "File to load"},
                       {"EFileName", "Image file"},
                       {"CBPort", "Port"},
                       {"RGEcu", "ECU Type"},
                       {"RGEcuItem0", "VKB310"},
                       {"RGEcuItem1", "V8200"},
                       {"PButtons", "Buttons"},
                       {"BBrowse", "Browse"},
                       {"BLoad", "Load to ECU"}});
    expectNothingClipped(form);

    bool sawEnd = false;
    int result = -1;
    QTimer poll;
    poll.setInterval(50);
    // Runs inside the modal dialog's event loop, because the BLoad click does not return until the
    // dialog closes. Every 50 ms it looks for the dialog among the form's children and acts once
    // the sequence has ended.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = form.findChild<TLoaderDlg*>();
        if (!dialog || !dialog->sequenceEnded()) return;
        poll.stop();
        sawEnd = true;
        result = dialog->resultCode();
        EXPECT_EQ(dialog->windowTitle(), "Loading ECU");
        expectNamed(*dialog, {{"TLoaderDlg", "Loading ECU"},
                              {"LFilename", "GASKIT-93.ULP"},
                              {"MText", "Messages"},
                              {"ProgressBar", "Progress"},
                              {"OK", "OK"}});
        expectNothingClipped(*dialog);
        // Both windows are rendered before OK is clicked, while they are still on screen.
        render(*dialog, "loader_dialog_flashed.png");
        render(form, "loader_main_window.png");
        dialog->findChild<QPushButton*>("OK")->click();
    });
    QTimer guard;  // a hung sequence fails the test instead of blocking it
    guard.setSingleShot(true);
    // On time-out only the poll stops; the failure is recorded and sawEnd stays false.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the sequence did not end";
        poll.stop();
    });
    poll.start();
    guard.start(60000);
    form.findChild<QPushButton*>("BLoad")->click();  // returns when the dialog has closed
    EXPECT_TRUE(sawEnd);
    EXPECT_EQ(result, kProgrammed);
    // The simulator process must exit with status 0 after the flash.
    EXPECT_EQ(sim.stop(), 0);
}

// What the main program's "upload software" shows: the dialog alone, its memo in the fitter's
// language, the port given as the device path, no file name on top.
TEST(LoaderWindows, DialogOfTheMainProgramSpeaksTheChosenLanguage) {
    app();
    testsupport::SimProcess sim({"--empty"});
    ASSERT_FALSE(sim.device().empty());
    const auto image =
        test::writeTempFile("GASKIT-93.ULP", test::srecImage(0x1000, test::patternBytes(300, 5)));
    // The quoted value loses its quotes but keeps its trailing space, which is why the memo must
    // start with that text and a newline.
    const auto language =
        test::writeTempFile("language.ini",
                            "[Nederlands]\nFlashMsgProcessingFile=\"Bestand verwerken. . . \"\n"
                            "FlashMsgEmptyECU=Lege ECU\nFlashMsgSelfCheckOK=Zelftest in orde\n");
    LoaderTexts texts;
    texts.loadLanguage(language, "Nederlands");
    // The port is the simulator's device path rather than a COM name, and openLoaderPort opens it
    // instead of a scripted factory.
    TLoaderDlg dialog({image, sim.device(), kEcuAddressVkb}, texts, openLoaderPort);
    dialog.show();
    QElapsedTimer timer;
    timer.start();
    while (!dialog.sequenceEnded() && timer.elapsed() < 60000) QApplication::processEvents();
    ASSERT_TRUE(dialog.sequenceEnded());
    EXPECT_EQ(dialog.resultCode(), kProgrammed);
    const QString memo = dialog.findChild<QPlainTextEdit*>("MText")->toPlainText();
    EXPECT_TRUE(memo.startsWith("Bestand verwerken. . . \n")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("\nLege ECU\n")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("\nZelftest in orde\n")) << memo.toStdString();
    expectNothingClipped(dialog);
    render(dialog, "loader_dialog_main_program.png");
    dialog.findChild<QPushButton*>("OK")->click();
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
}  // namespace cs::loader
