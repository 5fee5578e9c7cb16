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

#include "app/button_padding.h"
#include "app/library/library_view.h"
#include "app/main_form.h"
#include "app/pages/analysis_page.h"
#include "app/pages/datalog_page.h"
#include "app/pages/page_parts.h"
#include "app/pages/static_page.h"
#include "app/radio_group.h"
#include "app/settings/settings_sheets.h"
#include "app/status_panels.h"
#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"
#include "widgets/scope_trace.h"

namespace cs::app {

using pageparts::button;
using pageparts::named;

// The tabs are added in a fixed order, and each page builder returns a widget whose object name
// createPages() and the flow later look up with control<T>(), which searches by object name. The
// ButtonPadding is created before any page, but padAll() runs only after every page, the menus and
// the status bar have been built.
void TMainForm::buildWindow() {
    setObjectName("TMainForm");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    pages_ = named(new QTabWidget(central), "PCScreen");
    layout->addWidget(pages_);
    setCentralWidget(central);
    auto* padding = new ButtonPadding(this);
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
    padding->padAll();
    resize(980, 700);
}

void TMainForm::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    QMenu* file = named(bar->addMenu("File"), "MIFile");
    auto* shot = named(file->addAction("MakeScreenshot (Invisible..)"), "MIScreenshotInvisible");
    // The screenshot action starts disabled and hidden; only the enable action's trigger
    // (connected below) turns it on, so F5 does nothing until then.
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
    // A QActionGroup is exclusive by default, so checking Strict unchecks Loose and the other way
    // round; each item calls setMode() with its own value.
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
    // No slot is connected to these checkable items here; other code reads their checked state by
    // object name, as the settings page does for MISkipDownload.
    for (auto [name, caption] : {std::pair{"MIEnableCNG", "Enable CNG"},
                                 {"MIEnableSplitFuel", "Enable Split Fuel"},
                                 {"MIEnableNewStyle", "New Style Factor"},
                                 {"MISkipDownload", "Skip Download"}}) {
        auto* a = named(extra->addAction(caption), name);
        a->setCheckable(true);
    }
    // F12 needs an action of its own, registered on the window, because the Extra menu's own
    // action is hidden and cannot be reached from the menu bar.
    auto* debug = named(new QAction("Extra", this), "MIDebugShortcut");
    debug->setShortcut(Qt::Key_F12);
    addAction(debug);
    // Once F12 is pressed, Extra mode stays on until the program ends. staticPage_ may still be
    // null here; attachStaticPage() passes extraMode_ on when the page is attached later.
    connect(debug, &QAction::triggered, this, [this, extra] {
        extra->menuAction()->setVisible(true);
        extraMode_ = true;
        if (staticPage_) staticPage_->setExtraMode(true);
    });

    QMenu* help = named(bar->addMenu("Help"), "MIHelp");
    auto* about = named(help->addAction("About"), "MIAbout");
    connect(about, &QAction::triggered, this, [this] { showAboutBox(); });
}

void TMainForm::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setSizeGripEnabled(false);
    // Panels are named StatusPanel0 to StatusPanel(kPanels-1), and each takes its minimum width
    // from kStatusPanelWidths at the same index, so that table needs at least kPanels entries.
    // Panel 0 is left-aligned and stretches (factor 1) to fill the free space. The others are
    // permanent widgets, packed at the right.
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
    // Each button sits in its own row between two stretches, so it stays horizontally centred,
    // with 12 px below it. The stretches before and after the loop keep the group centred
    // vertically.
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
    return settings::buildSettingsSheet();
}

QWidget* TMainForm::buildSettings2Page() {
    return settings::buildSettings2Sheet();
}

QWidget* TMainForm::buildDatalogPage() {
    return buildDatalogSheet();
}

QWidget* TMainForm::buildAnalysisPage() {
    return buildAnalysisSheet();
}

QWidget* TMainForm::buildStaticPage() {
    return buildStaticSheet();
}

QWidget* TMainForm::buildLibraryPage(const char* sheet, bool upload) {
    return library::buildLibrarySheet(sheet, upload);
}

// Any sheet gets only an empty vertical layout, except TSFinish, which gets the BFinCon button
// with a stretch below it that holds the button at the top. The static_cast is valid because the
// layout created two lines earlier is a QVBoxLayout.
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
