// The loader's windows, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "common/ini_file.h"
#include "loader/loader_test_support.h"
#include "loader/ui/loader_dlg.h"
#include "loader/ui/main_form.h"

namespace cs::loader {
namespace {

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
    void sleep(std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return open_; });
    }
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
    EXPECT_FALSE(ok->isEnabled());
    dialog.reject();  // Escape does not close a running dialog
    EXPECT_TRUE(dialog.isVisible());

    gate.open();
    QElapsedTimer timer;
    timer.start();
    while (!dialog.sequenceEnded() && timer.elapsed() < 10000) QApplication::processEvents();
    ASSERT_TRUE(dialog.sequenceEnded());
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.resultCode(), kProgrammed);
    const QStringList lines = memo->toPlainText().split('\n');
    EXPECT_EQ(lines.front(), "Processing file. . . ");
    EXPECT_EQ(lines.back(), "File loading ready (press OK to continue)");
    EXPECT_EQ(bar->value(), bar->maximum());
    ok->click();
    EXPECT_FALSE(dialog.isVisible());
}

TEST(LoaderDialog, RetryDotsReplaceTheLastMemoLine) {
    app();
    auto ecu = std::make_shared<test::ScriptedEcu>();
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
    services.listPorts = [] { return std::vector<std::string>{"COM1", "COM4"}; };
    services.runLoader = [&](const FlashJob& job, QWidget*) { started = job; };
    {
        TMainForm form(settings, texts, services);
        EXPECT_EQ(form.findChild<QComboBox*>("CBPort")->currentText(), "COM4");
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

        radios[0]->setChecked(true);
        form.findChild<QComboBox*>("CBPort")->setCurrentIndex(0);
        form.findChild<QLineEdit*>("EFileName")->setText("/tmp/y.ULP");
        form.show();
        form.close();
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(settings));
    EXPECT_EQ(ini.getString("FlashSoftware", "ComPort"), "COM1");
    EXPECT_EQ(ini.getString("FlashSoftware", "Filename"), "/tmp/y.ULP");
    EXPECT_EQ(ini.getInt("FlashSoftware", "ECU", -1), 0);
}

TEST(LoaderMainForm, UnknownPortSelectsTheFirstEntry) {
    app();
    const auto settings = test::writeTempFile("calstation.ini", "[FlashSoftware]\nComPort=COM9\n");
    LoaderTexts texts;
    MainFormServices services;
    services.listPorts = [] { return std::vector<std::string>{"COM2", "COM3"}; };
    TMainForm form(settings, texts, services);
    EXPECT_EQ(form.findChild<QComboBox*>("CBPort")->currentText(), "COM2");
    EXPECT_EQ(form.ecuAddress(), kEcuAddressVkb);
}

}  // namespace
}  // namespace cs::loader
