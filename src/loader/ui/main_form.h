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
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace cs {
class Dialogs;
}

namespace cs::loader {

constexpr const char* kFlashSettingsSection = "FlashSoftware";

// A COM name as the port box lists it: the device it stands for on this machine and whether
// that device opened when the window was made.
struct PortEntry {
    std::string name;  // "COM3"
    std::string device;
    bool opens = false;
};

struct MainFormServices {
    // Default: listComPorts through the [Ports] section of the window's settings file.
    std::function<std::vector<PortEntry>()> listPorts;
    // Default: the COM name mapped through the same settings file, then opened.
    PortOpener openPort;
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
    // COM name of the port box's entry (the box itself also shows the device).
    std::string portName() const;

  protected:
    void done(int result) override;

  private:
    void FormCreate();
    void FormClose();
    void BBrowseClick();
    void BLoadClick();
    void fillPortBox();
    void nameForAssistiveTools();

    std::string settingsPath_;
    const LoaderTexts& texts_;
    MainFormServices services_;
    QGroupBox* GBFile;
    QLabel* fileLabel_;
    QLineEdit* EFileName;
    QLabel* portLabel_;
    QComboBox* CBPort;
    QGroupBox* RGEcu;
    QButtonGroup* ecuButtons_;
    QWidget* PButtons;
    QPushButton* BBrowse;
    QPushButton* BLoad;
};

// COM1..COM15, each with the device it maps to through section [Ports] of the settings file
// (or /dev/ttyUSB(n-1)) and whether that device opens (it is closed again at once). Every name
// is listed: a fitter sees which device a COM name means even before the adapter is plugged in.
std::vector<PortEntry> listComPorts(const std::string& settingsPath);
// What the port box shows for an entry: "COM1  /dev/ttyUSB0" or "COM2  /dev/ttyUSB1 (absent)".
std::string portEntryText(const PortEntry& entry);

}  // namespace cs::loader
