#pragma once
// A small installation written for one test: a software description with the parameters the
// builder sets, a basic calibration and one file per component, and a main ini naming them.
#include <filesystem>
#include <memory>
#include <string>

#include "calibration/builder.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "lang/language.h"
#include "model/software.h"
#include "model/version.h"
#include "support/temp_dir.h"

namespace cs::calibration::testing {

// Parameters without a description of their own get factor 1, offset 0.
struct FixtureParameter {
    int32_t id;
    float factor;
    float offset;
    int32_t tableId = 0;  // non-zero: a table parameter with this table description
    int32_t elements = 0;
};

class InstallationFixture {
  public:
    explicit InstallationFixture(const std::string& name, const std::string& software = "93.04.13");
    ~InstallationFixture();

    const std::string& dir() const { return dir_; }
    std::string softwareDir() const;
    std::string libraryDir() const;

    // A valid calibration with the marker; extra values and tables added by the callers.
    static model::t_version validCalibration(const std::string& name = "",
                                             const std::string& software = "93.04.13");
    // Writes a calibration below the software folder (relative path, e.g. "injector/x.klc").
    void writeCalibration(const std::string& relative, const model::t_version& cal) const;

    BuildContext context();

    model::t_software software;
    IniFile ini;
    Language lang;
    ScriptedDialogs dialogs;
    VehicleSettings vehicle;  // complete LPG vehicle: 1600 cc, 4 cylinders, sequential

  private:
    testsupport::TempDir temp_;
    std::string dir_;
};

// Raw value the builder gives a physical value with a fixture parameter's factor and offset.
constexpr float kFactorInjection = 0.001f;
constexpr float kFactorGain = 0.001f;
constexpr float kFactorAfr = 0.01f;
constexpr float kFactorFlow = 0.0001f;
constexpr float kFactorPressure = 0.1f;
constexpr float kOffsetZeroPoint = -40.0f;
constexpr float kFactorZeroPoint = 0.5f;
constexpr int32_t kBasicFlowRaw = 10000;  // 1100 holds physical 1.0 in the basic calibration
// Value each component file sets on id 9000 + its kind, and basic_sf on 9100.
constexpr int32_t kComponentMarkerId = 9000;
constexpr int32_t kSplitFuelMarkerId = 9100;

}  // namespace cs::calibration::testing
