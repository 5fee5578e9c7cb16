#pragma once
// TMainForm: the main window. Construction reads the settings and applies the language,
// formCreate() starts the communication thread and shows the welcome page, closing ends the
// thread (and with it the ECU connection) and writes the settings back.
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "app/caption_applier.h"
#include "app/display_ticker.h"
#include "app/flow/manual.h"
#include "app/flow/page_flow.h"
#include "app/live_display_surface.h"
#include "app/main_settings.h"
#include "comm/com_thread.h"
#include "comm/sinks.h"
#include "common/ini_file.h"
#include "correction/static_result.h"
#include "lang/language.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QMenu;
class QAction;
class QTabWidget;

namespace cs {
class Dialogs;
class UiBridge;
}  // namespace cs

namespace cs::comm::ui {
class UploadProgressWindow;
class TUpldNotReady;
}  // namespace cs::comm::ui

namespace cs::app::flow {
class WindowFlowHost;
struct FlowHooks;
}  // namespace cs::app::flow

namespace cs::app {

class RadioGroup;
namespace settings {
class SettingsPage;
}
class DatalogPage;
class AnalysisPage;
class StaticPage;
class DatalogViewer;
namespace library {
class LibraryView;
}

struct MainFormSetup {
    std::string programDir;
    std::map<std::string, std::string> portMap;  // --port-map
    Dialogs* dialogs = nullptr;
    UiBridge* bridge = nullptr;
    bool splash = true;
};

class TMainForm : public QMainWindow {
  public:
    explicit TMainForm(MainFormSetup setup);
    ~TMainForm() override;

    // Starts the communication thread and the display timer, and shows the welcome page.
    void formCreate();
    // Applies language k (captions, language menu, status bar).
    void applyLanguage(int k);
    // A language menu entry was chosen: apply it and store it in the settings at once.
    void languageChosen(int k);

    // The wizard page shown (0 before the first page; 5 the welcome page).
    int currentPage() const { return static_cast<int>(flow_->current()); }
    bool looseMode() const { return loose_; }
    // The wizard: the pages plug their work into its hooks.
    flow::PageFlow& pageFlow() { return *flow_; }
    flow::FlowHooks& flowHooks();
    // What the wizard does to the window, for the tests.
    flow::WindowFlowHost& flowHost() { return *flowHost_; }
    // Goes to a page the way the navigation buttons do.
    void goToPage(flow::Page page);
    // The main window in every language, as <home>/screenshots/<language>/<n>.BMP.
    void takeScreenshotSet();
    void enableScreenshots();
    // BInstruction: the manual at the page of the current step.
    void openManual();
    comm::TComThread* comThread() const { return thread_.get(); }
    const comm::StatusBarModel& statusModel() const { return *status_; }
    const Language& language() const { return language_; }
    const model::t_software* software() const { return software_.current.get(); }
    comm::ui::UploadProgressWindow& uploadProgress() { return *progress_; }
    // Shows the not-ready window; the display timer closes it once the ECU is connected.
    // Returns true when it closed because of the connection.
    bool showUploadNotReady();
    void showAboutBox();
    const CaptionWords& captionWords() const { return words_; }
    settings::SettingsPage& settingsPage() { return *settingsPage_; }
    // The live pages, for the page flow and the tests.
    DatalogPage& datalogPage() { return *datalogPage_; }
    AnalysisPage& analysisPage() { return *analysisPage_; }
    StaticPage& staticPage() { return *staticPage_; }
    // The datalog viewer window, opened on a file (none: empty).
    DatalogViewer* openDatalogViewer(const std::string& path = {});
    library::LibraryView* libraryView() const { return library_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    friend class flow::WindowFlowHost;
    void connectFlow();
    // Construction (steps in the order of the start-up).
    void buildWindow();
    void buildMenus();
    void buildStatusBar();
    QWidget* buildSettingsPage();
    QWidget* buildSettings2Page();
    QWidget* buildDatalogPage();
    QWidget* buildAnalysisPage();
    QWidget* buildStaticPage();
    QWidget* buildWelcomePage();
    QWidget* buildLibraryPage(const char* sheet, bool upload);
    QWidget* buildEmptyPage(const char* sheet);
    void arrangeWelcomeLayout();
    void createProgramFolders();
    void disableCngAndReadSplitFuel();
    void readSettings();
    void createSettingsPage();
    void fillCombo(const char* name, const std::vector<std::string>& items);
    void createPages();
    void attachStaticPage();
    void joinPagesToFlow();
    correction::StaticResultValues staticResultValues() const;

    // Running.
    void displayTick();
    DisplayPage currentDisplayPage() const;
    void showPage(int page);
    void softwareLoaded(const std::string& folderName);
    void showStatusPanel(int panel);
    void setMode(bool loose);
    void endProgram();
    VehicleFormValues formValues() const;
    void saveSettings();
    void storeIni();
    void stopThread();

    template <class T>
    T* control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }

    MainFormSetup setup_;
    std::string iniPath_;
    IniFile ini_;
    Language language_;
    std::unique_ptr<comm::StatusBarModel> status_;
    comm::SoftwareSlot software_;
    std::unique_ptr<comm::TComThread> thread_;
    std::unique_ptr<comm::ui::UploadProgressWindow> progress_;
    QPointer<comm::ui::TUpldNotReady> notReady_;
    QTimer displayTimer_;
    std::unique_ptr<LiveDisplaySurface> surface_;
    std::unique_ptr<DisplayTicker> ticker_;
    CaptionWords words_;
    ProgramSwitches switches_;
    GaugeBands bands_;
    bool cngEnabled_ = false;
    bool extraMode_ = false;
    bool loose_ = false;
    bool closed_ = false;
    std::string softwareFolder_;
    QTabWidget* pages_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    std::array<QLabel*, comm::StatusBarModel::kPanels> panels_{};
    std::unique_ptr<QWidget> splash_;
    std::unique_ptr<flow::WindowFlowHost> flowHost_;
    std::unique_ptr<flow::PageFlow> flow_;
    int flowDepth_ = 0;           // tab changes made by the flow itself are not the fitter's clicks
    bool screenshotsOn_ = false;  // F11 was pressed: F5, F6 and the road take screenshot sets
    flow::PdfViewer pdfViewer_;
    std::unique_ptr<settings::SettingsPage> settingsPage_;
    std::unique_ptr<DatalogPage> datalogPage_;
    std::unique_ptr<AnalysisPage> analysisPage_;
    std::unique_ptr<StaticPage> staticPage_;
    QPointer<DatalogViewer> viewer_;
    library::LibraryView* library_ = nullptr;  // owned by its sheet
};

}  // namespace cs::app
