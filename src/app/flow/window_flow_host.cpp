/*
 * Implements FlowHost on TMainForm. Window calls look up named controls through form_.control and
 * change tabs, visibility, focus and widget parents. Thread calls go to form_.thread_ and do
 * nothing when there is no thread. Page work goes to the matching FlowHooks entry; an empty hook
 * falls back to the base behaviour or to the form's own record, upload and save. The result step
 * runs through a local ResultStepPort adapter that forwards to this host and uploads through
 * form_.comThread().
 */
#include "app/flow/window_flow_host.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "app/main_form.h"
#include "comm/fuel_switch.h"
#include "comm/ui/upld_cntr.h"
#include "comm/upload.h"
#include "common/dialogs.h"
#include "measurement/datalog_name.h"

namespace cs::app::flow {

namespace {

// The static page's button starts the first stage from this tag (the static procedure reads it).
constexpr int kStaticStartTag = 3;

// Results of the road, in the data folder.
constexpr const char* kResultFile = "data/result.txt";

// Adapts this host to ResultStepPort for one runResultStep call; it holds only references, so it
// must not outlive the host or the form.
class WindowResultPort : public ResultStepPort {
  public:
    WindowResultPort(WindowFlowHost& host, TMainForm& form) : host_(host), form_(form) {}
    bool connected() const override { return host_.connected(); }
    int upload(const model::t_version& cal, const model::t_software& sw) override {
        // Uploads the calibration and software handed over by the step, reporting progress to the
        // form's upload progress.
        return comm::uploadCalibration(*form_.comThread(), &cal, &sw, &form_.uploadProgress());
    }
    // The software argument is dropped: the host's saveInEcu uses the form's current software
    // instead.
    void saveInEcu(const model::t_software&) override { host_.saveInEcu(); }
    void statusMessage(Msg m) override { host_.statusMessage(m); }
    std::string message(Msg m) const override { return host_.message(m); }
    void errorBox(const std::string& text) override { host_.errorBox(text); }

  private:
    WindowFlowHost& host_;
    TMainForm& form_;
};

}  // namespace

void WindowFlowHost::activate(Page page) {
    form_.pages_->setCurrentWidget(form_.control<QWidget>(sheetOfPage(page)));
}

void WindowFlowHost::setTabVisible(Page page, bool visible) {
    // The tab is hidden, not removed, so the indexes of the other tabs do not change.
    form_.pages_->setTabVisible(form_.pages_->indexOf(form_.control<QWidget>(sheetOfPage(page))),
                                visible);
}

void WindowFlowHost::showSettingsHalf(SettingsHalf half) {
    // The two sets are always opposite: the kit half shows PanelKit, BPrevious and BContinue, and
    // the vehicle half shows PanelPetrol and BNext.
    const bool kit = half == SettingsHalf::Kit;
    form_.control<QWidget>("PanelKit")->setVisible(kit);
    form_.control<QWidget>("PanelPetrol")->setVisible(!kit);
    form_.control<QWidget>("BNext")->setVisible(!kit);
    form_.control<QWidget>("BPrevious")->setVisible(kit);
    form_.control<QWidget>("BContinue")->setVisible(kit);
}

void WindowFlowHost::focusCalibId() {
    form_.control<QWidget>("ECalibId")->setFocus();
}

bool WindowFlowHost::calibIdHasFocus() const {
    return form_.control<QWidget>("ECalibId")->hasFocus();
}

void WindowFlowHost::focusVisibleHalf() {
    QWidget* kit = form_.control<QWidget>("PanelKit");
    // isVisible also needs every parent to be shown, so while the settings sheet is hidden the
    // petrol panel is chosen.
    QWidget* half = kit->isVisible() ? kit : form_.control<QWidget>("PanelPetrol");
    // A panel takes no focus itself: its first control that takes the tab key does.
    for (QWidget* w : half->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus();
            return;
        }
    // When no child takes the tab key, the panel itself gets the focus.
    half->setFocus();
}

void WindowFlowHost::moveGauges(const char* panel) {
    QWidget* target = form_.control<QWidget>(panel);
    auto* layout = qobject_cast<QBoxLayout*>(target->layout());
    // A panel without a layout gets a horizontal one, parented to it.
    if (!layout) layout = new QHBoxLayout(target);
    // MAP first, engine speed second, ahead of whatever else the panel holds.
    int at = 0;
    for (const char* gauge : {"GMap", "GRpm"}) {
        QWidget* g = form_.control<QWidget>(gauge);
        // A gauge already in this panel stays where it is. Otherwise inserting it reparents it, so
        // the same two gauges move between PanelLog and PanelStatical as the pages change.
        if (g->parentWidget() != target) layout->insertWidget(at, g);
        g->show();
        ++at;
    }
}

void WindowFlowHost::moveInstructionButton(const char* sheet) {
    // The button row is the last item of a road page's layout; the button goes after the fuel
    // button.
    QWidget* page = form_.control<QWidget>(sheet);
    QWidget* button = form_.control<QWidget>("BInstruction");
    auto* column = qobject_cast<QBoxLayout*>(page->layout());
    // Nothing to do when the button is already on this page or the page has no box layout.
    if (!column || button->parentWidget() == page) return;
    // The row must be a layout itself; index 1 puts the button right after the row's first item.
    auto* row = qobject_cast<QBoxLayout*>(column->itemAt(column->count() - 1)->layout());
    if (!row) return;
    row->insertWidget(1, button);
    button->show();
}

void WindowFlowHost::arrangePage(Page page, bool strict) {
    switch (page) {
        case Page::Datalog:
            moveGauges("PanelLog");
            form_.control<QWidget>("BLoadData")->show();
            // BSaveData shows only in loose mode; in strict mode the instruction button joins the
            // page instead.
            form_.control<QWidget>("BSaveData")->setVisible(!strict);
            if (strict) moveInstructionButton("TSDatalog");
            break;
        case Page::Analysis:
            form_.control<QWidget>("BAnalize")->setVisible(!strict);
            break;
        case Page::Static: {
            moveGauges("PanelStatical");
            auto* valStat = form_.control<QPushButton>("BValStat");
            // Caption and tag are reset every time the page is arranged, whatever stage the button
            // was left in.
            valStat->setText(form_.words_["BValStat.start"]);
            valStat->setProperty("tag", kStaticStartTag);
            if (strict) moveInstructionButton("TSStatical");
            break;
        }
        default:
            break;
    }
}

void WindowFlowHost::setAnalysisContinueEnabled(bool enabled) {
    form_.control<QWidget>("BAnaCon")->setEnabled(enabled);
}

void WindowFlowHost::showExtraMenu() {
    form_.control<QMenu>("MIDebug")->menuAction()->setVisible(true);
    // Also sets the form's own extra-mode flag, which is separate from PageFlow's.
    form_.extraMode_ = true;
}

void WindowFlowHost::statusMessage(Msg m) {
    form_.status_->showStatusMessage(m, "", "");
}

void WindowFlowHost::clearStatusPanel0() {
    form_.status_->showStatusText(0, "");
}

std::string WindowFlowHost::statusPanel0() const {
    return form_.status_->panel(0);
}

void WindowFlowHost::restoreStatusPanel0(const std::string& text) {
    form_.status_->showStatusText(0, text);
}

std::string WindowFlowHost::message(Msg m) const {
    return form_.language_.message(m);
}

void WindowFlowHost::errorBox(const std::string& text) {
    // Without a dialogs object the error is dropped silently.
    if (form_.setup_.dialogs) form_.setup_.dialogs->error(text);
}

void WindowFlowHost::setSearchSuspended(bool on) {
    if (form_.thread_) form_.thread_->setSearchSuspended(on);
}

void WindowFlowHost::setDatalogMode(bool on) {
    if (form_.thread_) form_.thread_->setDatalogMode(on);
}

void WindowFlowHost::setStaticMode(bool on) {
    if (form_.thread_) form_.thread_->setStaticMode(on);
}

void WindowFlowHost::startNewMeasurement() {
    if (form_.thread_) form_.thread_->measurement.replace();
}

void WindowFlowHost::switchToPetrol() {
    // The switch is sent only on a live connection, and its result is ignored.
    if (form_.thread_ && form_.thread_->connected())
        (void)comm::switchFuel(*form_.thread_, comm::kSwitchToPetrol);
}

void WindowFlowHost::pauseMs(int ms) {
    // The window keeps painting and the thread's synchronised calls keep running meanwhile.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

bool WindowFlowHost::connected() const {
    return form_.thread_ && form_.thread_->connected();
}

bool WindowFlowHost::hasSoftware() const {
    return form_.software_.current != nullptr;
}

bool WindowFlowHost::leaveSettingsPage(bool skipDownload) {
    // A set hook replaces the base behaviour, which only reports whether software is loaded.
    if (hooks.leaveSettingsPage) return hooks.leaveSettingsPage(skipDownload);
    return FlowHost::leaveSettingsPage(skipDownload);
}

void WindowFlowHost::buildCalibration() {
    if (hooks.buildCalibration) hooks.buildCalibration();
}

int WindowFlowHost::uploadCalibration() {
    // With an empty hook a null calibration is passed to the upload.
    model::t_version* cal = hooks.currentCalibration ? hooks.currentCalibration() : nullptr;
    // No thread gives -1, the same value as the base default.
    if (!form_.thread_) return -1;
    return comm::uploadCalibration(*form_.thread_, cal, form_.software_.current.get(),
                                   &form_.uploadProgress());
}

void WindowFlowHost::saveInEcu() {
    // Both the thread and the dialogs are needed; otherwise nothing is saved and nothing is shown.
    if (!form_.thread_ || !form_.setup_.dialogs) return;
    comm::saveInEcu(*form_.thread_, form_.software_.current.get(), *form_.setup_.dialogs,
                    &form_.language_);
}

std::string WindowFlowHost::automaticDatalogName() {
    // The id is taken from the field as it reads at the time of the call.
    const std::string calibId = form_.control<QLineEdit>("ECalibId")->text().toStdString();
    return measurement::makeAutomaticDatalogName(form_.setup_.programDir, form_.iniPath_, calibId)
        .path;
}

void WindowFlowHost::saveAutomaticDatalog(const std::string& path) {
    // With the hook set, the thread's measurement is not saved here and no error box is shown by
    // this method.
    if (hooks.saveAutomaticDatalog) return hooks.saveAutomaticDatalog(path);
    // The fitter must know the drive he just made is not on disk.
    if (form_.thread_ && form_.thread_->measurement.save(path) != 0)
        errorBox("Cannot write " + path);
}

bool WindowFlowHost::runAnalysis() {
    // An empty hook counts as success, so the flow goes on.
    return hooks.runAnalysis ? hooks.runAnalysis() : true;
}

void WindowFlowHost::resetStaticStage(bool clearWaiting) {
    if (hooks.resetStaticStage) hooks.resetStaticStage(clearWaiting);
}

void WindowFlowHost::runResultStep() {
    model::t_version* cal = hooks.currentCalibration ? hooks.currentCalibration() : nullptr;
    // Without the static page's values the step would write a gain of 0 into the ECU: it is
    // refused as a calibration that cannot be uploaded.
    correction::StaticResultValues values;
    // With no staticResults hook the calibration is dropped, so runResultStep returns
    // NoCalibration and writes and uploads nothing.
    if (hooks.staticResults)
        values = hooks.staticResults();
    else
        cal = nullptr;
    // The menu item's state at the time of the step overrides whatever the hook returned for this
    // flag.
    values.newStyleFactor = form_.control<QAction>("MIEnableNewStyle")->isChecked();
    WindowResultPort port(*this, form_);
    // The results file is data/result.txt under the program folder.
    const auto outcome = flow::runResultStep(
        port, cal, form_.software_.current.get(), values,
        (std::filesystem::path(form_.setup_.programDir) / kResultFile).string());
    // The outcome goes only to the hook; the port has already shown any error.
    if (hooks.resultStepDone) hooks.resultStepDone(outcome);
}

bool WindowFlowHost::screenshotsEnabled() const {
    return form_.screenshotsOn_;
}

void WindowFlowHost::takeScreenshots() {
    form_.takeScreenshotSet();
}

void WindowFlowHost::storeCreatedCalibration() {
    if (hooks.storeCreatedCalibration) hooks.storeCreatedCalibration();
}

void WindowFlowHost::selectLibraryFolder() {
    if (hooks.selectLibraryFolder) hooks.selectLibraryFolder();
}

void WindowFlowHost::openLibrary(Page page) {
    if (hooks.openLibrary) hooks.openLibrary(page);
}

void WindowFlowHost::staticButton() {
    // Clicks the real button so its own click handler runs, as if the fitter had pressed it.
    form_.control<QPushButton>("BValStat")->click();
}

}  // namespace cs::app::flow
