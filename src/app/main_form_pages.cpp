// The live pages and the datalog viewer joined to the main window.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/flow/window_flow_host.h"
#include "app/library/library_view.h"
#include "app/main_form.h"
#include "app/pages/analysis_page.h"
#include "app/pages/datalog_page.h"
#include "app/pages/static_page.h"
#include "app/radio_group.h"
#include "app/settings/settings_page.h"
#include "app/viewer/datalog_viewer.h"
#include "comm/static_mode.h"
#include "correction/static_settings.h"

namespace cs::app {

void TMainForm::createPages() {
    DatalogPageEnvironment datalog;
    datalog.thread = [this] { return thread_.get(); };
    datalog.software = [this] { return software(); };
    datalog.dialogs = setup_.dialogs;
    datalog.programDir = setup_.programDir;
    datalog.openViewer = [this](const std::string& path) { openDatalogViewer(path); };
    datalogPage_ = std::make_unique<DatalogPage>(control<QWidget>("TSDatalog"), datalog);

    AnalysisPageEnvironment analysis;
    analysis.thread = datalog.thread;
    analysis.dialogs = setup_.dialogs;
    analysis.bridge = setup_.bridge;
    analysis.language = &language_;
    analysis.programDir = setup_.programDir;
    analysis.iniPath = mainIniPath(setup_.programDir);
    analysisPage_ = std::make_unique<AnalysisPage>(control<QWidget>("TSAnalize"), analysis);

    staticPage_ = std::make_unique<StaticPage>(control<QWidget>("TSStatical"), this);
    connect(control<QPushButton>("BBFuel2"), &QPushButton::clicked, this,
            [this] { switchToOtherFuel(thread_.get(), software()); });

    auto* viewer = control<QMenu>("MIView")->addAction("Datalog viewer...");
    viewer->setObjectName("MIDatalogViewer");
    connect(viewer, &QAction::triggered, this, [this] { openDatalogViewer(); });
}

void TMainForm::attachStaticPage() {
    correction::StaticSettings settings = correction::readStaticSettings(ini_);
    settings.newStyleFactor = switches_.newStyle;
    settings.extraMode = extraMode_;
    settings.cng = control<RadioGroup>("RGFuel")->itemIndex() == 1;
    staticPage_->attach(*thread_, settings, language_, {});
}

// The road's steps are the pages' own work: the settings page checks, builds, uploads (unless
// skipped, which it reads from its own menu item) and stores in the ECU; the analysis runs on its
// page; the result step takes the gain and dead time the ECU holds after the static correction and
// the values the build put aside.
void TMainForm::joinPagesToFlow() {
    flow::FlowHooks& hooks = flowHooks();
    hooks.leaveSettingsPage = [this](bool) { return settingsPage_->leave(); };
    // Without a connection the ECU's gain and dead time read as 0: the result step must refuse
    // rather than import them into the calibration.
    hooks.currentCalibration = [this]() -> model::t_version* {
        return thread_ && thread_->connected() ? settingsPage_->calibration() : nullptr;
    };
    hooks.runAnalysis = [this] { return analysisPage_->runAndWait(); };
    hooks.resetStaticStage = [this](bool strictMode) {
        if (comm::StaticMode* mode = staticPage_->mode())
            staticPage_->apply(mode->controller().enterPage(strictMode));
    };
    hooks.staticResults = [this] { return staticResultValues(); };
    // The end of the road: the calibration is stored in the library under its identification,
    // and the library pages open on the connected software's folder.
    hooks.storeCreatedCalibration = [this] {
        if (model::t_version* cal = settingsPage_->calibration())
            library_->library().store(*cal, control<QLineEdit>("ECalibId")->text().toStdString());
    };
    hooks.selectLibraryFolder = [this] {
        if (software()) library_->softwareLoaded(software()->identification);
    };
    hooks.openLibrary = [this](flow::Page page) {
        library_->openOn(page == flow::Page::Adjust ? library::LibraryPage::Adjust
                                                    : library::LibraryPage::Upload,
                         software() ? software()->identification : std::string());
    };
}

correction::StaticResultValues TMainForm::staticResultValues() const {
    correction::StaticResultValues v;
    v.newStyleFactor = switches_.newStyle;
    if (thread_) {
        const measurement::LiveDisplayValues live = thread_->display.read();
        v.gain = v.newStyleFactor ? live.injectorGain : live.gainFactor;
        v.deadTime = live.deadTimeCorrection;
    }
    const auto& putAside = settingsPage_->putAside();
    double* targets[] = {&v.soRpmMin, &v.soPressionCollecteurMax, &v.soSwitchdelayToLpgDelay,
                         &v.tempoMaxiPwrl, &v.tempoMiniPwrl};
    for (size_t i = 0; i < putAside.size(); ++i) *targets[i] = putAside[i].value;
    return v;
}

DatalogViewer* TMainForm::openDatalogViewer(const std::string& path) {
    if (!viewer_) {
        viewer_ = new DatalogViewer(this);
        viewer_->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!path.empty()) viewer_->open(path);
    viewer_->show();
    viewer_->raise();
    return viewer_;
}

}  // namespace cs::app
