#pragma once
// What the adjustment dialog shows and writes back, without the dialog: the fields of a
// calibration in physical units, the rules that hide or disable them, the gain track bar, the
// two NOx tables, undo and redo of every change, and the list of what writing back changes.
//
//   AdjustmentForm form(calibration, description);
//   form.typeText(Field::DeadTime, "1.25");  form.leave(Field::DeadTime);
//   form.writeBack(calibration);
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calibration/adjust/calibration_diff.h"
#include "model/software.h"
#include "model/version.h"

namespace cs::calibration {

enum class Field {
    SwitchOverTemp,
    SwitchOverRpm,
    DeadTime,
    SwitchOverTime,
    EmptyTankPressure,
    MaxLoad,
    MaxEnrichment,
    MaxReduction,
    NoxApplication,
    NoxDelay,
    NoxResetLevel,
    NoxFilter,
};
constexpr size_t kFieldCount = 12;

enum class AdjustPage { General, FuelLimiting, Emissions };

// How a field's value is written in its edit.
enum class NumberFormat { General, Fixed0, Fixed1, Fixed2 };

struct FieldLayout {
    Field field;
    const char* control;  // name of the edit
    int32_t parameter;
    NumberFormat shown;
    NumberFormat restored;  // format when a bad text is replaced by the accepted value
    bool raw;               // stored and shown without conversion
    AdjustPage page;
    const char* unitKey;  // language key of the unit label; null: the parameter's own unit
    const char* unitDefault;
};
const std::array<FieldLayout, kFieldCount>& fieldLayouts();
const FieldLayout& fieldLayout(Field f);

// Parameters outside the field table.
namespace adjust_param {
constexpr int32_t kIdentTable = 1042;    // identification, one character per element
constexpr int32_t kPetrolGain = 1238;    // gain of the petrol injectors
constexpr int32_t kFuelLimiting = 4030;  // fuel limiting on (non-zero) or off
constexpr int32_t kNox = 1509;           // NOx correction on (non-zero) or off
constexpr int32_t kNoxAxis = 1525;       // NOx MAP axis table
constexpr int32_t kNoxAdjust = 1526;     // NOx adjustment table
constexpr int32_t kSplitFuel = 3340;     // split fuel in use when non-zero
}  // namespace adjust_param

constexpr int kNoxColumns = 11;
constexpr int kGpiMin = -20, kGpiMax = 20;
// What a NOx grid row shows in its first cell when the table parameter is missing.
constexpr const char* kMissingTable = "----";

struct FieldState {
    bool present = false;  // the description has the parameter
    bool visible = true;
    bool enabled = true;
    double accepted = 0;  // last accepted value
    std::string text;     // what the edit shows
    std::string unit;     // unit label text (language text or the parameter's unit)
    bool operator==(const FieldState&) const = default;
};

// Everything the user can change; undo and redo restore it whole.
struct AdjustmentState {
    std::string identification;
    std::array<FieldState, kFieldCount> fields;
    int gpiPosition = 0;
    bool fuelLimitingOn = false;
    bool noxOn = false;
    std::array<std::array<std::string, kNoxColumns>, 2> nox;  // rows: axis, adjustment
    bool operator==(const AdjustmentState&) const = default;
};

class AdjustmentForm {
  public:
    // Fills the fields from the calibration. unitText gives a language text for a key with its
    // default (the dialog passes its language; empty: the defaults).
    using UnitText = std::string (*)(const void* context, const char* key, const char* fallback);
    AdjustmentForm(const model::t_version& calibration, const model::t_software& description,
                   UnitText unitText = nullptr, const void* unitContext = nullptr);

    const AdjustmentState& state() const { return state_; }
    const FieldState& field(Field f) const { return state_.fields[static_cast<size_t>(f)]; }

    // Pages and controls that the description and calibration decide.
    bool fuelLimitingPageShown() const { return fuelLimitingPage_; }
    bool splitFuelPageShown() const { return splitFuelPage_; }
    bool gpiPresent() const { return gpiPresent_; }
    bool fuelLimitingRadiosEnabled() const { return fuelLimitingRadios_; }
    bool noxRadiosEnabled() const { return noxRadios_; }
    // Whether the fuel-limiting edits and the NOx edits and grid take input.
    bool fuelLimitingEditsEnabled() const { return state_.fuelLimitingOn; }
    bool noxEditsEnabled() const { return state_.noxOn; }

    // --- changes (each one can be undone) -----------------------------------------
    // Typing into an edit only changes its text; leaving it accepts a number or restores the
    // accepted value.
    void typeText(Field f, const std::string& text);
    void leave(Field f);
    void setIdentification(const std::string& text);
    void setGpiPosition(int position);
    void setFuelLimiting(bool on);
    void setNox(bool on);
    void setNoxCell(int row, int column, const std::string& text);

    // The gain edit and the percentage beside the track bar.
    std::string gpiText() const;
    std::string gpiPercentText() const;

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    bool undo();
    bool redo();

    // Writes every present field into the calibration (only what exists there and in the
    // description); marks what changes.
    void writeBack(model::t_version& calibration) const;
    // What writeBack would change in the calibration.
    CalibrationDifference pendingChanges(const model::t_version& calibration) const;

    // Fields whose label, control name, parameter number or unit contains text (case ignored).
    std::vector<Field> matchingFields(const std::string& text) const;

  private:
    void fill(const model::t_version& cal, UnitText unitText, const void* unitContext);
    void fillNox(const model::t_version& cal);
    void commit();
    std::optional<int32_t> toRaw(int32_t parameter, double shown) const;
    void writeTable(model::t_version& cal, int32_t id, int row) const;

    const model::t_software& sw_;
    AdjustmentState state_;
    double gpiBase_ = 0;
    bool gpiPresent_ = false;
    bool fuelLimitingPage_ = false;
    bool splitFuelPage_ = false;
    bool fuelLimitingRadios_ = false;
    bool noxRadios_ = false;
    AdjustmentState committed_;  // the state after the last change
    std::vector<AdjustmentState> undo_, redo_;
};

// The text of a number in one of the formats.
std::string formatNumber(double value, NumberFormat format);
// A typed number ('.' or ',' as decimal point); nullopt when it is not one.
std::optional<double> readNumber(const std::string& text);

}  // namespace cs::calibration
