#pragma once
// Converting a stored calibration to the software of the connected ECU: the basic calibration
// of that software supplies what the stored calibration does not hold, a few switches change
// meaning between software versions, and the result is stored in that software's library
// folder under the same file name.
#include <memory>
#include <string>

#include "model/software.h"
#include "model/version.h"

namespace cs {
class Dialogs;
class Language;
}  // namespace cs

namespace cs::calibration {

enum class ConvertStatus {
    NoSoftware,      // no description of the connected software; nothing done
    Unreadable,      // the stored calibration could not be read; nothing saved
    Saved,           // written to target
    Declined,        // the target existed and the user kept it; result only in memory
    NoTargetFolder,  // the library has no folder for the connected software; only in memory
    WriteFailed,     // writing the target failed; only in memory
};

struct ConvertResult {
    ConvertStatus status = ConvertStatus::NoSoftware;
    std::unique_ptr<model::t_version> calibration;  // the new current calibration
    std::string target;
};

// Software versions at or below this one keep the switches 3550, 4005 and 4072 in their old
// meaning.
constexpr const char* kLastOldSwitchSoftware = "93.04.07";

// file: the stored calibration. current: the calibration that was current before (its software
// identification decides a warning), may be null.
ConvertResult convertCalibrationFile(const std::string& file, const model::t_version* current,
                                     const model::t_software* software,
                                     const std::string& programDir, const Language& lang,
                                     Dialogs& dialogs);

}  // namespace cs::calibration
