#pragma once
// The calibration builder: a new calibration for a vehicle, made from the basic calibration of
// the connected software, the component files of the chosen kit, and parameters computed from
// the engine data and the fuel. Questions and messages go through Dialogs; the upload is the
// caller's (EcuLink), so the builder runs the same in the GUI, the CLI and the tests.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/composition.h"
#include "calibration/gas.h"
#include "calibration/vehicle.h"
#include "lang/messages.h"
#include "model/software.h"
#include "model/version.h"

namespace cs {
class Dialogs;
class IniFile;
class Language;
}  // namespace cs

namespace cs::calibration {

// Everything the builder reads besides the vehicle. ini, software and dialogs are required (a
// build without a software description fails at once); lang may be null for English texts.
struct BuildContext {
    const IniFile* ini = nullptr;                 // main settings: catalogue, defaults, gases
    std::string programDir;                       // the installation's folder
    const model::t_software* software = nullptr;  // description of the connected software
    const Language* lang = nullptr;
    Dialogs* dialogs = nullptr;
    bool newStyleFactor = true;           // "NCM"
    std::vector<std::string> libraryIds;  // identifications already in the library
};

// A switch-over value of the basic calibration, kept for the result step, which restores it.
struct PutAsideValue {
    int32_t id;
    const char* name;       // its name in the result file
    double whileRecording;  // what the new calibration holds instead
    double value = 0;       // physical value of the basic calibration; 0 when not described
};
constexpr size_t kPutAsideCount = 5;
// The five values with what a new calibration holds instead; value 0.
std::array<PutAsideValue, kPutAsideCount> putAsideTable();

// One value or table element the builder set, for reports.
struct Assignment {
    int32_t id;
    int32_t index;  // table element, -1 for a single value
    int32_t raw;
    double physical;   // raw converted back by the description
    double requested;  // the physical value asked for (= physical for raw settings)
};

struct BuildResult {
    bool ok = false;
    // The new current calibration; after a failure past its creation it holds what was built
    // so far (null when there was no software description).
    std::unique_ptr<model::t_version> calibration;
    std::array<PutAsideValue, kPutAsideCount> putAside{};
    // For the communication thread: scales the static page's MAP meter and the petrol reference.
    float gasFactor = 1.0f;
    float referenceFactor = 1.0f;
    // Captions of the live display's correction meter.
    std::string gainCaption, offsetCaption;
    // What was computed (zero when the step did not run).
    GasProperties fuelGas;
    GasProperties air;
    float fuelVolumeShare = 0;
    bool compositionRead = false;
    GasComposition composition;  // CNG: replaces the main window's composition
    int displacementCc = 0;
    double injectionFactor = 0;  // physical value of parameter 1238
    std::vector<Assignment> assignments;
};

// Parameter ids the builder works with.
namespace param {
constexpr int32_t kFuelType = 4090;
constexpr int32_t kCleared4030 = 4030;
constexpr int32_t kPressureReference = 1555;
constexpr int32_t kIdentificationTable = 1042;
constexpr int32_t kDisplacement = 3582;
constexpr int32_t kFiringOrder = 3388;
constexpr int32_t kCylinders = 3583;
constexpr int32_t kInjectionFactor = 1238;
constexpr int32_t kAfr = 3522;
constexpr int32_t kGasGain = 1237;
constexpr int32_t kFlowFactor = 1100;
constexpr int32_t kNewStyle = 3550;
constexpr int32_t kCleared396 = 396;
constexpr int32_t kCleared401 = 401;
constexpr int32_t kZeroPoint1483 = 1483;
constexpr int32_t kZeroPoint1093 = 1093;
constexpr int32_t kInjectionMode = 1260;
constexpr int32_t kSaveCommand = 1629;
}  // namespace param

// The settings check before a build: identification, displacement (asking until it lies in
// range) and the four required component lists. May change calibId and displacement.
bool validateSettings(VehicleSettings& vehicle, const BuildContext& ctx);

// Builds a new calibration. May change calibId and displacement through its input boxes.
BuildResult buildCalibration(VehicleSettings& vehicle, const BuildContext& ctx);

// Reads a calibration file over calibration, offering to install it when it cannot be read, and
// requires the validity marker afterwards. Shows its own messages.
bool loadIntoCalibration(model::t_version& calibration, const std::string& path,
                         const BuildContext& ctx);

// What the create-and-upload step needs of the connection.
struct EcuLink {
    std::function<bool()> connected;
    std::function<int(const model::t_version&)> upload;  // 0 on success
    std::function<void()> saveInEcu;                     // shows its own messages
    std::function<void(Msg)> showStatusMessage;
    std::function<void()> restoreStatus;
    bool skipDownload = false;
};

struct CreateResult {
    bool ok = false;
    BuildResult build;
    int uploadCode = 0;
};

// Validation, build, upload and storing in the ECU, with the messages of each failure.
CreateResult createAndUpload(VehicleSettings& vehicle, const BuildContext& ctx,
                             const EcuLink& link);

// Input-box caption of the settings questions.
constexpr const char* kInputCaption = "Dravik Dodazi";

}  // namespace cs::calibration
