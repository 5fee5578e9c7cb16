#pragma once
// The wizard of the main window as a plain state machine: which page is current, what leaving
// and entering a page switches in the communication thread, which tabs show, and which work of
// the other pages runs on the way. The window (or a test) implements FlowHost; the pages' own
// work sits behind its hooks, so the flow can be driven and checked without a window.
#include <string>

#include "lang/messages.h"

namespace cs::app::flow {

enum class Page : int {
    None = 0,  // before the first page
    Settings = 1,
    Datalog = 2,
    Analysis = 3,
    Static = 4,
    Welcome = 5,  // also the finish page
    Adjust = 6,
    Upload = 7,
};

// Which half of the settings page shows: the vehicle with BNext, or the kit with BPrevious and
// BContinue.
enum class SettingsHalf { Vehicle, Kit };

class FlowHost {
  public:
    virtual ~FlowHost() = default;

    // --- the window ------------------------------------------------------------------
    virtual void activate(Page page) = 0;  // make the page's sheet the shown one
    virtual void setTabVisible(Page page, bool visible) = 0;
    virtual void showSettingsHalf(SettingsHalf half) = 0;
    virtual void focusCalibId() = 0;
    virtual bool calibIdHasFocus() const = 0;
    virtual void focusVisibleHalf() = 0;
    // The page's own controls for the mode (gauges and their bands, BInstruction, BSaveData,
    // BAnalize, BValStat's start caption, the static page's bands in loose mode).
    virtual void arrangePage(Page page, bool strict) = 0;
    virtual void setAnalysisContinueEnabled(bool enabled) = 0;
    virtual void showExtraMenu() = 0;

    // --- status bar and message boxes ----------------------------------------------
    virtual void statusMessage(Msg m) = 0;  // panel 0
    virtual void clearStatusPanel0() = 0;
    virtual std::string statusPanel0() const = 0;
    virtual void restoreStatusPanel0(const std::string& text) = 0;
    virtual std::string message(Msg m) const = 0;
    virtual void errorBox(const std::string& text) = 0;

    // --- the communication thread ----------------------------------------------------
    virtual void setSearchSuspended(bool on) = 0;
    virtual void setDatalogMode(bool on) = 0;
    virtual void setStaticMode(bool on) = 0;
    virtual void startNewMeasurement() = 0;
    virtual void switchToPetrol() = 0;
    virtual void pauseMs(int ms) = 0;  // lets the fuel switch reach the ECU before sampling
    virtual bool connected() const = 0;
    virtual bool hasSoftware() const = 0;

    // --- work of the pages (defaults do nothing or what the window did before) -------
    // Strict: validate, build, upload unless skipped, save in the ECU. False when it failed
    // (it has shown its own message).
    virtual bool leaveSettingsPage(bool skipDownload) {
        (void)skipDownload;
        return hasSoftware();
    }
    // Loose: build the calibration; the result is not looked at.
    virtual void buildCalibration() {}
    // 0 on success, else the upload's result.
    virtual int uploadCalibration() { return -1; }
    virtual void saveInEcu() {}
    // The automatic datalog name (data/Dnn_<id>.dat, numbers rotating in the ini) and saving
    // the measurement to it.
    virtual std::string automaticDatalogName() { return {}; }
    virtual void saveAutomaticDatalog(const std::string& path) { (void)path; }
    // The analysis; false when the results file could not be created.
    virtual bool runAnalysis() { return true; }
    virtual void resetStaticStage(bool clearWaiting) { (void)clearWaiting; }
    virtual void runResultStep() {}
    virtual bool screenshotsEnabled() const { return false; }
    virtual void takeScreenshots() {}
    virtual void storeCreatedCalibration() {}
    virtual void selectLibraryFolder() {}
    // Pages 6 and 7: the library panel on the page, library scanned, calibration freed, the
    // connected software's description loaded and its folder selected.
    virtual void openLibrary(Page page) { (void)page; }
    virtual void staticButton() {}  // BValStat
};

class PageFlow {
  public:
    explicit PageFlow(FlowHost& host) : host_(host) {}

    // Go to page n: the one entry point of every navigation button.
    void goTo(Page n);
    Page current() const { return current_; }

    void setLoose(bool loose) { loose_ = loose; }
    bool loose() const { return loose_; }
    bool skipDownload() const { return skipDownload_; }
    bool extraMode() const { return extraMode_; }

    // Buttons and menu items of the flow.
    void nextClicked();           // BNext
    void previousClicked();       // BPrevious
    void returnClicked();         // BReturn1..3 (the default buttons: Enter in ECalibId lands here)
    void tabChanged(Page sheet);  // PCScreenChange; Page::None for a sheet outside the flow
    void debugShortcut();         // F12
    void toggleSkipDownload() { skipDownload_ = !skipDownload_; }
    void setSkipDownload(bool on) { skipDownload_ = on; }
    void continueShortcut();  // F2

  private:
    bool leaveStrict(Page n);
    void leaveLoose(Page n);
    void leaveSettingsLoose();
    void enter(Page n, Page from);
    void enterSettings();
    void enterDatalog();
    void enterAnalysis();
    void enterStatic();
    void enterWelcome(Page from);
    void enterLibrary(Page n);
    bool strict() const { return !loose_; }

    FlowHost& host_;
    Page current_ = Page::None;
    bool loose_ = false;
    bool skipDownload_ = false;
    bool extraMode_ = false;
};

// Page of a sheet name ("TSDatalog" -> Datalog); None for the sheets outside the flow.
Page pageOfSheet(const std::string& sheet);
const char* sheetOfPage(Page page);

}  // namespace cs::app::flow
