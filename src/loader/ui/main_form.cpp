/*
 * Builds the window that picks an image file, a COM name and an ECU type, and starts the loading
 * dialog. The constructor lays out the widgets and fills in the default services. FormCreate then
 * fills the port box and restores the three choices from section FlashSoftware, and done writes
 * them back through FormClose. BLoadClick turns the current choices into a FlashJob and runs it
 * modally, either in a TLoaderDlg or through the injected runLoader. The default port opener
 * rereads the settings file at each open.
 */
#include "loader/ui/main_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "common/dialogs.h"
#include "common/ini_file.h"
#include "loader/loader_ports.h"
#include "loader/ui/loader_dlg.h"

namespace cs::loader {

namespace {
// The COM names a fitter can choose, as the main program offers them.
constexpr int kFirstComPort = 1;
// Inclusive bound: listComPorts yields fifteen entries, COM1 to COM15.
constexpr int kLastComPort = 15;
// Wide enough for a full image path without scrolling at once.
constexpr int kFileEditMinimumWidth = 360;
// Room beside a button's caption, so that "Load to ECU" does not touch the button's edges.
constexpr int kButtonCaptionPadding = 24;
const char* const kEcuTypes[] = {"VKB310", "V8200"};

// Rereads the file at each call, so every caller sees the settings as they are on disk at that
// moment.
IniFile loadSettings(const std::string& path) {
    IniFile settings;
    settings.load(path);
    return settings;
}

void nameWidget(QWidget* widget, const QString& caption) {
    widget->setAccessibleName(caption);
    widget->setAccessibleDescription(widget->objectName());
}

// Drops every '&' mnemonic marker: "&Load to ECU" becomes "Load to ECU".
QString withoutMnemonic(QString caption) {
    return caption.remove('&');
}
}  // namespace

std::vector<PortEntry> listComPorts(const std::string& settingsPath) {
    const IniFile settings = loadSettings(settingsPath);
    std::vector<PortEntry> entries;
    for (int n = kFirstComPort; n <= kLastComPort; ++n) {
        // Starts as not opening; only a successful open below sets it.
        PortEntry entry{"COM" + std::to_string(n), {}, false};
        entry.device = loaderDevicePath(entry.name, settings);
        // The device is only probed and is closed at once, so listing leaves no port held open.
        if (auto port = serial::openPosixPort(entry.device)) {
            port->close();
            entry.opens = true;
        }
        // Pushed whether or not it opened, so the list's order and length stay fixed.
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string portEntryText(const PortEntry& entry) {
    return entry.name + "  " + entry.device + (entry.opens ? "" : " (absent)");
}

TMainForm::TMainForm(std::string settingsPath, const LoaderTexts& texts, MainFormServices services,
                     QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      settingsPath_(std::move(settingsPath)),
      texts_(texts),
      services_(std::move(services)) {
    setObjectName("TMainForm");
    setWindowTitle("Dravik Dodazi ECU Loader");

    GBFile = new QGroupBox("File to load", this);
    GBFile->setObjectName("GBFile");
    EFileName = new QLineEdit(GBFile);
    EFileName->setObjectName("EFileName");
    EFileName->setMinimumWidth(kFileEditMinimumWidth);
    CBPort = new QComboBox(GBFile);
    CBPort->setObjectName("CBPort");
    // Grows to the longest entry, so a device path followed by "(absent)" is shown whole.
    CBPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fileLabel_ = new QLabel("&Image file:", GBFile);
    // The buddy lets the label's mnemonic move focus to the edit.
    fileLabel_->setBuddy(EFileName);
    portLabel_ = new QLabel("&Port:", GBFile);
    portLabel_->setBuddy(CBPort);
    auto* fileLayout = new QGridLayout(GBFile);
    fileLayout->addWidget(fileLabel_, 0, 0);
    fileLayout->addWidget(EFileName, 0, 1);
    fileLayout->addWidget(portLabel_, 1, 0);
    fileLayout->addWidget(CBPort, 1, 1, Qt::AlignLeft);
    fileLayout->setColumnStretch(1, 1);

    RGEcu = new QGroupBox("ECU Type", this);
    RGEcu->setObjectName("RGEcu");
    ecuButtons_ = new QButtonGroup(this);
    auto* ecuLayout = new QVBoxLayout(RGEcu);
    int id = 0;
    for (const char* type : kEcuTypes) {
        auto* button = new QRadioButton(type, RGEcu);
        // Button ids equal the index in kEcuTypes. ecuAddress, the saved "ECU" value and
        // FormCreate all rely on id 0 being the first type.
        button->setObjectName("RGEcuItem" + QString::number(id));
        ecuButtons_->addButton(button, id++);
        ecuLayout->addWidget(button);
    }

    PButtons = new QWidget(this);
    PButtons->setObjectName("PButtons");
    BBrowse = new QPushButton("&Browse", PButtons);
    BBrowse->setObjectName("BBrowse");
    BLoad = new QPushButton("&Load to ECU", PButtons);
    BLoad->setObjectName("BLoad");
    // Default button: Enter pressed in the form starts the load.
    BLoad->setDefault(true);
    for (auto* button : {BBrowse, BLoad})
        button->setMinimumWidth(button->sizeHint().width() + kButtonCaptionPadding);
    auto* buttonLayout = new QHBoxLayout(PButtons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(BBrowse);
    buttonLayout->addWidget(BLoad);
    connect(BBrowse, &QPushButton::clicked, this, [this] { BBrowseClick(); });
    connect(BLoad, &QPushButton::clicked, this, [this] { BLoadClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GBFile);
    layout->addWidget(RGEcu);
    layout->addWidget(PButtons);
    // The window takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    nameForAssistiveTools();

    if (!services_.listPorts)
        services_.listPorts = [path = settingsPath_] { return listComPorts(path); };
    // Opened through the same [Ports] section the port box shows, so the device listed is
    // the device programmed.
    if (!services_.openPort)
        services_.openPort = [path = settingsPath_](const std::string& name) {
            return serial::openPosixPort(loaderDevicePath(name, loadSettings(path)));
        };
    // Must come last: it calls listPorts, which is set just above, and fills widgets made earlier.
    FormCreate();
}

// Screen readers and UI automation find each control by its name (the description) and read
// its caption (the accessible name).
void TMainForm::nameForAssistiveTools() {
    nameWidget(this, windowTitle());
    nameWidget(GBFile, GBFile->title());
    nameWidget(EFileName, withoutMnemonic(fileLabel_->text()).remove(':'));
    nameWidget(CBPort, withoutMnemonic(portLabel_->text()).remove(':'));
    nameWidget(RGEcu, RGEcu->title());
    for (auto* button : ecuButtons_->buttons()) nameWidget(button, button->text());
    nameWidget(PButtons, "Buttons");
    nameWidget(BBrowse, withoutMnemonic(BBrowse->text()));
    nameWidget(BLoad, withoutMnemonic(BLoad->text()));
}

void TMainForm::fillPortBox() {
    // Each item shows the device text but stores the bare COM name as its data, which findData and
    // portName match on.
    for (const auto& entry : services_.listPorts())
        CBPort->addItem(QString::fromStdString(portEntryText(entry)),
                        QString::fromStdString(entry.name));
}

void TMainForm::FormCreate() {
    fillPortBox();
    const IniFile settings = loadSettings(settingsPath_);
    const std::string port = settings.getString(kFlashSettingsSection, "ComPort", "COM1");
    EFileName->setText(
        QString::fromStdString(settings.getString(kFlashSettingsSection, "Filename")));
    const long ecu = settings.getInt(kFlashSettingsSection, "ECU", 0);
    // An out-of-range id such as 5 finds no button and leaves no type checked. checkedId is then
    // -1, which ecuAddress treats as the second type.
    if (auto* button = ecuButtons_->button(static_cast<int>(ecu))) button->setChecked(true);
    const int index = CBPort->findData(QString::fromStdString(port));
    // A saved name that is no longer listed, e.g. "COM20", gives -1 from findData and selects the
    // first entry.
    CBPort->setCurrentIndex(index >= 0 ? index : 0);
}

uint8_t TMainForm::ecuAddress() const {
    // Any id but 0, including -1 when nothing is checked, gives the second address.
    return ecuButtons_->checkedId() == 0 ? kEcuAddressVkb : kEcuAddressV8200;
}

std::string TMainForm::portName() const {
    return CBPort->currentData().toString().toStdString();
}

void TMainForm::FormClose() {
    IniFile settings;
    // Loading first keeps every other key and section of the file, such as [Ports], when it is
    // saved.
    settings.load(settingsPath_);
    settings.setString(kFlashSettingsSection, "Filename", EFileName->text().toStdString());
    settings.setString(kFlashSettingsSection, "ComPort", portName());
    // Stores -1 when no type is checked; FormCreate later finds no button for it.
    settings.setInt(kFlashSettingsSection, "ECU", ecuButtons_->checkedId());
    (void)settings.save(settingsPath_);  // the window is closing: nobody left to tell
}

// QDialog routes accept, reject and the close button through done, so the settings are saved on
// each way out before exec returns.
void TMainForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TMainForm::BBrowseClick() {
    const QString current = QFileInfo(EFileName->text()).absolutePath();
    // Example: "/data/x.ULP" opens in /data if that folder exists; an empty edit or a vanished
    // folder opens in the program's folder.
    const QString folder = !EFileName->text().isEmpty() && QFileInfo(current).isDir()
                               ? current
                               : QCoreApplication::applicationDirPath();
    std::optional<std::string> chosen;
    if (services_.dialogs) {
        chosen = services_.dialogs->openFile({"", folder.toStdString(), "ULP files (*.ULP)", ""});
    } else {
        // The platform dialog lists both letter cases of the extension; the injected one gets only
        // the uppercase filter.
        const QString path =
            QFileDialog::getOpenFileName(this, QString(), folder, "ULP files (*.ULP *.ulp)");
        // Cancelling gives an empty path, so chosen stays empty and the edit is left unchanged.
        if (!path.isEmpty()) chosen = path.toStdString();
    }
    if (chosen) EFileName->setText(QString::fromStdString(*chosen));
    // Brings the form back to the front once the file dialog has closed.
    activateWindow();
    raise();
}

void TMainForm::BLoadClick() {
    // The job takes the edit text as typed; nothing here checks that the file exists.
    FlashJob job{EFileName->text().toStdString(), portName(), ecuAddress()};
    if (services_.runLoader) {
        services_.runLoader(job, this);
    } else {
        // No sleeper is passed, so the dialog waits for real. It lives on the stack and is
        // destroyed when exec returns.
        TLoaderDlg dialog(job, texts_, services_.openPort, this);
        // Only the file name is shown: "/data/a.ULP" becomes "a.ULP".
        dialog.setFileNameLabel(QFileInfo(EFileName->text()).fileName());
        dialog.exec();
    }
    activateWindow();
    raise();
}

}  // namespace cs::loader
