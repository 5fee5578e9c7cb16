/*
 * Holds the Qt-free rules behind the settings page: reading typed decimals, turning the page's
 * values into VehicleSettings and spotting what a build rewrote, the visibility and fuel rules
 * driven by the Extra switches, and the composition the window holds. parseDecimal underlies
 * withDecimalPoint, which toVehicle, changedByBuild and DecimalAnswers all use. A displacement
 * typed with a comma is therefore compared and passed on in the same point form everywhere.
 */
#include "app/settings/settings_binding.h"

#include <algorithm>
#include <cmath>

#include "common/ini_file.h"
#include "common/numtext.h"
#include "lang/language.h"
#include "model/software.h"

namespace cs::app::settings {

namespace {

constexpr int kCylinderItems = 4;  // the list offers "1" .. "4"

// Only spaces and tabs count as blanks; an empty or all-blank text becomes empty.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// One comma and no point: the comma is the decimal separator.
std::string commaToPoint(std::string text) {
    // With exactly one comma and no point, "1,6" becomes "1.6". "1,600.5" and "1,2,3" stay as they
    // are, and parseDouble judges them unchanged.
    if (std::count(text.begin(), text.end(), ',') == 1 && text.find('.') == std::string::npos)
        std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text) {
    const auto value = parseDouble(commaToPoint(trimmed(text)));
    // Infinities and NaN that parseDouble accepts are rejected here, like unparsable text.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::string withDecimalPoint(const std::string& text) {
    // A number comes back trimmed and with a point, so " 1,6 " gives "1.6"; a non-number comes
    // back untrimmed.
    return parseDecimal(text) ? commaToPoint(trimmed(text)) : text;
}

std::optional<std::string> DecimalAnswers::inputBox(const std::string& caption,
                                                    const std::string& prompt,
                                                    const std::string& initial) {
    auto answer = inner_.inputBox(caption, prompt, initial);
    // Only answers to the prompt text given at construction are rewritten, and a cancelled box
    // stays nullopt.
    if (answer && prompt == numberPrompt_) *answer = withDecimalPoint(*answer);
    return answer;
}

calibration::VehicleSettings toVehicle(const VehicleFormValues& form, bool splitFuelShown) {
    calibration::VehicleSettings v;
    v.calibId = form.calibId;
    v.displacement = withDecimalPoint(form.displacement);
    v.displacementUnit = form.disunit;
    // An index outside the list counts as no number of cylinders (the firing order stays).
    v.cylinders = form.noc >= 0 && form.noc < kCylinderItems ? form.noc + 1 : 0;
    // Any fuel value other than kFuelCng is treated as LPG.
    v.fuel = form.fuel == calibration::kFuelCng ? calibration::kFuelCng : calibration::kFuelLpg;
    v.ppc = form.ppc;
    v.seq = form.seq;
    v.maf = form.maf;
    v.splitFuel = splitFuelShown ? form.sf : calibration::kNo;
    v.petrolGainAdjust = form.pga;
    v.cngComposition = form.cngType;
    using calibration::Component;
    // The page lists the components in the order of the settings keys.
    constexpr std::array<Component, kComponentCount> order = {
        Component::Injectors, Component::MapSensor, Component::GasSensor, Component::EctSensor,
        Component::Switch,    Component::Regulator, Component::IatSensor};
    // form.components must follow this same order, because it is copied by position.
    for (size_t i = 0; i < order.size(); ++i) v.component(order[i]) = form.components[i];
    return v;
}

PageWriteBack changedByBuild(const VehicleFormValues& before,
                             const calibration::VehicleSettings& after) {
    PageWriteBack w;
    if (after.calibId != before.calibId) w.calibId = after.calibId;
    // The before value is normalised the same way, so a typed "1,6" that the build kept as "1.6"
    // is not written back.
    if (after.displacement != withDecimalPoint(before.displacement))
        w.displacement = after.displacement;
    return w;
}

bool describesSplitFuel(const model::t_software* software) {
    // A null software pointer counts as having no split fuel.
    return software && software->parameters.byId(kSplitFuelParameter) != nullptr;
}

PageVisibility pageVisibility(const PageSwitches& s, int fuelItem, int compositionItem) {
    PageVisibility v;
    // The CNG-only controls need both the menu switch and the CNG fuel item; with CNG disabled,
    // even the fuel group is hidden.
    const bool cng = s.cngEnabled && fuelItem == calibration::kFuelCng;
    v.fuelGroup = s.cngEnabled;
    v.compositionGroup = cng;
    v.editButton =
        cng && compositionItem == static_cast<int>(calibration::CompositionItem::UserDefined);
    v.regulator = cng;
    v.iatSensor = cng;
    v.splitFuel = s.splitFuelOn && s.softwareHasSplitFuel;
    return v;
}

FuelChoice afterCngSwitch(bool enabled, FuelChoice current) {
    if (enabled) return {current.fuelItem, static_cast<int>(calibration::CompositionItem::LGas)};
    return {calibration::kFuelLpg, current.compositionItem};
}

void CompositionKeeper::refresh(const IniFile& ini, int compositionItem) {
    current_ = calibration::readComposition(ini, compositionItem);
}

calibration::GasComposition CompositionKeeper::forEditing(const IniFile& ini) {
    // The user-defined section is read only on the first call. Later calls return current_ as
    // refresh, accept or replace last left it.
    if (!userRead_) {
        current_ = calibration::readComposition(
            ini, static_cast<int>(calibration::CompositionItem::UserDefined));
        userRead_ = true;
    }
    return current_;
}

void CompositionKeeper::accept(IniFile& ini, const calibration::GasComposition& edited) {
    current_ = edited;
    calibration::writeUserComposition(ini, edited);
}

GridTexts compositionGrid(const Language& lang, const calibration::GasComposition& c) {
    GridTexts grid;
    grid[0] = {"Component", "%"};
    const auto rows = calibration::compositionRows(c);
    // Row i+1 holds the i-th entry of compositionRows; the array has room for seven, so
    // compositionRows must give no more.
    for (size_t i = 0; i < rows.size(); ++i)
        grid[i + 1] = {calibration::rowLabel(lang, rows[i]),
                       calibration::formatShare(rows[i].value)};
    return grid;
}

}  // namespace cs::app::settings
