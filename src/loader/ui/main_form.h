#pragma once
// The library's own window: choose the image file, the port and the ECU type, and start the
// loading dialog. Settings live in section "FlashSoftware" of the settings file.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "loader/flash_sequence.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace cs {
class Dialogs;
}

namespace cs::loader {

constexpr const char* kFlashSettingsSection = "FlashSoftware";

struct MainFormServices {
    // The COM names that open; default: COM1..COM30 probed on the platform.
    std::function<std::vector<std::string>()> listPorts;
    PortOpener openPort;         // default: openLoaderPort
    Dialogs* dialogs = nullptr;  // file dialog; default: the platform's
    // Shows the loading dialog modally; default: a TLoaderDlg.
    std::function<void(const FlashJob& job, QWidget* parent)> runLoader;
};

class TMainForm : public QDialog {
  public:
    TMainForm(std::string settingsPath, const LoaderTexts& texts, MainFormServices services = {},
              QWidget* parent = nullptr);

    // ECU address of the selected type: the first item is 0x79, any other 0x10.
    uint8_t ecuAddress() const;

  protected:
    void done(int result) override;

  private:
    void FormCreate();
    void FormClose();
    void BBrowseClick();
    void BLoadClick();

    std::string settingsPath_;
    const LoaderTexts& texts_;
    MainFormServices services_;
    QGroupBox* GBFile;
    QLineEdit* EFileName;
    QComboBox* CBPort;
    QGroupBox* RGEcu;
    QButtonGroup* ecuButtons_;
    QWidget* PButtons;
    QPushButton* BBrowse;
    QPushButton* BLoad;
};

// COM1..COM30 that can be opened (and are closed again at once).
std::vector<std::string> probeComPorts();

}  // namespace cs::loader
