#pragma once
// What the settings page means for a calibration, without Qt: the page's values turned into a
// vehicle for the builder and back, which controls the fuel and the "Extra" switches show, the
// composition the window holds and its grid, and the reading of typed numbers.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_settings.h"
#include "calibration/composition.h"
#include "calibration/vehicle.h"
#include "common/dialogs.h"

namespace cs {
class IniFile;
class Language;
namespace model {
class t_software;
}
}  // namespace cs

namespace cs::app::settings {

// Software parameter that makes split fuel possible; without it the choice is not offered.
constexpr int32_t kSplitFuelParameter = 3445;

// A number as a fitter types it: blanks around it, a decimal comma or a decimal point. Letters,
// an empty text and infinities are no number.
std::optional<double> parseDecimal(std::string_view text);
// The text with a decimal comma turned into a point, for readers that know only the point; a
// text that is no number is returned as it is.
std::string withDecimalPoint(const std::string& text);

// The builder's questions as the fitter answers them: an answer to the number question (the
// displacement) may use a decimal comma as well. Everything else is passed on unchanged.
class DecimalAnswers : public Dialogs {
  public:
    DecimalAnswers(Dialogs& inner, std::string numberPrompt)
        : inner_(inner), numberPrompt_(std::move(numberPrompt)) {}
    void error(const std::string& text) override { inner_.error(text); }
    bool confirm(const std::string& text) override { return inner_.confirm(text); }
    void info(const std::string& text) override { inner_.info(text); }
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial) override;
    std::optional<std::string> openFile(const FileDialogRequest& r) override {
        return inner_.openFile(r);
    }
    std::optional<std::string> saveFile(const FileDialogRequest& r) override {
        return inner_.saveFile(r);
    }

  private:
    Dialogs& inner_;
    std::string numberPrompt_;
};

// The vehicle the builder gets from the page. A hidden split-fuel group counts as "no"; the
// cylinder list's items are "1" to "4".
calibration::VehicleSettings toVehicle(const VehicleFormValues& form, bool splitFuelShown);

// What a build changed through its input boxes and the page must show afterwards. A
// displacement that the build only read (also one typed with a decimal comma) stays as typed.
struct PageWriteBack {
    std::optional<std::string> calibId;
    std::optional<std::string> displacement;
};
PageWriteBack changedByBuild(const VehicleFormValues& before,
                             const calibration::VehicleSettings& after);

// The "Extra" menu's switches that change the page.
struct PageSwitches {
    bool cngEnabled = false;
    bool splitFuelOn = false;
    bool softwareHasSplitFuel = false;  // the current description has kSplitFuelParameter
};
bool describesSplitFuel(const model::t_software* software);

// Which optional controls the page shows for the switches and the current choices.
struct PageVisibility {
    bool fuelGroup = false;         // RGFuel
    bool compositionGroup = false;  // RGCNGComposition
    bool editButton = false;        // BEdit: only for the user-defined composition
    bool regulator = false;         // CBRegulator with its label
    bool iatSensor = false;         // CBAirTempsensor with its label
    bool splitFuel = false;         // RGSplitFuel
};
PageVisibility pageVisibility(const PageSwitches& s, int fuelItem, int compositionItem);

// The choices after "Enable CNG" changed: switched on, L-gas is chosen; switched off, the fuel
// goes back to LPG. What was chosen otherwise stays.
struct FuelChoice {
    int fuelItem;
    int compositionItem;
};
FuelChoice afterCngSwitch(bool enabled, FuelChoice current);

// The composition the window holds: refreshed from the list's section, edited as the
// user-defined one (read from its section on the first edit of a run).
class CompositionKeeper {
  public:
    const calibration::GasComposition& current() const { return current_; }
    void refresh(const IniFile& ini, int compositionItem);
    // What the composition dialog starts with.
    calibration::GasComposition forEditing(const IniFile& ini);
    // The dialog's result: held and written to the user-defined section (the caller saves the
    // file and refreshes).
    void accept(IniFile& ini, const calibration::GasComposition& edited);
    // The builder replaced the composition with the one it read.
    void replace(const calibration::GasComposition& c) { current_ = c; }

  private:
    calibration::GasComposition current_;
    bool userRead_ = false;
};

// Texts of the composition grid: row 0 the heading, rows 1..7 label and share ("0.0").
using GridTexts = std::array<std::array<std::string, 2>, 8>;
GridTexts compositionGrid(const Language& lang, const calibration::GasComposition& c);

}  // namespace cs::app::settings
