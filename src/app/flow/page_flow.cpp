#include "app/flow/page_flow.h"

#include <array>
#include <string_view>
#include <utility>

namespace cs::app::flow {

namespace {

// The ECU needs a moment on petrol before the static page's first sample.
constexpr int kPetrolSettleMs = 100;

constexpr std::array<std::pair<Page, const char*>, 7> kSheets{{
    {Page::Settings, "TSSettings"},
    {Page::Datalog, "TSDatalog"},
    {Page::Analysis, "TSAnalize"},
    {Page::Static, "TSStatical"},
    {Page::Welcome, "TSWelcome"},
    {Page::Adjust, "TSAdjust"},
    {Page::Upload, "TSUpload"},
}};

}  // namespace

Page pageOfSheet(const std::string& sheet) {
    for (auto [page, name] : kSheets)
        // A click on a tab leads only to the pages of the road; the library sheets are
        // reached through the welcome page's buttons.
        if (sheet == name && page != Page::Adjust && page != Page::Upload) return page;
    return Page::None;
}

const char* sheetOfPage(Page page) {
    for (auto [p, name] : kSheets)
        if (p == page) return name;
    return "";
}

void PageFlow::goTo(Page n) {
    if (n == current_ || n == Page::None) return;
    const Page from = current_;
    if (strict()) {
        if (!leaveStrict(n)) return;
    } else {
        // Loose mode keeps the fitter on the road: the library pages are not opened.
        if (n == Page::Adjust || n == Page::Upload) return;
        leaveLoose(n);
    }
    // In both modes: a program started in loose mode would otherwise never look for the ECU.
    host_.setSearchSuspended(false);
    enter(n, from);
    current_ = n;
}

bool PageFlow::leaveStrict(Page n) {
    switch (current_) {
        case Page::Settings: {
            if (n == Page::Welcome) return true;
            bool ok = false;
            if (host_.hasSoftware()) {
                host_.switchToPetrol();
                ok = host_.leaveSettingsPage(skipDownload_);
            }
            if (!ok) {
                host_.errorBox(host_.message(Msg::CouldNotContinue));
                // A tab click has already shown the other sheet; the fitter stays here.
                host_.activate(Page::Settings);
            }
            return ok;
        }
        case Page::Datalog:
            host_.setDatalogMode(false);
            host_.saveAutomaticDatalog(host_.automaticDatalogName());
            return true;
        case Page::Static:
            host_.setStaticMode(false);
            return true;
        default:
            return true;
    }
}

void PageFlow::leaveLoose(Page n) {
    switch (current_) {
        case Page::Settings:
            if (n != Page::Welcome && host_.hasSoftware()) leaveSettingsLoose();
            break;
        case Page::Datalog:
            host_.setDatalogMode(false);
            break;
        case Page::Static:
            host_.setStaticMode(false);
            host_.resetStaticStage(true);
            break;
        default:
            break;
    }
}

void PageFlow::leaveSettingsLoose() {
    host_.switchToPetrol();
    host_.buildCalibration();
    const std::string panel0 = host_.statusPanel0();
    host_.statusMessage(Msg::Uploading);
    // Loose mode uploads even with the download skipped; only the save is left out.
    const int result = host_.uploadCalibration();
    if (result != 0)
        host_.errorBox(host_.message(Msg::UploadError) + " (" + std::to_string(result) + ")");
    else if (host_.connected() && !skipDownload_)
        host_.saveInEcu();
    host_.restoreStatusPanel0(panel0);
}

void PageFlow::enter(Page n, Page from) {
    switch (n) {
        case Page::Settings:
            enterSettings();
            break;
        case Page::Datalog:
            enterDatalog();
            break;
        case Page::Analysis:
            enterAnalysis();
            break;
        case Page::Static:
            enterStatic();
            break;
        case Page::Welcome:
            enterWelcome(from);
            break;
        case Page::Adjust:
        case Page::Upload:
            enterLibrary(n);
            break;
        case Page::None:
            break;
    }
}

// Tabs are shown and hidden before the sheet is made active: hiding the active tab moves
// the selection, and the sheet activated last is the one that stays.
void PageFlow::enterSettings() {
    host_.setTabVisible(Page::Settings, true);
    for (Page p : {Page::Datalog, Page::Analysis, Page::Static, Page::Welcome})
        host_.setTabVisible(p, false);
    host_.activate(Page::Settings);
    host_.showSettingsHalf(SettingsHalf::Vehicle);
    host_.focusCalibId();
}

void PageFlow::enterDatalog() {
    host_.arrangePage(Page::Datalog, strict());
    if (strict()) {
        host_.setTabVisible(Page::Datalog, true);
        host_.setTabVisible(Page::Static, false);
    }
    host_.activate(Page::Datalog);
    host_.startNewMeasurement();
    host_.setDatalogMode(true);
}

void PageFlow::enterAnalysis() {
    host_.arrangePage(Page::Analysis, strict());
    if (!strict()) {
        host_.activate(Page::Analysis);
        host_.setAnalysisContinueEnabled(true);  // the analysis waits for BAnalize
        return;
    }
    host_.setTabVisible(Page::Analysis, true);
    host_.setTabVisible(Page::Static, false);
    host_.setTabVisible(Page::Datalog, false);
    host_.activate(Page::Analysis);
    host_.setAnalysisContinueEnabled(false);
    if (!host_.runAnalysis()) host_.errorBox(host_.message(Msg::ErrorCreatingResult));
    host_.setAnalysisContinueEnabled(true);
}

void PageFlow::enterStatic() {
    host_.clearStatusPanel0();
    host_.resetStaticStage(strict());
    host_.arrangePage(Page::Static, strict());
    host_.setTabVisible(Page::Static, true);
    if (strict()) host_.setTabVisible(Page::Analysis, false);
    host_.activate(Page::Static);
    host_.switchToPetrol();
    host_.pauseMs(kPetrolSettleMs);
    host_.setStaticMode(true);
}

void PageFlow::enterWelcome(Page from) {
    if (from == Page::Static) {
        if (!skipDownload_) {
            host_.runResultStep();
            if (strict() && host_.screenshotsEnabled()) host_.takeScreenshots();
            host_.storeCreatedCalibration();
        }
        host_.selectLibraryFolder();
    }
    if (strict()) {
        host_.setTabVisible(Page::Welcome, true);
        for (Page p : {Page::Settings, Page::Datalog, Page::Analysis, Page::Static, Page::Adjust,
                       Page::Upload})
            host_.setTabVisible(p, false);
    }
    host_.activate(Page::Welcome);
}

void PageFlow::enterLibrary(Page n) {
    host_.openLibrary(n);
    host_.setTabVisible(n, true);
    host_.setTabVisible(Page::Welcome, false);
    host_.activate(n);
}

void PageFlow::nextClicked() {
    host_.showSettingsHalf(SettingsHalf::Kit);
}

void PageFlow::previousClicked() {
    host_.showSettingsHalf(SettingsHalf::Vehicle);
}

void PageFlow::returnClicked() {
    if (current_ == Page::Settings && host_.calibIdHasFocus()) {
        host_.focusVisibleHalf();
        return;
    }
    goTo(Page::Welcome);
}

void PageFlow::tabChanged(Page sheet) {
    if (sheet == Page::None) return;
    goTo(sheet);
}

void PageFlow::debugShortcut() {
    host_.showExtraMenu();
    extraMode_ = true;
}

void PageFlow::continueShortcut() {
    if (current_ == Page::Static) host_.staticButton();
}

}  // namespace cs::app::flow
