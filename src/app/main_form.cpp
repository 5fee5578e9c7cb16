/*
 * Runs the main window. The constructor builds the pages, the page flow, the status bar model, the
 * progress window and the library view, then loads the ini file into the controls. formCreate,
 * called after the window is shown, creates and starts the communication thread, the display
 * ticker and the display timer. Each timer tick reads the thread's live values into DisplayInputs
 * and hands them to the ticker, which writes them through LiveDisplaySurface. Settings are held in
 * ini_, loaded from iniPath_. Closing the window stops the thread, reads the file again and writes
 * the form's values back. Controls are found by object name through control<T>.
 */
#include "app/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <cstdlib>
#include <filesystem>

#include "app/about_box.h"
#include "app/command_line.h"
#include "app/flow/window_flow_host.h"
#include "app/pages/analysis_page.h"
#include "app/pages/datalog_page.h"
#include "app/pages/static_page.h"
#include "app/library/qt_library_host.h"
#include "app/radio_group.h"
#include "app/settings/settings_page.h"
#include "app/startup_logo.h"
#include "app/status_panels.h"
#include "comm/ui/upld_cntr.h"
#include "comm/ui/upld_not_ready.h"
#include "common/dialogs.h"
#include "common/paths.h"
#include "serial/serial_port.h"
#include "widgets/dial_gauge.h"
#include "widgets/scope_trace.h"

namespace cs::app {

namespace {

constexpr int kWelcomePage = 5;
constexpr auto kDisplayInterval = std::chrono::milliseconds(100);
constexpr const char* kWindowCaption = "Dravik Kalo Tool";
// What ESoftwareId shows after the software text of the status bar.
constexpr const char* kSoftwareIdPadding = "     ";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// Order matters here. The flow host wraps the finished pages, and the status model and progress
// window must exist before the library wiring takes their pointers. The wiring's lambdas read
// thread_ only when called, because the thread is created later in formCreate. The language is
// applied right after the ini file loads, before readSettings selects items in the combos that
// applyLanguage refills.
TMainForm::TMainForm(MainFormSetup setup) : setup_(std::move(setup)) {
    buildWindow();
    createPages();
    flowHost_ = std::make_unique<flow::WindowFlowHost>(*this);
    flow_ = std::make_unique<flow::PageFlow>(*flowHost_);
    connectFlow();
    status_ = std::make_unique<comm::StatusBarModel>(language_);
    status_->onChange = [this](int panel) { showStatusPanel(panel); };
    progress_ = std::make_unique<comm::ui::UploadProgressWindow>(language_, this);
    library_ = library::attachLibraryView(
        {setup_.programDir, &language_, setup_.dialogs, status_.get(), progress_.get(),
         [this] { return thread_.get(); }, [this] { return software(); },
         [this] { return showUploadNotReady(); },
         [this] { return software() ? software()->identification : std::string(); }},
        control<QWidget>("TSAdjust"), control<QWidget>("TSUpload"));

    // Hidden sheets and the welcome layout.
    arrangeWelcomeLayout();
    createProgramFolders();
    std::unique_ptr<TStartupLogo> splash;
    if (setup_.splash) {
        splash = std::make_unique<TStartupLogo>();
        splash->showAndPaint();
    }
    iniPath_ = mainIniPath(setup_.programDir);
    ini_.load(iniPath_);
    applyLanguage(readLanguage(ini_));

    // Starts strict; readSettings sets the stored mode through setMode.
    loose_ = false;
    disableCngAndReadSplitFuel();
    storeIni();
    readSettings();
    createSettingsPage();
    joinPagesToFlow();
    control<QMenu>("MIDebug")->menuAction()->setVisible(false);
    control<QWidget>("CBSkipGPIDetect")->hide();
    // Each panel is shown once with its current text, before the status model reports any change.
    for (int i = 0; i < comm::StatusBarModel::kPanels; ++i) showStatusPanel(i);
    nameForAccessibility(this);
    // The splash is kept in a member so it stays on screen until formCreate ends.
    if (splash) splash_ = std::move(splash);
}

// The thread is stopped before members are destroyed in their usual order.
TMainForm::~TMainForm() {
    stopThread();
    analysisPage_.reset();  // waits for a running analysis while its page still exists
}

// The context's lambdas read the software, thread and form values at call time, not as they are
// now.
void TMainForm::createSettingsPage() {
    settings::SettingsPageContext ctx;
    ctx.window = this;
    ctx.ini = &ini_;
    ctx.programDir = setup_.programDir;
    ctx.language = &language_;
    ctx.dialogs = setup_.dialogs;
    ctx.status = status_.get();
    ctx.progress = progress_.get();
    ctx.switches = &switches_;
    ctx.cngEnabled = &cngEnabled_;
    ctx.software = [this] { return software_.current.get(); };
    ctx.thread = [this] { return thread_.get(); };
    ctx.formValues = [this] { return formValues(); };
    ctx.storeIni = [this] { storeIni(); };
    settingsPage_ = std::make_unique<settings::SettingsPage>(std::move(ctx));
}

void TMainForm::arrangeWelcomeLayout() {
    // These sheets stay hidden until the page flow brings them up.
    for (const char* sheet : {"TSSettings2", "TSAdjust", "TSUpload", "TSFinish", "TSSplitFuel"})
        pages_->setTabVisible(pages_->indexOf(control<QWidget>(sheet)), false);
    // BNext takes BContinue's place; the page flow decides when the others show.
    control<QWidget>("BContinue")->hide();
    control<QWidget>("BPrevious")->hide();
    control<QWidget>("PanelPetrol")->hide();
}

// create_directory with an error code does not throw, and a folder that already exists is not an
// error.
void TMainForm::createProgramFolders() {
    // One level each; a failure shows up later where a folder is used.
    for (const char* folder : {"klcalibs", "data"}) {
        std::error_code ec;
        std::filesystem::create_directory(std::filesystem::path(setup_.programDir) / folder, ec);
    }
}

// CNG always starts off, with the fuel group hidden and set to its first item. When split fuel is
// off, its group is hidden and set to item 1.
void TMainForm::disableCngAndReadSplitFuel() {
    switches_ = prepareAtStart(ini_);
    cngEnabled_ = false;
    control<QAction>("MIEnableCNG")->setChecked(false);
    auto* fuel = control<RadioGroup>("RGFuel");
    fuel->hide();
    fuel->setItemIndex(0);
    control<QWidget>("RGCNGComposition")->hide();
    control<QAction>("MIEnableSplitFuel")->setChecked(switches_.splitFuelOn);
    if (!switches_.splitFuelOn) {
        control<RadioGroup>("RGSplitFuel")->hide();
        control<RadioGroup>("RGSplitFuel")->setItemIndex(1);
    }
}

void TMainForm::fillCombo(const char* name, const std::vector<std::string>& items) {
    auto* cb = control<QComboBox>(name);
    cb->clear();
    for (const auto& item : items) cb->addItem(qs(item));
}

// The combos are filled before their stored items are selected, so the indices and texts can be
// found. findText returns -1 for a component the list no longer holds, which leaves that combo
// with no choice. The MAP gauge runs from 200 to 1000, red between the two limits and green
// outside them. For example, limits 400 and 800 give green 200–400, red 400–800 and green
// 800–1000.
void TMainForm::readSettings() {
    for (int i = 0; i < kComponentCount; ++i)
        fillCombo(kComponents[static_cast<size_t>(i)].control, catalogueItems(ini_, i));
    const VehicleFormValues v = readVehicleForm(ini_, switches_.splitFuelOn);
    control<QLineEdit>("ESoftwareId")->setText(qs(v.softwareId));
    control<QLineEdit>("ECalibId")->setText(qs(v.calibId));
    control<QLineEdit>("EDisplacement")->setText(qs(v.displacement));
    control<QLineEdit>("EEnginePower")->setText(qs(v.enginePower));
    const std::pair<const char*, int> radios[] = {{"RGFuel", v.fuel},
                                                  {"RGPpc", v.ppc},
                                                  {"RGEgr", v.egr},
                                                  {"RGSeq", v.seq},
                                                  {"RGPetrolGainAdjust", v.pga},
                                                  {"RGMAFUsed", v.maf}};
    for (auto [name, item] : radios) control<RadioGroup>(name)->setItemIndex(item);
    // When split fuel is off, the group keeps item 1, set in disableCngAndReadSplitFuel.
    if (switches_.splitFuelOn) control<RadioGroup>("RGSplitFuel")->setItemIndex(v.sf);
    auto setIndex = [this](const char* name, int item) {
        auto* cb = control<QComboBox>(name);
        cb->setCurrentIndex(itemOrNone(item, cb->count()));
    };
    setIndex("CB02sensor", v.o2);
    for (int i = 0; i < kComponentCount; ++i) {
        auto* cb = control<QComboBox>(kComponents[static_cast<size_t>(i)].control);
        cb->setCurrentIndex(
            cb->findText(qs(v.components[static_cast<size_t>(i)]), Qt::MatchExactly));
    }
    setIndex("CBCNGComposition", v.cngType);
    setIndex("CBNrOfCyls", v.noc);
    setIndex("CBDisplacementUnit", v.disunit);
    setIndex("CBEnginePowerUnit", v.powunit);
    setMode(v.loose);
    bands_ = readGaugeBands(ini_);
    using widgets::kBandGreen, widgets::kBandRed;
    control<widgets::DialGauge>("GMap")->setBands({{200, bands_.mapLow, kBandGreen},
                                                   {bands_.mapLow, bands_.mapHigh, kBandRed},
                                                   {bands_.mapHigh, 1000, kBandGreen}});
    control<widgets::DialGauge>("GRpm")->setBands({{bands_.rpmLow, bands_.rpmHigh, kBandGreen}});
}

void TMainForm::formCreate() {
    const bool newStyle = switches_.newStyle;
    control<QAction>("MIEnableNewStyle")->setChecked(newStyle);
    if (!switches_.enableScope) control<QWidget>("GBActual")->hide();

    // The thread is created only once. Its port opener maps a port name to a device through the
    // command-line port map and the ini file.
    if (!thread_) {
        comm::ComEnvironment env;
        env.bridge = setup_.bridge;
        env.dialogs = setup_.dialogs;
        env.status = status_.get();
        env.language = &language_;
        env.software = &software_;
        env.programDir = setup_.programDir;
        env.languageFile = resolveNoCase(setup_.programDir, Language::kFileName);
        env.progress = progress_.get();
        env.opener = [this](const std::string& name) {
            return serial::openPosixPort(portDevice(name, setup_.portMap, ini_));
        };
        env.softwareLoaded = [this](const std::string& folder) { softwareLoaded(folder); };
        thread_ = std::make_unique<comm::TComThread>(std::move(env), true);
        attachStaticPage();
    }
    surface_ = std::make_unique<LiveDisplaySurface>(this);
    ticker_ = std::make_unique<DisplayTicker>(*surface_, *status_,
                                              static_cast<int>(kDisplayInterval.count()));
    staticPage_->setTicker(ticker_.get());
    // The trace gets 0 whenever there is no thread or the static page is not shown.
    control<widgets::ScopeTrace>("VrScopeDebit")->setNeedData([this] {
        if (!thread_ || currentDisplayPage() != DisplayPage::Static) return 0.0;
        const auto v = thread_->display.read();
        return static_cast<double>(
            correction::flowDeviationTrace(v.engineSpeed, v.map, v.flow1, v.flow2));
    });
    connect(&displayTimer_, &QTimer::timeout, this, [this] { displayTick(); });
    displayTimer_.start(kDisplayInterval);
    // An unset PATH is searched as empty.
    const char* path = std::getenv("PATH");
    pdfViewer_ = flow::findPdfViewer(path ? path : "");
    showPage(kWelcomePage);
    // Started once the welcome page has released the search: its first pass searches at once
    // instead of beginning with an idle sleep.
    thread_->start();
    splash_.reset();
}

void TMainForm::showPage(int page) {
    goToPage(static_cast<flow::Page>(page));
}

// Both menu items are set, so exactly one of them is checked.
void TMainForm::setMode(bool loose) {
    loose_ = loose;
    flow_->setLoose(loose);
    control<QAction>("MILoose")->setChecked(loose);
    control<QAction>("MIStrict")->setChecked(!loose);
}

// The static page adds its own inputs before the tick. Link health goes only to the page on
// screen. An open not-ready window is closed as soon as the link connects. A program end requested
// by the thread ends the program here, on the timer's thread.
void TMainForm::displayTick() {
    if (!thread_) return;
    DisplayInputs in;
    in.page = currentDisplayPage();
    in.live = thread_->display.read();
    in.connected = thread_->connected();
    in.recordCount = thread_->measurement.count();
    in.newStyleFactor = switches_.newStyle;
    in.traceVisible = !control<QWidget>("GBActual")->isHidden();
    if (in.page == DisplayPage::Static) staticPage_->fillInputs(in);
    ticker_->tick(in);
    if (in.page == DisplayPage::Datalog) datalogPage_->showLinkHealth(thread_->linkHealth());
    if (in.page == DisplayPage::Static) staticPage_->showLinkHealth(thread_->linkHealth());
    if (in.page == DisplayPage::Static && setup_.dialogs)
        staticPage_->showReadyIfRequested(*setup_.dialogs);
    if (notReady_) notReady_->closeWhenConnected(thread_->connected());
    if (thread_->programEndRequested) endProgram();
}

// Any sheet other than the datalog and static sheets counts as Other, as does having no current
// sheet.
DisplayPage TMainForm::currentDisplayPage() const {
    const QString sheet = pages_->currentWidget() ? pages_->currentWidget()->objectName() : "";
    if (sheet == "TSDatalog") return DisplayPage::Datalog;
    if (sheet == "TSStatical") return DisplayPage::Static;
    return DisplayPage::Other;
}

void TMainForm::endProgram() {
    // The user refused to install the software description the ECU needs.
    displayTimer_.stop();
    // close stops the thread and saves through closeEvent; -1 then becomes the result of the event
    // loop.
    close();
    QCoreApplication::exit(-1);
}

// notReady_ points at the window only while its modal loop runs, so displayTick, whose timer keeps
// running, can close it once connected. It is cleared before the window goes out of scope.
bool TMainForm::showUploadNotReady() {
    comm::ui::TUpldNotReady window(language_, this);
    notReady_ = &window;
    window.exec();
    notReady_ = nullptr;
    return window.closedByConnection();
}

void TMainForm::showAboutBox() {
    TAboutBox box(this);
    box.exec();
}

// Status panel 2, with padding, goes to ESoftwareId and panel 1 to EECUId. The settings page and
// the library then select the new software.
void TMainForm::softwareLoaded(const std::string& folderName) {
    softwareFolder_ = folderName;
    control<QLineEdit>("ESoftwareId")->setText(qs(status_->panel(2) + kSoftwareIdPadding));
    control<QLineEdit>("EECUId")->setText(qs(status_->panel(1)));
    if (settingsPage_) settingsPage_->softwareChanged();
    library_->softwareLoaded(folderName);
}

// The label is at least its fixed width, wider when the text needs it plus a 12-pixel margin. For
// example, a 150-pixel text with a fixed width of 100 gives 162.
void TMainForm::showStatusPanel(int panel) {
    QLabel* label = panels_[static_cast<size_t>(panel)];
    const QString text = qs(status_->panel(panel));
    label->setText(text);
    label->setAccessibleName(text);
    const int needed = label->fontMetrics().horizontalAdvance(text) + 12;
    label->setMinimumWidth(std::max(kStatusPanelWidths[static_cast<size_t>(panel)], needed));
    label->repaint();
}

// Loading a language refills these combos, so their current indices are saved first and restored
// at the end. Each language action is named Action1, Action2 and so on, and carries its index.
void TMainForm::applyLanguage(int k) {
    const int cng = control<QComboBox>("CBCNGComposition")->currentIndex();
    const int displacementUnit = control<QComboBox>("CBDisplacementUnit")->currentIndex();
    const int powerUnit = control<QComboBox>("CBEnginePowerUnit")->currentIndex();
    // The cylinder list is refilled as well; without keeping its choice a language change
    // would leave it empty and closing would store no cylinder count.
    const int cylinderItem = control<QComboBox>("CBNrOfCyls")->currentIndex();

    language_.load(resolveNoCase(setup_.programDir, Language::kFileName), k);
    languageMenu_->clear();
    const auto names = language_.menuLanguages();
    for (size_t i = 0; i < names.size(); ++i) {
        auto* action = languageMenu_->addAction(qs(names[i]));
        action->setObjectName(QString("Action%1").arg(i + 1));
        action->setData(QString("Language"));
        const int index = static_cast<int>(i);
        connect(action, &QAction::triggered, this, [this, index] { languageChosen(index); });
    }
    setWindowTitle(kWindowCaption);
    words_ = applyCaptions(this, language_);
    auto* cylinders = control<QComboBox>("CBNrOfCyls");
    cylinders->clear();
    cylinders->addItems({"1", "2", "3", "4"});
    auto* valStat = control<QPushButton>("BValStat");
    // BValStat still shows its object name when no caption was applied to it; only then does it
    // get the start text.
    if (valStat->text() == "BValStat") valStat->setText(words_["BValStat.start"]);
    status_->rebuildMessage();
    nameForAccessibility(this);
    update();

    control<QComboBox>("CBCNGComposition")->setCurrentIndex(cng);
    control<QComboBox>("CBDisplacementUnit")->setCurrentIndex(displacementUnit);
    control<QComboBox>("CBEnginePowerUnit")->setCurrentIndex(powerUnit);
    cylinders->setCurrentIndex(cylinderItem);
}

void TMainForm::languageChosen(int k) {
    applyLanguage(k);
    // Written and saved at once, so the choice survives even if the program does not close
    // normally.
    writeLanguage(ini_, k);
    storeIni();
}

VehicleFormValues TMainForm::formValues() const {
    VehicleFormValues v;
    v.softwareId = control<QLineEdit>("ESoftwareId")->text().toStdString();
    v.calibId = control<QLineEdit>("ECalibId")->text().toStdString();
    v.displacement = control<QLineEdit>("EDisplacement")->text().toStdString();
    v.enginePower = control<QLineEdit>("EEnginePower")->text().toStdString();
    v.fuel = control<RadioGroup>("RGFuel")->itemIndex();
    v.ppc = control<RadioGroup>("RGPpc")->itemIndex();
    v.egr = control<RadioGroup>("RGEgr")->itemIndex();
    v.seq = control<RadioGroup>("RGSeq")->itemIndex();
    v.pga = control<RadioGroup>("RGPetrolGainAdjust")->itemIndex();
    v.maf = control<RadioGroup>("RGMAFUsed")->itemIndex();
    v.sf = control<RadioGroup>("RGSplitFuel")->itemIndex();
    for (int i = 0; i < kComponentCount; ++i)
        v.components[static_cast<size_t>(i)] =
            control<QComboBox>(kComponents[static_cast<size_t>(i)].control)
                ->currentText()
                .toStdString();
    v.cngType = control<QComboBox>("CBCNGComposition")->currentIndex();
    v.noc = control<QComboBox>("CBNrOfCyls")->currentIndex();
    v.disunit = control<QComboBox>("CBDisplacementUnit")->currentIndex();
    v.powunit = control<QComboBox>("CBEnginePowerUnit")->currentIndex();
    v.loose = loose_;
    return v;
}

// Order matters: suspend the search, terminate, wait for the thread to finish, and only then
// destroy it.
void TMainForm::stopThread() {
    if (!thread_) return;
    // Suspending the search ends the connection; the end of the thread says "Disconnected".
    thread_->setSearchSuspended(true);
    thread_->terminate();
    thread_->waitFor();
    thread_.reset();
}

void TMainForm::saveSettings() {
    // Read the file again: the language menu and the datalog numbering write it while the
    // program runs.
    ini_.load(iniPath_);
    // writeAtClose writes the form's values over the file contents just read, so keys written
    // while the program ran are kept.
    writeAtClose(ini_, formValues(), cngEnabled_, switches_.splitFuelOn);
    storeIni();
}

void TMainForm::storeIni() {
    if (ini_.save(iniPath_)) return;
    // The program goes on with what it holds; the fitter must know his settings are not kept.
    if (setup_.dialogs) setup_.dialogs->error("Cannot write " + iniPath_);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // closed_ makes the thread stop and the settings save happen only once, even if close is
    // requested again, as after endProgram. The event is always accepted.
    if (!closed_) {
        closed_ = true;
        displayTimer_.stop();
        stopThread();
        saveSettings();
    }
    event->accept();
}

}  // namespace cs::app
