// TMainForm's navigation: the buttons, tabs and menu items of the wizard lead to the page flow;
// the screenshot sets and the manual.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>

#include "app/flow/window_flow_host.h"
#include "app/flow/window_services.h"
#include "app/main_form.h"
#include "app/main_settings.h"
#include "common/dialogs.h"

namespace cs::app {

using flow::Page;

// Wires each wizard control to the page flow, either through goToPage or by calling flow_
// directly. Each control is looked up by the name given here, so these names must match the
// window's controls.
void TMainForm::connectFlow() {
    const std::pair<const char*, Page> buttons[] = {
        {"BTCreateNew", Page::Settings},    {"BTAdjust", Page::Adjust},
        {"BTUploadExisting", Page::Upload}, {"BContinue", Page::Datalog},
        {"BDataCon", Page::Analysis},       {"BAnaCon", Page::Static},
        {"BStatCon", Page::Welcome},
    };
    // page = page copies the structured binding into the lambda, because C++17 lambdas cannot
    // capture structured bindings.
    for (auto [name, page] : buttons)
        connect(control<QPushButton>(name), &QPushButton::clicked, this,
                [this, page = page] { goToPage(page); });
    // The return buttons call flow_ directly but raise flowDepth_ around the call, so tab changes
    // the flow makes meanwhile are not fed back into it.
    for (const char* name : {"BReturn1", "BReturn2", "BReturn3"}) {
        auto* b = control<QPushButton>(name);
        b->setAutoDefault(true);
        connect(b, &QPushButton::clicked, this, [this] {
            ++flowDepth_;
            flow_->returnClicked();
            --flowDepth_;
        });
    }
    connect(control<QPushButton>("BNext"), &QPushButton::clicked, this,
            [this] { flow_->nextClicked(); });
    connect(control<QPushButton>("BPrevious"), &QPushButton::clicked, this,
            [this] { flow_->previousClicked(); });
    // Only tab changes made by the fitter reach goToPage. Changes made while flowDepth_ is above
    // zero come from the flow itself and are ignored, as is index -1, which means no tab.
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (flowDepth_ > 0 || index < 0) return;
        // pageOfSheet gives Page::None for the library sheets and for unknown names, and goTo
        // ignores None; goToPage then shows the current page's sheet again.
        goToPage(flow::pageOfSheet(pages_->widget(index)->objectName().toStdString()));
    });
    auto* skip = control<QAction>("MISkipDownload");
    connect(skip, &QAction::toggled, this, [this](bool on) { flow_->setSkipDownload(on); });

    connect(control<QAction>("MIDebugShortcut"), &QAction::triggered, this,
            [this] { flow_->debugShortcut(); });

    // F2 is an action on the window with no menu item.
    auto* continueKey = new QAction("Continue", this);
    continueKey->setObjectName("MIBContinue");
    continueKey->setShortcut(Qt::Key_F2);
    addAction(continueKey);
    connect(continueKey, &QAction::triggered, this, [this] { flow_->continueShortcut(); });

    // The screenshot items live in a hidden menu, and Qt disables a hidden action with its
    // shortcut; the keys are actions of their own on the window.
    auto* enableKey = new QAction("Enable screenshots", this);
    enableKey->setObjectName("MIScreenShotsEnableKey");
    enableKey->setShortcut(Qt::Key_F11);
    addAction(enableKey);
    auto* shotKey = new QAction("Screenshot", this);
    shotKey->setObjectName("MIScreenshotInvisibleKey");
    shotKey->setShortcut(Qt::Key_F5);
    addAction(shotKey);
    // The menu item and F11 do the same thing.
    for (QAction* a : {enableKey, control<QAction>("MIScreenShotsEnable")})
        connect(a, &QAction::triggered, this, [this] { enableScreenshots(); });
    for (QAction* a : {shotKey, control<QAction>("MIScreenshotInvisible")})
        connect(a, &QAction::triggered, this, [this] {
            // The hidden menu item and F5 do nothing until screenshots are enabled.
            if (screenshotsOn_) takeScreenshotSet();
        });
    // Installed on the application, the filter sees the events of every object, and it gets the
    // same enabled test and shot as the actions.
    qApp->installEventFilter(new flow::ScreenshotKeyFilter(
        this, [this] { return screenshotsOn_; }, [this] { takeScreenshotSet(); }));
    connect(control<QPushButton>("BInstruction"), &QPushButton::clicked, this,
            [this] { openManual(); });
}

flow::FlowHooks& TMainForm::flowHooks() {
    return flowHost_->hooks;
}

// flowDepth_ is raised around goTo, so any tab switch the flow causes is not handled as a click.
void TMainForm::goToPage(Page page) {
    ++flowDepth_;
    flow_->goTo(page);
    --flowDepth_;
    // A click on a tab the flow refused leaves its sheet shown: the current page's comes back.
    if (flow_->current() != Page::None) {
        QWidget* sheet = control<QWidget>(flow::sheetOfPage(flow_->current()));
        if (pages_->currentWidget() != sheet) {
            ++flowDepth_;
            // The depth is raised again, so the currentChanged signal from this switch is ignored.
            pages_->setCurrentWidget(sheet);
            --flowDepth_;
        }
    }
}

void TMainForm::enableScreenshots() {
    screenshotsOn_ = true;
    control<QAction>("MIScreenshotInvisible")->setEnabled(true);
}

void TMainForm::takeScreenshotSet() {
    // The datalog numbering writes the file while the program runs.
    ini_.load(iniPath_);
    flow::WindowScreenshots target(*this, [this](int k) { applyLanguage(k); });
    // Tab changes made while the set is taken do not move the flow.
    ++flowDepth_;
    flow::takeScreenshotSet(target, language_.languages(), readLanguage(ini_),
                            flow::screenshotFolder(QDir::homePath().toStdString()), ini_, iniPath_);
    --flowDepth_;
}

void TMainForm::openManual() {
    // With no current sheet the name is empty, and pageOfSheet maps it to None. manualLaunch then
    // opens nothing and shows no box, unless the file itself is missing.
    const QString sheet = pages_->currentWidget() ? pages_->currentWidget()->objectName() : "";
    flow::ManualRequest request{setup_.programDir, flow::readManualSettings(language_),
                                flow::pageOfSheet(sheet.toStdString()), pdfViewer_};
    // Without a dialogs object, errors are dropped silently.
    auto errorBox = [this](const std::string& text) {
        if (setup_.dialogs) setup_.dialogs->error(text);
    };
    const auto launch = flow::manualLaunch(request, language_, errorBox);
    // Only a launch that was built but failed to start gets the "Cannot start" box; manualLaunch
    // has already reported a missing file or viewer.
    if (launch && !flow::startDetached(*launch)) errorBox("Cannot start " + launch->program);
}

}  // namespace cs::app
