#include "loader/ui/main_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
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
constexpr int kProbedPorts = 30;
const char* const kEcuTypes[] = {"VKB310", "V8200"};
}  // namespace

std::vector<std::string> probeComPorts() {
    std::vector<std::string> names;
    for (int n = 1; n <= kProbedPorts; ++n) {
        const std::string name = "COM" + std::to_string(n);
        if (auto port = openLoaderPort(name)) {
            port->close();
            names.push_back(name);
        }
    }
    return names;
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
    CBPort = new QComboBox(GBFile);
    CBPort->setObjectName("CBPort");
    auto* fileLayout = new QVBoxLayout(GBFile);
    fileLayout->addWidget(EFileName);
    fileLayout->addWidget(CBPort);

    RGEcu = new QGroupBox("ECU Type", this);
    RGEcu->setObjectName("RGEcu");
    ecuButtons_ = new QButtonGroup(this);
    auto* ecuLayout = new QVBoxLayout(RGEcu);
    int id = 0;
    for (const char* type : kEcuTypes) {
        auto* button = new QRadioButton(type, RGEcu);
        ecuButtons_->addButton(button, id++);
        ecuLayout->addWidget(button);
    }

    PButtons = new QWidget(this);
    PButtons->setObjectName("PButtons");
    BBrowse = new QPushButton("&Browse", PButtons);
    BBrowse->setObjectName("BBrowse");
    BLoad = new QPushButton("&Load to ECU", PButtons);
    BLoad->setObjectName("BLoad");
    auto* buttonLayout = new QHBoxLayout(PButtons);
    buttonLayout->addWidget(BBrowse);
    buttonLayout->addWidget(BLoad);
    connect(BBrowse, &QPushButton::clicked, this, [this] { BBrowseClick(); });
    connect(BLoad, &QPushButton::clicked, this, [this] { BLoadClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GBFile);
    layout->addWidget(RGEcu);
    layout->addWidget(PButtons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!services_.listPorts) services_.listPorts = probeComPorts;
    if (!services_.openPort) services_.openPort = openLoaderPort;
    FormCreate();
}

void TMainForm::FormCreate() {
    for (const auto& name : services_.listPorts()) CBPort->addItem(QString::fromStdString(name));
    IniFile settings;
    settings.load(settingsPath_);
    const std::string port = settings.getString(kFlashSettingsSection, "ComPort", "COM1");
    EFileName->setText(
        QString::fromStdString(settings.getString(kFlashSettingsSection, "Filename")));
    const long ecu = settings.getInt(kFlashSettingsSection, "ECU", 0);
    if (auto* button = ecuButtons_->button(static_cast<int>(ecu))) button->setChecked(true);
    const int index = CBPort->findText(QString::fromStdString(port));
    CBPort->setCurrentIndex(index >= 0 ? index : 0);
}

uint8_t TMainForm::ecuAddress() const {
    return ecuButtons_->checkedId() == 0 ? kEcuAddressVkb : kEcuAddressV8200;
}

void TMainForm::FormClose() {
    IniFile settings;
    settings.load(settingsPath_);
    settings.setString(kFlashSettingsSection, "Filename", EFileName->text().toStdString());
    settings.setString(kFlashSettingsSection, "ComPort", CBPort->currentText().toStdString());
    settings.setInt(kFlashSettingsSection, "ECU", ecuButtons_->checkedId());
    (void)settings.save(settingsPath_);  // the window is closing: nobody left to tell
}

void TMainForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TMainForm::BBrowseClick() {
    const QString current = QFileInfo(EFileName->text()).absolutePath();
    const QString folder = !EFileName->text().isEmpty() && QFileInfo(current).isDir()
                               ? current
                               : QCoreApplication::applicationDirPath();
    std::optional<std::string> chosen;
    if (services_.dialogs) {
        chosen = services_.dialogs->openFile({"", folder.toStdString(), "ULP files (*.ULP)", ""});
    } else {
        const QString path =
            QFileDialog::getOpenFileName(this, QString(), folder, "ULP files (*.ULP *.ulp)");
        if (!path.isEmpty()) chosen = path.toStdString();
    }
    if (chosen) EFileName->setText(QString::fromStdString(*chosen));
    activateWindow();
    raise();
}

void TMainForm::BLoadClick() {
    FlashJob job{EFileName->text().toStdString(), CBPort->currentText().toStdString(),
                 ecuAddress()};
    if (services_.runLoader) {
        services_.runLoader(job, this);
    } else {
        TLoaderDlg dialog(job, texts_, services_.openPort, this);
        dialog.setFileNameLabel(QFileInfo(EFileName->text()).fileName());
        dialog.exec();
    }
    activateWindow();
    raise();
}

}  // namespace cs::loader
