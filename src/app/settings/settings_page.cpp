/*
 * Wires the settings page's Qt controls to the rules of settings_binding and runs the calibration
 * build when the page is left. Controls are looked up by object name through control<>. Each
 * change of an Extra switch, the fuel choice or a list ends in renewVisibility, which recomputes
 * which optional controls are shown. leave() switches to petrol, then builds and uploads through
 * createAndUpload, using an EcuLink bound to the communication thread. Afterwards it writes edited
 * fields back and keeps the build's results.
 */
#include "app/settings/settings_page.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/cng/form_cng.h"
#include "app/radio_group.h"
#include "comm/com_thread.h"
#include "comm/fuel_switch.h"
#include "comm/sinks.h"
#include "comm/upload.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "lang/language.h"
#include "model/version.h"
#include "widgets/needle_meter.h"

namespace cs::app::settings {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

void setShown(QWidget* w, bool shown) {
    if (w) w->setVisible(shown);
}

}  // namespace

// putAside_ starts from putAsideTable() and is replaced only by a successful build. The grid and
// the visibility are set up once here, so the page is right before any signal fires.
SettingsPage::SettingsPage(SettingsPageContext ctx)
    : ctx_(std::move(ctx)), putAside_(calibration::putAsideTable()) {
    connectControls();
    compositionChanged();
    renewVisibility();
}

void SettingsPage::connectControls() {
    // The action's checked state is passed to the handler; the window is the connection's context,
    // so the connection ends with the window.
    auto onTrigger = [this](const char* name, void (SettingsPage::*handler)(bool)) {
        QObject::connect(control<QAction>(name), &QAction::triggered, ctx_.window,
                         [this, handler](bool checked) { (this->*handler)(checked); });
    };
    onTrigger("MIEnableCNG", &SettingsPage::enableCng);
    onTrigger("MIEnableSplitFuel", &SettingsPage::enableSplitFuel);
    onTrigger("MIEnableNewStyle", &SettingsPage::enableNewStyle);
    // "Skip uploading calibration" only keeps its check mark; leave() reads it.
    for (const char* list : {"CBCNGComposition", "CBNrOfCyls"})
        QObject::connect(control<QComboBox>(list), &QComboBox::currentIndexChanged, ctx_.window,
                         [this] { compositionChanged(); });
    auto* fuel = control<RadioGroup>("RGFuel");
    // A change toggles two buttons (the old one off, the new one on), so renewVisibility runs
    // twice; both runs give the same result.
    for (int i = 0; i < fuel->count(); ++i)
        QObject::connect(fuel->item(i), &QRadioButton::toggled, ctx_.window,
                         [this] { renewVisibility(); });
    QObject::connect(control<QPushButton>("BEdit"), &QPushButton::clicked, ctx_.window,
                     [this] { editComposition(); });
}

void SettingsPage::renewVisibility() {
    PageSwitches s;
    // A missing context hook counts as switched off; the fuel and list indexes are read from the
    // controls as they stand.
    s.cngEnabled = ctx_.cngEnabled && *ctx_.cngEnabled;
    s.splitFuelOn = ctx_.switches && ctx_.switches->splitFuelOn;
    s.softwareHasSplitFuel = describesSplitFuel(ctx_.software ? ctx_.software() : nullptr);
    const PageVisibility v = pageVisibility(s, control<RadioGroup>("RGFuel")->itemIndex(),
                                            control<QComboBox>("CBCNGComposition")->currentIndex());
    setShown(control<QWidget>("RGFuel"), v.fuelGroup);
    setShown(control<QWidget>("RGCNGComposition"), v.compositionGroup);
    setShown(control<QWidget>("BEdit"), v.editButton);
    for (const char* w : {"CBRegulator", "LRegulator"}) setShown(control<QWidget>(w), v.regulator);
    for (const char* w : {"CBAirTempsensor", "LAirTempsensor"})
        setShown(control<QWidget>(w), v.iatSensor);
    setShown(control<QWidget>("RGSplitFuel"), v.splitFuel);
    // The kit panel is asked to lay itself out again after controls appeared or vanished.
    if (auto* kit = control<QWidget>("PanelKit")) kit->updateGeometry();
}

void SettingsPage::softwareChanged() {
    renewVisibility();
}

void SettingsPage::enableCng(bool on) {
    if (ctx_.cngEnabled) *ctx_.cngEnabled = on;
    control<QAction>("MIEnableCNG")->setChecked(on);
    auto* fuel = control<RadioGroup>("RGFuel");
    auto* list = control<QComboBox>("CBCNGComposition");
    // Switching on keeps the fuel item and selects L-gas; switching off selects LPG and leaves the
    // composition item as it was.
    const FuelChoice c = afterCngSwitch(on, {fuel->itemIndex(), list->currentIndex()});
    fuel->setItemIndex(c.fuelItem);
    // If this changes the index, currentIndexChanged fires and compositionChanged rereads the
    // composition before the renewVisibility below.
    list->setCurrentIndex(c.compositionItem);
    renewVisibility();
}

void SettingsPage::enableSplitFuel(bool on) {
    if (ctx_.switches) ctx_.switches->splitFuelOn = on;
    control<QAction>("MIEnableSplitFuel")->setChecked(on);
    // Switched off, the group counts as "no", as at start-up.
    if (!on) control<RadioGroup>("RGSplitFuel")->setItemIndex(calibration::kNo);
    renewVisibility();
}

void SettingsPage::enableNewStyle(bool on) {
    if (ctx_.switches) ctx_.switches->newStyle = on;
    control<QAction>("MIEnableNewStyle")->setChecked(on);
}

void SettingsPage::compositionChanged() {
    // The keeper is refreshed first, so the grid shows the newly selected item. The table takes
    // ownership of each new cell item, and the new item replaces the old one.
    keeper_.refresh(*ctx_.ini, control<QComboBox>("CBCNGComposition")->currentIndex());
    auto* grid = control<QTableWidget>("SGGasComposition");
    const GridTexts texts = compositionGrid(*ctx_.language, keeper_.current());
    for (int row = 0; row < static_cast<int>(texts.size()); ++row)
        for (int col = 0; col < 2; ++col)
            grid->setItem(row, col,
                          new QTableWidgetItem(
                              qs(texts[static_cast<size_t>(row)][static_cast<size_t>(col)])));
    renewVisibility();
}

void SettingsPage::editComposition() {
    if (!ctx_.dialogs) return;
    cng::TFormCNG dialog(keeper_.forEditing(*ctx_.ini), *ctx_.language, *ctx_.dialogs, ctx_.window);
    // A rejected dialog leaves the keeper and the ini file untouched.
    if (dialog.exec() != QDialog::Accepted) return;
    keeper_.accept(*ctx_.ini, dialog.composition());
    // The file is saved; compositionChanged then reloads the list's current item, which is the
    // user-defined one while BEdit is shown.
    if (ctx_.storeIni) ctx_.storeIni();
    compositionChanged();
}

std::vector<std::string> SettingsPage::libraryIds() const {
    std::vector<std::string> ids;
    if (auto* list = control<QTreeWidget>("LVCalibs"))
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            ids.push_back(list->topLevelItem(i)->text(0).toStdString());
    return ids;
}

calibration::EcuLink SettingsPage::ecuLink(comm::TComThread* thread, const model::t_software* sw) {
    calibration::EcuLink link;
    // connected reports false when there is no thread.
    link.connected = [thread] { return thread && thread->connected(); };
    link.upload = [this, thread, sw](const model::t_version& cal) {
        return comm::uploadCalibration(*thread, &cal, sw, ctx_.progress);
    };
    link.saveInEcu = [this, thread, sw] {
        comm::saveInEcu(*thread, sw, *ctx_.dialogs, ctx_.language);
    };
    link.showStatusMessage = [this](Msg m) {
        // The first status panel is saved before the message replaces it; restoreStatus puts back
        // the text saved by the latest message.
        statusBefore_ = ctx_.status->panel(0);
        ctx_.status->showStatusMessage(m, "", "");
    };
    link.restoreStatus = [this] { ctx_.status->showStatusText(0, statusBefore_); };
    // The check mark is read once, when the link is built.
    link.skipDownload = control<QAction>("MISkipDownload")->isChecked();
    return link;
}

void SettingsPage::showWriteBack(const PageWriteBack& w) {
    if (w.calibId) control<QLineEdit>("ECalibId")->setText(qs(*w.calibId));
    if (w.displacement) control<QLineEdit>("EDisplacement")->setText(qs(*w.displacement));
}

void SettingsPage::keepBuild(calibration::CreateResult& created) {
    calibration::BuildResult& build = created.build;
    // With no calibration nothing changes, not even lastBuild_.
    if (!build.calibration) return;  // the build did not start
    calibration_ = std::move(build.calibration);
    // A composition the builder read replaces the held one even when the build then failed.
    if (build.compositionRead) keeper_.replace(build.composition);
    // The factors and the put-aside values are only complete after a whole build; a failed one
    // keeps what the last good build handed over.
    if (build.ok) {
        putAside_ = build.putAside;
        if (comm::TComThread* thread = ctx_.thread ? ctx_.thread() : nullptr) {
            thread->gasFactor = build.gasFactor;
            thread->referenceFactor = build.referenceFactor;
        }
        if (auto* meter = ctx_.window->findChild<widgets::NeedleMeter*>("VrMeterCorrection"))
            meter->setCaption(qs(build.gainCaption));
    }
    // lastBuild_ keeps the rest of the result; its calibration was moved into calibration_ above.
    lastBuild_ = std::make_unique<calibration::BuildResult>(std::move(build));
}

bool SettingsPage::leave() {
    const model::t_software* sw = ctx_.software ? ctx_.software() : nullptr;
    // Without a software description or dialogs, nothing is switched or built and the page reports
    // false.
    if (!sw || !ctx_.dialogs) return false;
    comm::TComThread* thread = ctx_.thread ? ctx_.thread() : nullptr;
    // Without a thread the switch to petrol is skipped and the build still runs.
    if (thread) comm::switchFuel(*thread, comm::kSwitchToPetrol);

    const VehicleFormValues form = ctx_.formValues();
    calibration::VehicleSettings vehicle =
        toVehicle(form, !control<QWidget>("RGSplitFuel")->isHidden());
    calibration::BuildContext bc;
    bc.ini = ctx_.ini;
    bc.programDir = ctx_.programDir;
    bc.software = sw;
    bc.lang = ctx_.language;
    // Answers are matched to the displacement question by that message's text in the current
    // language.
    DecimalAnswers answers(*ctx_.dialogs, messageText(ctx_.language, Msg::GiveDisplacement));
    bc.dialogs = &answers;
    // Without switches, the new-style factor is used.
    bc.newStyleFactor = !ctx_.switches || ctx_.switches->newStyle;
    bc.libraryIds = libraryIds();
    auto created = calibration::createAndUpload(vehicle, bc, ecuLink(thread, sw));
    // The form as read before the build is compared with the vehicle the build's input boxes may
    // have changed, so only rewritten fields reach the line edits.
    showWriteBack(changedByBuild(form, vehicle));
    keepBuild(created);
    return created.ok;
}

}  // namespace cs::app::settings
