/*
 * Keeps the library page's state: the folder list, the rows of the selected tree node, the
 * selected row index and the current calibration, which is loaded from a row or set from outside.
 * selectNode rebuilds the rows and clears the selection, so a row index is only good until the
 * next rescan. Upload and compare reach the ECU through LibraryHost and poll with bounded waits
 * for the thread and the software description. When there is no connection they show the not-ready
 * window and call themselves again if it closes connected. Every message goes through Dialogs.
 */
#include "app/library/calibration_library.h"

#include <filesystem>

#include "calibration/installation.h"
#include "common/dialogs.h"
#include "common/paths.h"
#include "lang/language.h"
#include "model/software_loader.h"

namespace cs::app::library {

namespace {

namespace fs = std::filesystem;

// Resolved against the program directory in libraryDir.
constexpr const char* kLibraryFolderName = "klcalibs";
constexpr const char* kInvalidCalibration = "Invalid Kalo ZIZ calibration!";
constexpr const char* kCalibrationFilter = "Kalo Tool Calibration files (*.klc)";
// The wait for the communication thread before an upload.
constexpr auto kBusyWaitLimit = std::chrono::milliseconds(1000);
// In 5 ms steps within 1000 ms, busy() is checked about 200 times at most before the upload gives
// up with kUploadBusyCode.
constexpr auto kBusyWaitStep = std::chrono::milliseconds(5);
// The thread reports the connection before the connected software's description is read;
// an upload started by the connection waits this long for it.
constexpr auto kSoftwareWaitLimit = std::chrono::milliseconds(5000);
// In 20 ms steps within 5000 ms there are about 250 pauses at most, and the loop also stops as
// soon as the connection drops.
constexpr auto kSoftwareWaitStep = std::chrono::milliseconds(20);

}  // namespace

CalibrationLibrary::CalibrationLibrary(LibraryContext context) : ctx_(std::move(context)) {}

std::string CalibrationLibrary::libraryDir() const {
    return resolveNoCase(ctx_.programDir, kLibraryFolderName);
}

std::string CalibrationLibrary::message(int key) const {
    return messageText(ctx_.language, static_cast<Msg>(key));
}

void CalibrationLibrary::refresh() {
    selectNode(std::nullopt);
}

// The selection and the convert offer are cleared because row indices change with the rescan. The
// root lists every folder's rows and refreshes folders_. A folder node relists only that folder
// and keeps folders_ from the last root scan.
void CalibrationLibrary::selectNode(const std::optional<std::string>& folder) {
    rows_.clear();
    selected_.reset();
    folder_ = folder;
    if (!folder) {
        folders_ = scanLibrary(libraryDir(), rows_);
    } else {
        rows_ = listFolder((fs::path(libraryDir()) / *folder).string());
    }
    sortRows(rows_);
    convertOffered_ = false;
}

// Only folders found by the last root scan count. A name missing from folders_ falls back to the
// root, which also rescans.
void CalibrationLibrary::selectSoftware(const std::string& identification) {
    const std::string name = model::folderNameOrText(identification);
    for (const std::string& f : folders_) {
        if (f == name) return selectNode(f);
    }
    selectNode(std::nullopt);
}

// Returns indices into rows_, not copies, so a visible index can be passed straight to selectRow.
std::vector<size_t> CalibrationLibrary::visibleRows() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rowMatches(rows_[i], filter_)) out.push_back(i);
    return out;
}

void CalibrationLibrary::setCurrent(std::unique_ptr<model::t_version> calibration) {
    current_ = std::move(calibration);
}

// An out-of-range index is ignored and keeps the old selection. On a read failure or an invalid
// marker the row stays selected, but nothing is current and the convert offer is withdrawn.
void CalibrationLibrary::selectRow(size_t index) {
    if (index >= rows_.size()) return;
    selected_ = index;
    const CalibrationRow& row = rows_[index];
    current_ = std::make_unique<model::t_version>();
    const model::t_software* sw = ctx_.software ? ctx_.software() : nullptr;
    const int read = current_->read(row.filename, sw);
    if (read != model::kCalReadOk || !current_->isValid()) {
        convertOffered_ = false;
        current_.reset();
        ctx_.dialogs->error(kInvalidCalibration);
        return;
    }
    // The identifications are compared as strings, character by character: "92.11.01" < "93.04.13"
    // offers conversion, while "93.04.13" itself does not.
    convertOffered_ = page_ == LibraryPage::Adjust && row.software < kConvertBelowSoftware;
}

// A popup with no row selected must not show a convert item left over from an earlier selection.
void CalibrationLibrary::popupOpening() {
    if (!selected_) convertOffered_ = false;
}

void CalibrationLibrary::listSelection() {
    selectNode(folder_);
}

// The row is read only after the confirmation. listSelection then rescans the same node, which
// also clears the selection.
void CalibrationLibrary::deleteSelected() {
    if (!selected_) {
        ctx_.dialogs->error(message(number(Msg::SelectCalibration)));
        return;
    }
    const CalibrationRow& row = rows_[*selected_];
    if (!ctx_.dialogs->confirm(message(number(Msg::ConfirmDelete)) + "\n" + row.calibration + " ?"))
        return;
    std::error_code ec;
    fs::remove(row.filename, ec);  // a failure shows as the row still being there
    listSelection();
}

// After the conversion the tree is rescanned at the root, and the host loads the connected
// software's description and selects its folder.
void CalibrationLibrary::convertSelected() {
    if (!selected_) return;
    convertFile(rows_[*selected_].filename);
    refresh();
    if (ctx_.host) ctx_.host->loadConnectedSoftware();
}

// A shared English language stands in when the context has none, so the conversion always receives
// one.
calibration::ConvertStatus CalibrationLibrary::convertFile(const std::string& file) {
    const model::t_software* sw = ctx_.software ? ctx_.software() : nullptr;
    static const Language english;
    const Language& lang = ctx_.language ? *ctx_.language : english;
    auto result = calibration::convertCalibrationFile(file, current_.get(), sw, ctx_.programDir,
                                                      lang, *ctx_.dialogs);
    // Without a description nothing changes; otherwise the converted calibration (saved or
    // not) is the current one.
    // not) is the current one. An unreadable file would leave the bare basic calibration under
    // no name; nothing is current then, so it cannot be uploaded by mistake.
    if (result.status == calibration::ConvertStatus::Unreadable) current_.reset();
    // NoSoftware keeps current_ as it was, Unreadable leaves nothing current, and every other
    // status makes the returned calibration current.
    if (result.status != calibration::ConvertStatus::NoSoftware &&
        result.status != calibration::ConvertStatus::Unreadable)
        current_ = std::move(result.calibration);
    return result.status;
}

// Returns false when busy() still holds at the deadline. Time is read through host.now(), so the
// host's clock decides when the wait ends.
bool CalibrationLibrary::waitWhileBusy() {
    LibraryHost& host = *ctx_.host;
    const auto deadline = host.now() + kBusyWaitLimit;
    while (host.busy()) {
        if (host.now() >= deadline) return false;
        host.pause(kBusyWaitStep);
    }
    return true;
}

// Gives up without a message. Its callers retry and then report a still-missing description
// themselves.
void CalibrationLibrary::waitForSoftware() {
    LibraryHost& host = *ctx_.host;
    const auto deadline = host.now() + kSoftwareWaitLimit;
    while (!software() && host.connected() && host.now() < deadline) host.pause(kSoftwareWaitStep);
}

// Expects the description and current_ to be present, which upload checks first. converted is set
// once a conversion ran, even a failed one, so the caller rescans the tree either way.
bool CalibrationLibrary::offerConversion(bool& converted) {
    const model::t_software& sw = *ctx_.software();
    if (current_->software() == sw.identification) return true;
    if (!ctx_.dialogs->confirm(message(number(Msg::ConvertCalibration)))) {
        ctx_.dialogs->error(message(number(Msg::VersionMismatch)) + "\n" + current_->software() +
                            "\n" + sw.identification);
        return false;
    }
    // The selected row's file comes first; a calibration set from outside, with no row, falls back
    // to its own path.
    const std::string file = selected_ ? rows_[*selected_].filename : current_->path();
    convertFile(file);
    converted = true;
    return current_ != nullptr;
}

// Without a connection and with nothing current, a hint shows. Otherwise the not-ready window
// opens, and if it closes with the ECU connected the whole upload starts again after waiting for
// the description. Closing it unconnected drops the current calibration and the selection.
std::optional<int> CalibrationLibrary::upload() {
    LibraryHost& host = *ctx_.host;
    if (!host.connected()) {
        if (!current_) {
            ctx_.dialogs->info(message(number(Msg::SelectCalibration)));
            return std::nullopt;
        }
        if (host.showUploadNotReady() && host.connected()) {
            waitForSoftware();
            return upload();
        }
        current_.reset();
        selected_.reset();
        return std::nullopt;
    }
    const model::t_software* sw = ctx_.software ? ctx_.software() : nullptr;
    if (!current_ || !sw) {
        ctx_.dialogs->info(message(number(Msg::SelectCalibration)));
        return std::nullopt;
    }
    bool converted = false;
    if (!offerConversion(converted)) {
        if (converted) refresh();
        return std::nullopt;
    }
    // The status text is saved and restored around the upload. The connection is then ended and
    // current_ dropped whatever the result.
    const std::string status = host.statusText();
    host.setStatusText(message(number(Msg::Uploading)));
    // A thread that stays busy past the limit skips the upload, and the error message shows
    // "(1000)".
    const int result = waitWhileBusy() ? host.upload(*current_, *sw) : kUploadBusyCode;
    if (result != 0) {
        ctx_.dialogs->error(message(number(Msg::UploadError)) + " (" + std::to_string(result) +
                            ")");
    } else {
        host.afterUpload();
    }
    host.setStatusText(status);
    host.endConnection();
    current_.reset();
    if (result == 0) ctx_.dialogs->info(message(number(Msg::CalibrationLoaded)));
    if (converted) refresh();
    selected_.reset();
    return result;
}

// The file is read again into a fresh calibration instead of using current_, so the comparison is
// of what is on disk. The retry after the not-ready window works as in upload.
std::optional<EcuComparison> CalibrationLibrary::readEcuForCompare() {
    LibraryHost& host = *ctx_.host;
    if (!selected_) {
        ctx_.dialogs->info(message(number(Msg::SelectCalibration)));
        return std::nullopt;
    }
    if (!host.connected()) {
        if (!host.showUploadNotReady() || !host.connected()) return std::nullopt;
        waitForSoftware();
        return readEcuForCompare();
    }
    const model::t_software* sw = software();
    if (!sw) {
        ctx_.dialogs->error("The description of the connected ECU's software is not loaded");
        return std::nullopt;
    }
    EcuComparison out;
    const std::string& file = rows_[*selected_].filename;
    if (out.calibration.read(file, sw) != 0) {
        ctx_.dialogs->error("Cannot read " + file);
        return std::nullopt;
    }
    if (!waitWhileBusy()) {
        ctx_.dialogs->error("The ECU stayed busy - nothing compared; try again");
        return std::nullopt;
    }
    std::string error;
    auto values = host.readEcuValues(out.calibration, *sw, error);
    if (!values) {
        // Never a comparison with part of the values: it would show differences that are not.
        ctx_.dialogs->error("Could not read the ECU working copy: " + error +
                            " - nothing compared");
        return std::nullopt;
    }
    out.ecu = std::move(*values);
    return out;
}

std::unique_ptr<model::t_software> CalibrationLibrary::prepareAdjust() {
    if (!selected_ || !current_) {
        ctx_.dialogs->info(message(number(Msg::SelectCalibration)));
        return nullptr;
    }
    // A fuel kind other than 0, meaning LPG, refuses the adjustment.
    if (current_->valueOf(kFuelKindParameter) != 0) {
        ctx_.dialogs->error(message(number(Msg::OnlyLpg)));
        return nullptr;
    }
    // The description comes from the calibration's own software folder rather than from the
    // connected ECU, so no connection is needed.
    const std::string folder = model::folderNameOrText(current_->software());
    auto sw = std::make_unique<model::t_software>();
    if (sw->read(model::softwareFilePath(ctx_.programDir, folder)) != 0) {
        ctx_.dialogs->error(message(number(Msg::NoSoftware)));
        return nullptr;
    }
    return sw;
}

// On OK the folder is relisted even after a write failure, so the list reflects what is on disk.
// Cancel only drops the selection.
void CalibrationLibrary::finishAdjust(bool accepted) {
    if (accepted && selected_ && current_) {
        const std::string file = rows_[*selected_].filename;
        if (current_->write(file) != model::kCalWriteOk)
            ctx_.dialogs->error("Cannot write " + file);
        listSelection();
    }
    selected_.reset();
}

std::string CalibrationLibrary::storeCreated(const std::string& calibrationId) {
    if (!current_) return {};
    return store(*current_, calibrationId);
}

// Without the connected software's description nothing is saved and empty is returned. The folder
// is created when missing, and a chosen name without an extension gets .klc: "A123" becomes
// "A123.klc".
std::string CalibrationLibrary::store(model::t_version& calibration,
                                      const std::string& calibrationId) {
    const model::t_software* sw = ctx_.software ? ctx_.software() : nullptr;
    if (!sw) return {};
    const std::string folder = calibration::libraryFolder(ctx_.programDir, sw->identification);
    std::error_code ec;
    fs::create_directories(folder, ec);
    FileDialogRequest request;
    request.folder = folder;
    request.name = calibrationId + ".klc";
    request.filter = kCalibrationFilter;
    const auto chosen = ctx_.dialogs->saveFile(request);
    if (!chosen) return {};
    std::string path = *chosen;
    if (fs::path(path).extension().empty()) path += ".klc";
    if (calibration.write(path) != model::kCalWriteOk) {
        ctx_.dialogs->error("Cannot write " + path);
        return {};
    }
    return path;
}

}  // namespace cs::app::library
