#include "app/flow/result_step.h"

#include "model/software.h"
#include "model/version.h"

namespace cs::app::flow {

ResultStepOutcome runResultStep(ResultStepPort& port, model::t_version* calibration,
                                const model::t_software* software,
                                const correction::StaticResultValues& values,
                                const std::string& resultFile) {
    if (!calibration || !software) {
        port.errorBox(port.message(Msg::CalibrationInvalid));
        return ResultStepOutcome::NoCalibration;
    }
    // Without its static lines the file would still carry the analysis, and the ECU would get
    // a calibration that looks finished but lacks the corrected gain: the fitter is told and
    // nothing is uploaded.
    if (!correction::appendStaticResults(resultFile, values)) {
        port.errorBox(port.message(Msg::ErrorCreatingResult));
        return ResultStepOutcome::ResultsNotWritten;
    }
    (void)calibration->importParameterTexts(resultFile, *software, true);
    port.statusMessage(Msg::Uploading);
    calibration->setTableElement(kSaveCommandTable, 0, kSaveCommandByte);
    calibration->setTableElement(kSaveCommandTable, 1, kSaveCommandByte);
    if (!port.connected()) return ResultStepOutcome::NotConnected;
    const int result = port.upload(*calibration, *software);
    if (result != 0) {
        port.errorBox(port.message(Msg::UploadError) + " (" + std::to_string(result) + ")");
        return ResultStepOutcome::UploadFailed;
    }
    port.saveInEcu(*software);
    port.statusMessage(Msg::CalibrationLoaded);
    return ResultStepOutcome::Loaded;
}

}  // namespace cs::app::flow
