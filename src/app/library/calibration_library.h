#pragma once
// The calibration library behind the library page: the tree of software folders, the list of
// calibrations, the current calibration, and what the page's buttons do with them (delete,
// convert to the connected software, upload, adjust, store a created calibration). Plain C++:
// messages go through Dialogs and everything that touches the ECU or the window through
// LibraryHost, so the whole behaviour runs under test without a window or an ECU.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/library/library_rows.h"
#include "calibration/convert.h"
#include "model/software.h"
#include "model/version.h"

namespace cs {
class Dialogs;
class Language;
}  // namespace cs

namespace cs::app::library {

// What the library needs of the window and the communication thread.
class LibraryHost {
  public:
    virtual ~LibraryHost() = default;
    virtual bool connected() = 0;
    virtual bool busy() = 0;
    // Shows the upload-not-ready window modally; true when it closed because the ECU connected.
    virtual bool showUploadNotReady() = 0;
    // Uploads into the connected ECU; 0 on success, otherwise the upload's code.
    virtual int upload(const model::t_version& calibration, const model::t_software& sw) = 0;
    // The step after a good upload (the ECU is told to keep the calibration).
    virtual void afterUpload() = 0;
    // Ends the connection so that the communication thread connects anew.
    virtual void endConnection() = 0;
    virtual std::string statusText() = 0;
    virtual void setStatusText(const std::string& text) = 0;
    // Sleeps while the user interface stays responsive.
    virtual void pause(std::chrono::milliseconds ms) = 0;
    virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    // Loads the description of the connected software and selects its folder in the tree.
    virtual void loadConnectedSoftware() = 0;
    // The ECU's working copy of what the calibration holds, read through the communication
    // thread; nullopt with the reason in error when any read failed.
    virtual std::optional<model::t_version> readEcuValues(const model::t_version&,
                                                          const model::t_software&,
                                                          std::string& error) {
        error = "no ECU to read";
        return std::nullopt;
    }
};

// A calibration of the library and the ECU's current values of what it holds.
struct EcuComparison {
    model::t_version calibration;
    model::t_version ecu;
};

struct LibraryContext {
    std::string programDir;
    const Language* language = nullptr;
    Dialogs* dialogs = nullptr;
    LibraryHost* host = nullptr;
    // The description of the connected software, or null.
    std::function<const model::t_software*()> software;
};

enum class LibraryPage { Adjust, Upload };

// Result code of an upload that did not start because the thread stayed busy for a second.
constexpr int kUploadBusyCode = 1000;
// Calibrations made for software below this one are offered for conversion.
constexpr const char* kConvertBelowSoftware = "93.04.13";
// The parameter that says which fuel a calibration is for: 0 LPG, 1 CNG (as the builder
// writes it). Only LPG calibrations can be adjusted.
constexpr int32_t kFuelKindParameter = 4090;

class CalibrationLibrary {
  public:
    explicit CalibrationLibrary(LibraryContext context);

    std::string libraryDir() const;
    Dialogs& dialogs() const { return *ctx_.dialogs; }
    const model::t_software* software() const { return ctx_.software ? ctx_.software() : nullptr; }

    // --- tree and list ---------------------------------------------------------------
    const std::vector<std::string>& folders() const { return folders_; }
    // The selected folder; nullopt when the root is selected.
    const std::optional<std::string>& selectedFolder() const { return folder_; }
    // Rescans the library and selects the root: every folder's calibrations are listed.
    void refresh();
    // The tree selection changed to the root (nullopt) or a software folder.
    void selectNode(const std::optional<std::string>& folder);
    // Selects the folder of a software identification ("93.04.13" or a folder name), or the
    // root when the tree has no such folder.
    void selectSoftware(const std::string& identification);
    // Rows sorted by calibration identification.
    const std::vector<CalibrationRow>& rows() const { return rows_; }
    // Indices of the rows that match the search text, in list order.
    std::vector<size_t> visibleRows() const;
    void setFilter(const std::string& text) { filter_ = text; }
    const std::string& filter() const { return filter_; }

    // --- selection and current calibration --------------------------------------------
    const std::optional<size_t>& selectedRow() const { return selected_; }
    // A row became selected: it is loaded as the current calibration if its marker is valid.
    void selectRow(size_t index);
    void clearSelection() { selected_.reset(); }
    model::t_version* current() { return current_.get(); }
    void setCurrent(std::unique_ptr<model::t_version> calibration);
    void freeCurrent() { current_.reset(); }
    void setPage(LibraryPage page) { page_ = page; }
    LibraryPage page() const { return page_; }
    // Whether the convert button and menu item show.
    bool convertOffered() const { return convertOffered_; }
    void columnRightClicked() { convertOffered_ = false; }
    void popupOpening();

    // --- buttons -----------------------------------------------------------------------
    void deleteSelected();
    void convertSelected();
    // Converts a stored calibration to the connected software and stores it in the library;
    // the result becomes the current calibration.
    calibration::ConvertStatus convertFile(const std::string& file);
    // The upload button. The upload's result code, or nullopt when nothing was uploaded.
    std::optional<int> upload();
    // "Compare with ECU": the selected calibration and the ECU's working copy of it, read by
    // the connected software's description. Without a connection the not-ready window shows
    // first. Nullopt (after a message) when nothing is to be compared.
    std::optional<EcuComparison> readEcuForCompare();
    // Steps before the adjustment dialog: checks the selection and the fuel, and reads the
    // description the dialog works with. Null (after a message) when the dialog must not open.
    std::unique_ptr<model::t_software> prepareAdjust();
    // After the adjustment dialog: on OK the calibration is saved over its file.
    void finishAdjust(bool accepted);
    // Saves the current calibration (end of the wizard) through a save dialog in the
    // connected software's folder; the chosen path, or empty when nothing was saved.
    std::string storeCreated(const std::string& calibrationId);
    // The same for a calibration the library does not hold (the one the wizard built).
    std::string store(model::t_version& calibration, const std::string& calibrationId);

  private:
    std::string message(int key) const;
    void listSelection();
    bool waitWhileBusy();
    void waitForSoftware();
    bool offerConversion(bool& converted);

    LibraryContext ctx_;
    std::vector<std::string> folders_;
    std::optional<std::string> folder_;
    std::vector<CalibrationRow> rows_;
    std::optional<size_t> selected_;
    std::unique_ptr<model::t_version> current_;
    LibraryPage page_ = LibraryPage::Adjust;
    bool convertOffered_ = false;
    std::string filter_;
};

}  // namespace cs::app::library
