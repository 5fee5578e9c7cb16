#pragma once
// The main window as the page flow's host: tabs, buttons and focus of TMainForm, the flags of
// its communication thread, and the work of the pages. The pages plug their work in through
// FlowHooks; a hook left empty does nothing, or what the window did before the page existed.
#include <functional>
#include <string>

#include "app/flow/page_flow.h"
#include "app/flow/result_step.h"
#include "correction/static_result.h"

namespace cs::model {
class t_version;
}

namespace cs::app {
class TMainForm;
}

namespace cs::app::flow {

struct FlowHooks {
    // Settings page, strict: validate, build, upload unless skipped, save in the ECU.
    std::function<bool(bool skipDownload)> leaveSettingsPage;
    // Settings page, loose: build only.
    std::function<void()> buildCalibration;
    // The calibration the road created (owned by the settings page); nullptr when none.
    std::function<model::t_version*()> currentCalibration;
    // Saving the measurement under the automatic name; empty: the thread's record is saved.
    std::function<void(const std::string& path)> saveAutomaticDatalog;
    std::function<bool()> runAnalysis;
    std::function<void(bool clearWaiting)> resetStaticStage;
    // The corrected gain and dead time and the builder's put-aside values; empty: the result
    // step refuses to upload (S21) rather than write a gain of 0.
    std::function<correction::StaticResultValues()> staticResults;
    std::function<void()> storeCreatedCalibration;
    std::function<void()> selectLibraryFolder;
    std::function<void(Page page)> openLibrary;
    // Seen by tests: the result step's outcome.
    std::function<void(ResultStepOutcome)> resultStepDone;
};

class WindowFlowHost : public FlowHost {
  public:
    explicit WindowFlowHost(TMainForm& form) : form_(form) {}
    FlowHooks hooks;

    void activate(Page page) override;
    void setTabVisible(Page page, bool visible) override;
    void showSettingsHalf(SettingsHalf half) override;
    void focusCalibId() override;
    bool calibIdHasFocus() const override;
    void focusVisibleHalf() override;
    void arrangePage(Page page, bool strict) override;
    void setAnalysisContinueEnabled(bool enabled) override;
    void showExtraMenu() override;
    void statusMessage(Msg m) override;
    void clearStatusPanel0() override;
    std::string statusPanel0() const override;
    void restoreStatusPanel0(const std::string& text) override;
    std::string message(Msg m) const override;
    void errorBox(const std::string& text) override;
    void setSearchSuspended(bool on) override;
    void setDatalogMode(bool on) override;
    void setStaticMode(bool on) override;
    void startNewMeasurement() override;
    void switchToPetrol() override;
    void pauseMs(int ms) override;
    bool connected() const override;
    bool hasSoftware() const override;
    bool leaveSettingsPage(bool skipDownload) override;
    void buildCalibration() override;
    int uploadCalibration() override;
    void saveInEcu() override;
    std::string automaticDatalogName() override;
    void saveAutomaticDatalog(const std::string& path) override;
    bool runAnalysis() override;
    void resetStaticStage(bool clearWaiting) override;
    void runResultStep() override;
    bool screenshotsEnabled() const override;
    void takeScreenshots() override;
    void storeCreatedCalibration() override;
    void selectLibraryFolder() override;
    void openLibrary(Page page) override;
    void staticButton() override;

  private:
    void moveGauges(const char* panel);
    void moveInstructionButton(const char* sheet);
    TMainForm& form_;
};

}  // namespace cs::app::flow
