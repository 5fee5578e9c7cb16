#include "calibration/convert.h"

#include <filesystem>

#include "calibration/installation.h"
#include "common/dialogs.h"
#include "lang/language.h"

namespace cs::calibration {

namespace {

namespace fs = std::filesystem;

// Calibrations older than this carry a software identification the tool warns about.
constexpr const char* kOldestConvertible = "93.04.00";

constexpr int32_t kNewStyleSwitch = 3550;
constexpr int32_t kSwitch4005 = 4005;
constexpr int32_t kSwitch4072 = 4072;

void adaptOldSwitches(model::t_version& cal) {
    if (cal.software() > kLastOldSwitchSoftware) return;
    cal.setValue(kNewStyleSwitch, 0);
    cal.setValue(kSwitch4005, 0);
    cal.setValue(kSwitch4072, 1);
}

}  // namespace

ConvertResult convertCalibrationFile(const std::string& file, const model::t_version* current,
                                     const model::t_software* software,
                                     const std::string& programDir, const Language& lang,
                                     Dialogs& dialogs) {
    ConvertResult out;
    if (!software) {
        dialogs.error(lang.message(Msg::NoSoftware));
        return out;
    }
    if (current && current->software() < kOldestConvertible)
        dialogs.error(lang.message(Msg::SoftwareTooOld));

    out.calibration = std::make_unique<model::t_version>();
    auto& cal = *out.calibration;
    const std::string folder = softwareFolder(programDir, software->identification);
    // Defaults for what the stored file lacks; without a basic calibration there are none.
    (void)cal.read(fileIn(folder, "basic.klc"), software);
    // A stored calibration that cannot be read would leave the bare basic calibration under its
    // name: report it and store nothing.
    if (cal.read(file, software) != model::kCalReadOk) {
        dialogs.error(lang.message(Msg::FileNotFound) + " " + baseName(file));
        out.status = ConvertStatus::Unreadable;
        return out;
    }
    adaptOldSwitches(cal);
    cal.setSoftware(software->identification);

    const std::string targetFolder = libraryFolder(programDir, software->identification);
    out.target = fileIn(targetFolder, baseName(file));
    std::error_code ec;
    if (!fs::is_directory(targetFolder, ec)) {
        out.status = ConvertStatus::NoTargetFolder;
        return out;
    }
    if (fs::exists(out.target, ec) && !dialogs.confirm(lang.message(Msg::ConfirmOverwrite))) {
        out.status = ConvertStatus::Declined;
        return out;
    }
    out.status = cal.write(out.target) == model::kCalWriteOk ? ConvertStatus::Saved
                                                             : ConvertStatus::WriteFailed;
    return out;
}

}  // namespace cs::calibration
