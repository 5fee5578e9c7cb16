#pragma once
// The settings page of the main window: the vehicle half (PanelPetrol), the kit half
// (PanelKit), the composition grid of the second settings sheet, the "Extra" menu switches that
// change them, the gas composition dialog, and leaving the page, which builds the calibration
// and puts it into the ECU.
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/main_settings.h"
#include "app/settings/settings_binding.h"
#include "calibration/builder.h"

namespace cs {
class Dialogs;
class IniFile;
class Language;
namespace comm {
class TComThread;
class StatusBarModel;
class UploadProgressSink;
}  // namespace comm
namespace model {
class t_software;
class t_version;
}  // namespace model
}  // namespace cs

namespace cs::app::settings {

// What the page needs of the main window.
struct SettingsPageContext {
    QWidget* window = nullptr;  // holds the controls, found by name
    IniFile* ini = nullptr;     // the main ini file, loaded
    std::string programDir;
    const Language* language = nullptr;
    Dialogs* dialogs = nullptr;
    comm::StatusBarModel* status = nullptr;
    comm::UploadProgressSink* progress = nullptr;
    ProgramSwitches* switches = nullptr;  // split fuel and new-style factor, toggled here
    bool* cngEnabled = nullptr;           // toggled here
    std::function<const model::t_software*()> software;
    std::function<comm::TComThread*()> thread;
    std::function<VehicleFormValues()> formValues;
    std::function<void()> storeIni;  // writes the ini file back, reporting a failure
};

class SettingsPage {
  public:
    explicit SettingsPage(SettingsPageContext ctx);

    // Leaving the page towards the datalog page: switch the ECU to petrol, check the settings,
    // build the calibration, upload it (unless "Skip uploading calibration" is checked) and
    // store it in the ECU. Each failure has shown its own message; false keeps the page (the
    // page flow then says it could not continue). Without a software description nothing is
    // done and the result is false.
    bool leave();

    // The calibration the last build made (also a partly built one), the five values it put
    // aside for the result step, and the composition the window holds.
    model::t_version* calibration() const { return calibration_.get(); }
    const std::array<calibration::PutAsideValue, calibration::kPutAsideCount>& putAside() const {
        return putAside_;
    }
    const calibration::GasComposition& composition() const { return keeper_.current(); }
    const calibration::BuildResult* lastBuild() const { return lastBuild_.get(); }

    // The connected software changed: split fuel may now be offered or not.
    void softwareChanged();
    // The "Extra" menu and the page's own handlers (also driven by the tests).
    void enableCng(bool on);
    void enableSplitFuel(bool on);
    void enableNewStyle(bool on);
    void compositionChanged();
    void editComposition();

  private:
    template <class T>
    T* control(const char* name) const {
        return ctx_.window->findChild<T*>(QString::fromLatin1(name));
    }
    void connectControls();
    void renewVisibility();
    std::vector<std::string> libraryIds() const;
    calibration::EcuLink ecuLink(comm::TComThread* thread, const model::t_software* sw);
    void showWriteBack(const PageWriteBack& w);
    void keepBuild(calibration::CreateResult& created);

    SettingsPageContext ctx_;
    CompositionKeeper keeper_;
    std::unique_ptr<model::t_version> calibration_;
    std::array<calibration::PutAsideValue, calibration::kPutAsideCount> putAside_;
    std::unique_ptr<calibration::BuildResult> lastBuild_;
    std::string statusBefore_;
};

}  // namespace cs::app::settings
