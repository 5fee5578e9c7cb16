#pragma once
// The end of the static page on the road of a new calibration: the static results go into the
// results file, the whole file into the calibration, and the calibration into the ECU, which
// is made to keep it.
#include <string>

#include "correction/static_result.h"
#include "lang/messages.h"

namespace cs::model {
class t_software;
class t_version;
}  // namespace cs::model

namespace cs::app::flow {

// What the step needs of the window and the communication thread.
class ResultStepPort {
  public:
    virtual ~ResultStepPort() = default;
    virtual bool connected() const = 0;
    // 0 on success, else the upload's result.
    virtual int upload(const model::t_version& calibration, const model::t_software& software) = 0;
    virtual void saveInEcu(const model::t_software& software) = 0;
    virtual void statusMessage(Msg m) = 0;
    virtual std::string message(Msg m) const = 0;
    virtual void errorBox(const std::string& text) = 0;
};

enum class ResultStepOutcome {
    NoCalibration,      // S21: nothing written, nothing uploaded
    ResultsNotWritten,  // S18: the results file could not be appended to
    NotConnected,       // results imported, nothing uploaded
    UploadFailed,       // S16 with the result
    Loaded,             // uploaded, kept by the ECU, S41
};

// The save command's two bytes that the ECU reads as "keep the calibration".
constexpr int kSaveCommandTable = 1629;
constexpr int kSaveCommandByte = 236;

ResultStepOutcome runResultStep(ResultStepPort& port, model::t_version* calibration,
                                const model::t_software* software,
                                const correction::StaticResultValues& values,
                                const std::string& resultFile);

}  // namespace cs::app::flow
