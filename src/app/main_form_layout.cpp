// The controls of the main window, built in code and named as the rest of the program and the
// tests know them. Captions here are placeholders until the language is applied.
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/library/library_view.h"
#include "app/main_form.h"
#include "app/radio_group.h"
#include "app/status_panels.h"
#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"
#include "widgets/scope_trace.h"

namespace cs::app {

namespace {

template <class T>
T* named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

QPushButton* button(QWidget* parent, const char* name) {
    return named(new QPushButton(name, parent), name);
}

QLabel* label(QWidget* parent, const char* name) {
    return named(new QLabel(name, parent), name);
}

template <class T>
T* instrument(QWidget* parent, const char* name, double lo, double hi, const char* unit = "") {
    auto* w = named(new T(parent), name);
    w->setRange(lo, hi);
    w->setValue(0);  // what the display timer assumes the instruments show before data
    w->setUnit(QString::fromUtf8(unit));
    return w;
}

// Label and field in one row of a grid; the label names the field for screen readers.
void addRow(QGridLayout* grid, int row, QLabel* l, QWidget* field, QWidget* extra = nullptr) {
    l->setBuddy(field);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> left,
                       std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : left) row->addWidget(w);
    row->addStretch();
    for (QWidget* w : right) row->addWidget(w);
    return row;
}

}  // namespace

void TMainForm::buildWindow() {
    setObjectName("TMainForm");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    pages_ = named(new QTabWidget(central), "PCScreen");
    layout->addWidget(pages_);
    setCentralWidget(central);
    // Room around button captions, so longer translations are not cut off.
    setStyleSheet("QPushButton { padding: 4px 14px; }");
    pages_->addTab(buildWelcomePage(), "Finish");
    pages_->addTab(buildSettingsPage(), "Settings");
    pages_->addTab(buildSettings2Page(), "Settings2");
    pages_->addTab(buildEmptyPage("TSSplitFuel"), "SplitFuel");
    pages_->addTab(buildDatalogPage(), "Aquisition");
    pages_->addTab(buildAnalysisPage(), "Analize");
    pages_->addTab(buildStaticPage(), "Static");
    pages_->addTab(buildEmptyPage("TSFinish"), "Finish");
    pages_->addTab(buildLibraryPage("TSAdjust", false), "Adjust");
    pages_->addTab(buildLibraryPage("TSUpload", true), "Upload");
    buildMenus();
    buildStatusBar();
    resize(980, 700);
}

void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    QMenu* file = named(bar->addMenu("File"), "MIFile");
    auto* shot = named(file->addAction("MakeScreenshot (Invisible..)"), "MIScreenshotInvisible");
    shot->setShortcut(Qt::Key_F5);
    shot->setEnabled(false);
    shot->setVisible(false);
    auto* enableShots =
        named(file->addAction("Enable ScreenShotsMaking (Invisible..)"), "MIScreenShotsEnable");
    enableShots->setVisible(false);
    connect(enableShots, &QAction::triggered, shot, [shot] { shot->setEnabled(true); });
    addAction(enableShots);  // its shortcut works while it is hidden
    addAction(shot);
    file->addSeparator();
    auto* exit = named(file->addAction("Exit"), "MIExit");
    connect(exit, &QAction::triggered, this, &QWidget::close);

    named(bar->addMenu("View"), "MIView");
    languageMenu_ = named(bar->addMenu("Language"), "MILanguage");

    QMenu* mode = named(bar->addMenu("Mode"), "MIMode");
    auto* modes = new QActionGroup(this);
    auto* strict = named(mode->addAction("Strict"), "MIStrict");
    auto* loose = named(mode->addAction("Loose"), "MILoose");
    for (QAction* a : {strict, loose}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    connect(strict, &QAction::triggered, this, [this] { setMode(false); });
    connect(loose, &QAction::triggered, this, [this] { setMode(true); });

    // The "Extra" menu stays hidden until its shortcut F12 shows it.
    QMenu* extra = named(bar->addMenu("Extra"), "MIDebug");
    for (auto [name, caption] : {std::pair{"MIEnableCNG", "Enable CNG"},
                                 {"MIEnableSplitFuel", "Enable Split Fuel"},
                                 {"MIEnableNewStyle", "New Style Factor"},
                                 {"MISkipDownload", "Skip Download"}}) {
        auto* a = named(extra->addAction(caption), name);
        a->setCheckable(true);
    }
    auto* debug = named(new QAction("Extra", this), "MIDebugShortcut");
    debug->setShortcut(Qt::Key_F12);
    addAction(debug);
    connect(debug, &QAction::triggered, this, [this, extra] {
        extra->menuAction()->setVisible(true);
        extraMode_ = true;
    });

    QMenu* help = named(bar->addMenu("Help"), "MIHelp");
    auto* about = named(help->addAction("About"), "MIAbout");
    connect(about, &QAction::triggered, this, [this] { showAboutBox(); });
}

void TMainForm::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < comm::StatusBarModel::kPanels; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        panel->setMinimumWidth(kStatusPanelWidths[static_cast<size_t>(i)]);
        panels_[static_cast<size_t>(i)] = panel;
        if (i == 0)
            bar->addWidget(panel, 1);
        else
            bar->addPermanentWidget(panel);
    }
}

QWidget* TMainForm::buildWelcomePage() {
    auto* page = named(new QWidget, "TSWelcome");
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    for (const char* name : {"BTCreateNew", "BTAdjust", "BTUploadExisting"}) {
        auto* b = button(page, name);
        b->setMinimumSize(320, 48);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(b);
        row->addStretch();
        layout->addLayout(row);
        layout->addSpacing(12);
    }
    layout->addStretch();
    return page;
}

QWidget* TMainForm::buildSettingsPage() {
    auto* page = named(new QWidget, "TSSettings");
    auto* layout = new QVBoxLayout(page);

    auto* ident = named(new QGroupBox("Identification", page), "GBIdentification");
    auto* identGrid = new QGridLayout(ident);
    addRow(identGrid, 0, label(ident, "LSoftwareId"), named(new QLineEdit(ident), "ESoftwareId"));
    addRow(identGrid, 1, label(ident, "LECUId"), named(new QLineEdit(ident), "EECUId"));
    addRow(identGrid, 2, label(ident, "LCalibId"), named(new QLineEdit(ident), "ECalibId"));
    for (const char* shownOnly : {"ESoftwareId", "EECUId"})
        ident->findChild<QLineEdit*>(shownOnly)->setReadOnly(true);
    identGrid->setColumnStretch(1, 1);
    layout->addWidget(ident);

    auto* settings = named(new QGroupBox("Settings", page), "GBSettings");
    auto* columns = new QHBoxLayout(settings);

    auto* general = named(new QGroupBox("General", settings), "GBGeneral");
    auto* generalGrid = new QGridLayout(general);
    addRow(generalGrid, 0, label(general, "LDisplacement"),
           named(new QLineEdit(general), "EDisplacement"),
           named(new QComboBox(general), "CBDisplacementUnit"));
    addRow(generalGrid, 1, label(general, "LEnginePower"),
           named(new QLineEdit(general), "EEnginePower"),
           named(new QComboBox(general), "CBEnginePowerUnit"));
    addRow(generalGrid, 2, label(general, "LNrOfCyls"),
           named(new QComboBox(general), "CBNrOfCyls"));
    for (const char* number : {"EDisplacement", "EEnginePower"})
        general->findChild<QLineEdit*>(number)->setMinimumWidth(72);
    generalGrid->addWidget(new RadioGroup("RGFuel", {"LPG", "CNG"}, general), 3, 0, 1, 3);
    auto* composition = named(new QGroupBox("Gas Composition", general), "RGCNGComposition");
    auto* compositionRow = new QHBoxLayout(composition);
    compositionRow->addWidget(named(new QComboBox(composition), "CBCNGComposition"), 1);
    compositionRow->addWidget(button(composition, "BEdit"));
    generalGrid->addWidget(composition, 4, 0, 1, 3);
    generalGrid->setRowStretch(5, 1);
    columns->addWidget(general, 3);

    auto* choices = new QVBoxLayout;
    choices->addWidget(new RadioGroup("RGPpc", {"Yes", "No"}, settings));
    choices->addWidget(new RadioGroup("RGEgr", {"Yes", "No"}, settings));
    choices->addWidget(new RadioGroup("RGSeq", {"Sequential", "Semi Sequential"}, settings));
    choices->addWidget(new RadioGroup("RGSplitFuel", {"Yes", "No"}, settings));
    choices->addWidget(
        new RadioGroup("RGPetrolGainAdjust", {"-50%", "-25%", "0%", "25%", "50%"}, settings));
    choices->addWidget(new RadioGroup("RGMAFUsed", {"Yes", "No"}, settings));
    choices->addStretch();
    columns->addLayout(choices, 2);

    auto* kit = named(new QWidget(settings), "PanelKit");
    auto* kitGrid = new QGridLayout(kit);
    kitGrid->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, const char*> kitRows[] = {
        {"LInjectors", "CBInjectors"}, {"LMapsensor", "CBMapsensor"},
        {"LGassensor", "CBGassensor"}, {"LEctsensor", "CBEctsensor"},
        {"L02sensor", "CB02sensor"},   {"LSwitch", "CBSwitch"},
        {"LRegulator", "CBRegulator"}, {"LAirTempsensor", "CBAirTempsensor"}};
    int row = 0;
    for (auto [l, cb] : kitRows) {
        auto* combo = named(new QComboBox(kit), cb);
        combo->setMinimumContentsLength(14);
        addRow(kitGrid, row++, label(kit, l), combo);
    }
    kit->findChild<QComboBox*>("CB02sensor")->addItems({"None", "Narrow band", "Wide band"});
    kitGrid->addWidget(named(new QCheckBox("Skip GPI detect", kit), "CBSkipGPIDetect"), row++, 0, 1,
                       2);
    kitGrid->setRowStretch(row, 1);
    kitGrid->setColumnStretch(1, 1);
    columns->addWidget(kit, 3);
    auto* petrol = named(new QFrame(settings), "PanelPetrol");
    petrol->setFrameShape(QFrame::NoFrame);
    columns->addWidget(petrol);
    layout->addWidget(settings, 1);

    layout->addLayout(
        buttonRow({button(page, "BReturn1")},
                  {button(page, "BPrevious"), button(page, "BNext"), button(page, "BContinue")}));
    return page;
}

QWidget* TMainForm::buildSettings2Page() {
    auto* page = named(new QWidget, "TSSettings2");
    auto* layout = new QVBoxLayout(page);
    auto* grid = named(new QTableWidget(8, 2, page), "SGGasComposition");
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->setItem(0, 0, new QTableWidgetItem("Component"));
    grid->setItem(0, 1, new QTableWidgetItem("%"));
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(grid);
    return page;
}

QWidget* TMainForm::buildDatalogPage() {
    auto* page = named(new QWidget, "TSDatalog");
    auto* layout = new QVBoxLayout(page);
    auto* steps = new QHBoxLayout;
    for (const char* name : {"LPrepare", "LDynamic", "LStatic"})
        steps->addWidget(label(page, name));
    steps->addStretch();
    layout->addLayout(steps);
    auto* panel = named(new QWidget(page), "PanelLog");
    auto* gauges = new QHBoxLayout(panel);
    gauges->addWidget(instrument<widgets::DialGauge>(panel, "GMap", 100, 1000, "mbar"));
    gauges->addWidget(instrument<widgets::DialGauge>(panel, "GRpm", 0, 7000, "1/min"));
    gauges->addWidget(instrument<widgets::DialGauge>(panel, "GEct", 40, 120, "\u00b0C"));
    layout->addWidget(panel, 1);
    auto* fuel = button(page, "BBFuel");
    fuel->setText("Petrol");
    auto* tiPetrol = named(new QLineEdit("-.-- ms", page), "EditTPetrol2");
    tiPetrol->setReadOnly(true);
    tiPetrol->setMaximumWidth(120);
    layout->addLayout(buttonRow(
        {fuel, tiPetrol, button(page, "BInstruction")},
        {button(page, "BLoadData"), button(page, "BSaveData"), button(page, "BDataCon")}));
    return page;
}

QWidget* TMainForm::buildAnalysisPage() {
    auto* page = named(new QWidget, "TSAnalize");
    auto* layout = new QVBoxLayout(page);
    for (const char* name : {"PBAnalysis1", "PBAnalysis2", "PBAnalysis3"}) {
        auto* bar = named(new QProgressBar(page), name);
        bar->setValue(0);
        layout->addWidget(bar);
    }
    layout->addStretch();
    layout->addLayout(buttonRow({button(page, "BAnalize")}, {button(page, "BAnaCon")}));
    return page;
}

QWidget* TMainForm::buildStaticPage() {
    auto* page = named(new QWidget, "TSStatical");
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* target = named(new QGroupBox("Target", page), "GBTarget");
    auto* targetLayout = new QVBoxLayout(target);
    targetLayout->addWidget(named(new QWidget(target), "PanelStatical"));
    targetLayout->addWidget(instrument<widgets::LineMeter>(target, "vrLineMeterMap", -25, 10, "%"));
    top->addWidget(target, 1);
    auto* correction = named(new QGroupBox("Correction", page), "GBCor");
    auto* corLayout = new QVBoxLayout(correction);
    auto* meter = instrument<widgets::NeedleMeter>(correction, "VrMeterCorrection", -10, 10);
    meter->setCaption("LPG Gain [%]");
    corLayout->addWidget(meter);
    top->addWidget(correction, 1);
    layout->addLayout(top);
    auto* actual = named(new QGroupBox(page), "GBActual");
    auto* actualGrid = new QGridLayout(actual);
    auto* scope = instrument<widgets::ScopeTrace>(actual, "VrScopeDebit", -5, 5, "%");
    scope->setLevels({{5, "+5%"}, {0, "0%"}, {-5, "-5%"}});
    actualGrid->addWidget(scope, 0, 0, 1, 2);
    auto* tiPetrol = named(new QLineEdit("-.-- ms", actual), "EditTPetrol");
    tiPetrol->setReadOnly(true);
    addRow(actualGrid, 1, label(actual, "LBTiPetrol"), tiPetrol);
    layout->addWidget(actual);
    layout->addStretch();
    auto* fuel = button(page, "BBFuel2");
    fuel->setText("Petrol");
    layout->addLayout(buttonRow({fuel}, {button(page, "BValStat"), button(page, "BStatCon")}));
    return page;
}

QWidget* TMainForm::buildLibraryPage(const char* sheet, bool upload) {
    return library::buildLibrarySheet(sheet, upload);
}

QWidget* TMainForm::buildEmptyPage(const char* sheet) {
    auto* page = named(new QWidget, sheet);
    new QVBoxLayout(page);
    if (std::string(sheet) == "TSFinish") {
        page->layout()->addWidget(button(page, "BFinCon"));
        static_cast<QVBoxLayout*>(page->layout())->addStretch();
    }
    return page;
}

}  // namespace cs::app
