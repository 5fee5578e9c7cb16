// The wizard's transitions against a recording host: what each page change switches in the
// communication thread, which work of the pages runs, which boxes appear, and which tabs show.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/flow/page_flow.h"

using namespace cs;
using namespace cs::app::flow;

namespace {

// Records the effects that matter to the ECU and the fitter as short words, and keeps the
// window state (tabs, active sheet, settings half) as state.
struct RecordingHost : FlowHost {
    // Each effect is pushed in call order, and the tests compare whole vectors, so both order and
    // count matter.
    std::vector<std::string> log;
    // Starts with all five wizard pages visible, so a test that later sees only one or two tabs
    // shows that the flow hid the others itself.
    std::set<Page> tabs{Page::Settings, Page::Datalog, Page::Analysis, Page::Static,
                        Page::Welcome};  // as the window starts
    Page active = Page::Welcome;
    SettingsHalf half = SettingsHalf::Vehicle;
    // These flags steer what the host answers; tests flip them before a step to force the failure
    // branches: no software, offline, failed settings, a nonzero upload result or a failed
    // analysis.
    bool calibFocus = false;
    bool software = true;
    bool online = true;
    bool settingsOk = true;
    int uploadResult = 0;
    bool analysisOk = true;
    bool shotsEnabled = false;

    void activate(Page p) override { active = p; }
    // A set makes repeated shows or hides idempotent, so a tab shown twice still counts once.
    void setTabVisible(Page p, bool v) override { v ? (void)tabs.insert(p) : (void)tabs.erase(p); }
    void showSettingsHalf(SettingsHalf h) override { half = h; }
    // Entering settings sets this flag, and focusVisibleHalf clears it, so the Return test can
    // tell the first Return, which only moves focus, from the second, which leaves.
    void focusCalibId() override { calibFocus = true; }
    bool calibIdHasFocus() const override { return calibFocus; }
    void focusVisibleHalf() override {
        calibFocus = false;
        log.push_back("focus-half");
    }
    // Not logged, so page layout adds nothing to the expected logs.
    void arrangePage(Page, bool) override {}
    void setAnalysisContinueEnabled(bool on) override { log.push_back(on ? "anacon+" : "anacon-"); }
    void showExtraMenu() override { log.push_back("extra-menu"); }
    // The message number is logged as "S<n>", and message() returns the same text, so an error box
    // built from a message reads, for example, "box S17".
    void statusMessage(Msg m) override { log.push_back("status S" + std::to_string(int(m))); }
    void clearStatusPanel0() override {}
    std::string statusPanel0() const override { return "panel0"; }
    void restoreStatusPanel0(const std::string& t) override { log.push_back("restore " + t); }
    std::string message(Msg m) const override { return "S" + std::to_string(int(m)); }
    void errorBox(const std::string& t) override { log.push_back("box " + t); }
    void setSearchSuspended(bool on) override { log.push_back(on ? "search-" : "search+"); }
    void setDatalogMode(bool on) override { log.push_back(on ? "datalog+" : "datalog-"); }
    void setStaticMode(bool on) override { log.push_back(on ? "static+" : "static-"); }
    void startNewMeasurement() override { log.push_back("new-record"); }
    void switchToPetrol() override { log.push_back("petrol"); }
    // Logged instead of slept, so the tests take no real time and the "wait 100" on the way into
    // static can be checked.
    void pauseMs(int ms) override { log.push_back("wait " + std::to_string(ms)); }
    bool connected() const override { return online; }
    bool hasSoftware() const override { return software; }
    // The log word records whether the flow asked for the upload; the return value lets tests make
    // leaving settings fail.
    bool leaveSettingsPage(bool skip) override {
        log.push_back(skip ? "create-no-upload" : "create-upload");
        return settingsOk;
    }
    void buildCalibration() override { log.push_back("build"); }
    // A nonzero result is reported by the flow as an error box carrying the number: 3 gives "box
    // S16 (3)".
    int uploadCalibration() override {
        log.push_back("upload");
        return uploadResult;
    }
    void saveInEcu() override { log.push_back("save-ecu"); }
    // A fixed name makes the logged save entry predictable.
    std::string automaticDatalogName() override { return "data/D00_x.dat"; }
    void saveAutomaticDatalog(const std::string& p) override { log.push_back("save " + p); }
    bool runAnalysis() override {
        log.push_back("analysis");
        return analysisOk;
    }
    // The flag picks between the two stage-reset words; every expected log shown uses "stage-1
    // wait0".
    void resetStaticStage(bool w) override { log.push_back(w ? "stage-1 wait0" : "stage-1"); }
    void runResultStep() override { log.push_back("result-step"); }
    bool screenshotsEnabled() const override { return shotsEnabled; }
    void takeScreenshots() override { log.push_back("screenshots"); }
    void storeCreatedCalibration() override { log.push_back("store"); }
    void selectLibraryFolder() override { log.push_back("select-folder"); }
    // The page is logged as its integer value: Adjust logs "library 6" and Upload logs "library
    // 7".
    void openLibrary(Page p) override { log.push_back("library " + std::to_string(int(p))); }
    void staticButton() override { log.push_back("BValStat"); }
};

// A flow already on the given road of pages, its log cleared.
struct Walk {
    RecordingHost host;
    PageFlow flow{host};
    // Loose and skip are set before walking, so the modes already shape the road; the log is
    // cleared so only the step under test is recorded.
    Walk(bool loose, std::initializer_list<Page> road, bool skip = false) {
        flow.setLoose(loose);
        flow.setSkipDownload(skip);
        for (Page p : road) flow.goTo(p);
        host.log.clear();
    }
};

using Log = std::vector<std::string>;
// Single-letter aliases for the pages keep the rows of the transition table short.
constexpr auto S = Page::Settings, D = Page::Datalog, A = Page::Analysis, T = Page::Static,
               W = Page::Welcome, J = Page::Adjust, U = Page::Upload;

// One row of the table; expectedPage differs from to when the flow refuses the move, as loose mode
// does for the library pages.
struct Transition {
    const char* what;
    bool loose;
    std::vector<Page> road;  // pages gone through before
    Page to;
    Page expectedPage;
    Log expected;
    // Defaults to false; only the skip-download rows set it.
    bool skip = false;
};

// The road 5 -> 1 -> 2 -> 3 -> 4 -> 5 in strict mode, and its differences in loose mode.
const Transition kTransitions[] = {
    {"strict: the first page releases the search", false, {}, W, W, {"search+"}},
    {"strict: settings entered, nothing built", false, {W}, S, S, {"search+"}},
    {"strict: leaving settings switches to petrol and uploads",
     false,
     {W, S},
     D,
     D,
     {"petrol", "create-upload", "search+", "new-record", "datalog+"}},
    {"strict: skip download builds without upload",
     false,
     {W, S},
     D,
     D,
     {"petrol", "create-no-upload", "search+", "new-record", "datalog+"},
     true},
    {"strict: back to the menu from settings neither builds nor uploads",
     false,
     {W, S},
     W,
     W,
     {"search+"}},
    {"strict: leaving the datalog saves it",
     false,
     {W, S, D},
     A,
     A,
     {"datalog-", "save data/D00_x.dat", "search+", "anacon-", "analysis", "anacon+"}},
    {"strict: the datalog is saved also on the way back to settings",
     false,
     {W, S, D},
     S,
     S,
     {"datalog-", "save data/D00_x.dat", "search+"}},
    {"strict: static entered on petrol, then static mode",
     false,
     {W, S, D, A},
     T,
     T,
     {"search+", "stage-1 wait0", "petrol", "wait 100", "static+"}},
    {"strict: end of static runs the result step and stores",
     false,
     {W, S, D, A, T},
     W,
     W,
     {"static-", "search+", "result-step", "store", "select-folder"}},
    {"strict: skip download keeps the result step out but selects the folder",
     false,
     {W, S, D, A, T},
     W,
     W,
     {"static-", "search+", "select-folder"},
     true},
    {"strict: the library pages", false, {W}, J, J, {"search+", "library 6"}},
    {"strict: upload page", false, {W}, U, U, {"search+", "library 7"}},
    {"strict: the current page again does nothing", false, {W, S, D}, D, D, {}},
    {"loose: leaving settings builds, uploads and saves",
     true,
     {W, S},
     D,
     D,
     {"petrol", "build", "status S5", "upload", "save-ecu", "restore panel0", "search+",
      "new-record", "datalog+"}},
    {"loose: skip download still uploads but does not save",
     true,
     {W, S},
     D,
     D,
     {"petrol", "build", "status S5", "upload", "restore panel0", "search+", "new-record",
      "datalog+"},
     true},
    {"loose: leaving the datalog saves nothing",
     true,
     {W, S, D},
     A,
     A,
     {"datalog-", "search+", "anacon+"}},
    {"loose: leaving static resets its stage",
     true,
     {W, S, D, A, T},
     W,
     W,
     {"static-", "stage-1 wait0", "search+", "result-step", "store", "select-folder"}},
    {"loose: the search is released too", true, {}, W, W, {"search+"}},
    {"loose: the library pages stay closed", true, {W}, J, W, {}},
};

// Each row gets a fresh Walk with an empty road, walks the row's road by hand, clears the log, and
// then takes the single step under test.
TEST(PageFlow, TransitionsSwitchTheThreadAndRunThePagesWork) {
    for (const auto& t : kTransitions) {
        Walk w(t.loose, {}, t.skip);
        for (Page p : t.road) w.flow.goTo(p);
        w.host.log.clear();
        w.flow.goTo(t.to);
        // The row's description labels whichever row fails.
        EXPECT_EQ(w.flow.current(), t.expectedPage) << t.what;
        EXPECT_EQ(w.host.log, t.expected) << t.what;
    }
}

// When creating or uploading fails, the flow stays on settings and shows box S17; with no software
// the log holds only the box, so neither petrol nor creation is tried.
TEST(PageFlow, FailedCreateAndUploadKeepsTheSettingsPage) {
    struct Case {
        const char* what;
        bool software;
        bool settingsOk;
        Log expected;
    };
    const Case cases[] = {
        {"the step fails", true, false, {"petrol", "create-upload", "box S17"}},
        {"no software description", false, true, {"box S17"}},
    };
    for (const auto& c : cases) {
        Walk w(false, {W, S});
        w.host.software = c.software;
        w.host.settingsOk = c.settingsOk;
        // Simulates a tab click that has already shown the datalog sheet; the test then checks
        // that the flow switches the window back to settings.
        w.host.active = D;  // a tab click has already shown another sheet
        w.flow.goTo(D);
        EXPECT_EQ(w.flow.current(), S) << c.what;
        EXPECT_EQ(w.host.active, S) << c.what;
        EXPECT_EQ(w.host.log, c.expected) << c.what;
    }
}

// An upload error still lets the road go on to the datalog, but save-ecu is missing from the log,
// and the status panel is restored after the box.
TEST(PageFlow, LooseUploadErrorShowsTheResultAndSkipsTheSave) {
    Walk w(true, {W, S});
    w.host.uploadResult = 3;
    w.flow.goTo(D);
    const Log expected{"petrol",         "build",   "status S5",  "upload",  "box S16 (3)",
                       "restore panel0", "search+", "new-record", "datalog+"};
    EXPECT_EQ(w.host.log, expected);
}

// A failed analysis shows box S18 between "analysis" and "anacon+", so the continue button is
// enabled again anyway.
TEST(PageFlow, AnalysisThatCannotWriteItsResultsSaysSo) {
    Walk w(false, {W, S, D});
    w.host.analysisOk = false;
    w.flow.goTo(A);
    const Log expected{
        "datalog-", "save data/D00_x.dat", "search+", "anacon-", "analysis", "box S18", "anacon+"};
    EXPECT_EQ(w.host.log, expected);
}

// Both modes walk to static with screenshots enabled; only strict mode should take them on the way
// back to welcome.
TEST(PageFlow, ScreenshotsOnTheRoadOnlyInStrictModeWhenEnabled) {
    for (bool loose : {false, true}) {
        Walk w(loose, {W, S, D, A, T});
        w.host.shotsEnabled = true;
        w.flow.goTo(W);
        const bool shot =
            std::find(w.host.log.begin(), w.host.log.end(), "screenshots") != w.host.log.end();
        EXPECT_EQ(shot, !loose);
    }
}

// Which tabs a strict fitter sees on each page: back to settings from pages 2 to 4, nowhere
// else.
TEST(PageFlow, StrictTabsLeadOnlyBackToSettings) {
    // A road walked from a fresh host, and the tabs expected visible once it ends.
    struct Case {
        std::vector<Page> road;
        std::set<Page> tabs;
    };
    // On pages 2 to 4 the current tab and settings show, for example {W, S, D, A} gives {S, A}; on
    // welcome and the library pages only the current tab shows.
    const Case cases[] = {
        {{W}, {W}},
        {{W, S}, {S}},
        {{W, S, D}, {S, D}},
        {{W, S, D, A}, {S, A}},
        {{W, S, D, A, T}, {S, T}},
        {{W, S, D, A, T, W}, {W}},
        {{W, J}, {J}},
        {{W, U, W}, {W}},
    };
    for (const auto& c : cases) {
        // A fresh host per case, so every road starts from the full five-tab set.
        RecordingHost host;
        PageFlow flow(host);
        for (Page p : c.road) flow.goTo(p);
        EXPECT_EQ(host.tabs, c.tabs) << "page " << int(c.road.back());
        EXPECT_EQ(host.active, c.road.back());
    }
}

// The first Return only moves focus to the visible half and logs "focus-half"; the second, with
// focus gone from the field, leaves for welcome.
TEST(PageFlow, ReturnInTheCalibrationIdOnlyMovesTheFocus) {
    Walk w(false, {W, S});
    ASSERT_TRUE(w.host.calibFocus);  // entering settings puts it there
    w.flow.returnClicked();
    EXPECT_EQ(w.flow.current(), S);
    EXPECT_EQ(w.host.log, Log{"focus-half"});
    w.flow.returnClicked();  // the focus is elsewhere now
    EXPECT_EQ(w.flow.current(), W);
}

// Next and Previous swap the two halves; leaving and re-entering settings brings back the vehicle
// half even if the kit half was showing.
TEST(PageFlow, NextAndPreviousSwapTheSettingsHalves) {
    Walk w(false, {W, S});
    EXPECT_EQ(w.host.half, SettingsHalf::Vehicle);
    w.flow.nextClicked();
    EXPECT_EQ(w.host.half, SettingsHalf::Kit);
    w.flow.previousClicked();
    EXPECT_EQ(w.host.half, SettingsHalf::Vehicle);
    w.flow.nextClicked();
    w.flow.goTo(W);
    w.flow.goTo(S);
    EXPECT_EQ(w.host.half, SettingsHalf::Vehicle) << "the page always opens on the vehicle";
}

// Only the five wizard sheets map to pages; any other name, including the library sheets and the
// empty string, gives None.
TEST(PageFlow, TabClicksMapSheetsToPages) {
    EXPECT_EQ(pageOfSheet("TSSettings"), S);
    EXPECT_EQ(pageOfSheet("TSDatalog"), D);
    EXPECT_EQ(pageOfSheet("TSAnalize"), A);
    EXPECT_EQ(pageOfSheet("TSStatical"), T);
    EXPECT_EQ(pageOfSheet("TSWelcome"), W);
    for (const char* other : {"TSAdjust", "TSUpload", "TSSettings2", "TSFinish", ""})
        EXPECT_EQ(pageOfSheet(other), Page::None) << other;
    Walk w(false, {W, S, D});
    // Neither None nor the current page's own tab causes any effect.
    w.flow.tabChanged(Page::None);
    w.flow.tabChanged(D);  // the current page's own tab
    EXPECT_TRUE(w.host.log.empty());
    w.flow.tabChanged(S);
    EXPECT_EQ(w.flow.current(), S);
}

// F2 presses the static button only on the static page; the debug shortcut opens the extra menu
// and turns extra mode on; each toggle flips skip-download.
TEST(PageFlow, ShortcutsOfTheExtraMenuAndTheStaticButton) {
    Walk w(false, {W, S, D, A});
    w.flow.continueShortcut();
    EXPECT_TRUE(w.host.log.empty()) << "F2 elsewhere than on the static page does nothing";
    w.flow.goTo(T);
    w.host.log.clear();
    w.flow.continueShortcut();
    w.flow.debugShortcut();
    EXPECT_EQ(w.host.log, (Log{"BValStat", "extra-menu"}));
    EXPECT_TRUE(w.flow.extraMode());
    w.flow.toggleSkipDownload();
    EXPECT_TRUE(w.flow.skipDownload());
    w.flow.toggleSkipDownload();
    EXPECT_FALSE(w.flow.skipDownload());
}

}  // namespace
