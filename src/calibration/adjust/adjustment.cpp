/*
 * Loads a calibration's adjustable parameters into an editable state in physical units, keeps undo
 * and redo snapshots of that state, and converts it back to raw values. The constructor calls
 * fill, which walks the layout table for the twelve fields, then reads the petrol gain, the two
 * on/off switches and the NOx grid; the filled state becomes committed_. Each setter changes
 * state_ and then calls commit, which pushes the previous committed_ onto the undo stack only when
 * the state really changed. writeBack turns shown values into raw ones through toRaw and writes
 * only ids the description knows. pendingChanges runs writeBack on a copy and compares that copy
 * with the original.
 */
#include "calibration/adjust/adjustment.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/numtext.h"
#include "model/conversion.h"

namespace cs::calibration {

namespace {

using NF = NumberFormat;

// A shown value whose raw equivalent lies this close to a whole number is that number: the
// shown texts are rounded, and cutting 2.50 / 0.01 = 249.9999 would lower a value that was
// not touched on every OK.
constexpr double kRawSnap = 1e-3;
// Characters of the identification kept in the calibration's name.
constexpr size_t kIdentificationLimit = 99;
// Row 0 of the NOx grid when the calibration's axis is unusable.
constexpr int kDefaultAxisStep = 100;

// Index of a field in fieldLayouts() and in AdjustmentState::fields, so both arrays must list
// fields in the order of the Field enum.
size_t at(Field f) {
    return static_cast<size_t>(f);
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Raw fields come back unconverted; the others are raw × factor + offset, e.g. raw 250, factor
// 0.01, offset 0 gives 2.5.
double shownOf(const model::ParameterDescription& p, int32_t raw, bool asRaw) {
    if (asRaw) return raw;
    return static_cast<double>(raw) * static_cast<double>(p.factor) + static_cast<double>(p.offset);
}

}  // namespace

// Built once on the first call. fieldLayout indexes this table by enum value, so its entries must
// stay in Field order.
const std::array<FieldLayout, kFieldCount>& fieldLayouts() {
    static const std::array<FieldLayout, kFieldCount> layouts{{
        {Field::SwitchOverTemp, "EAdjSOTemp", 1661, NF::General, NF::Fixed0, false,
         AdjustPage::General, "agr",
         "\xB0"
         "C"},
        {Field::SwitchOverRpm, "EAdjSORpm", 1666, NF::General, NF::Fixed0, false,
         AdjustPage::General, "arp", "rpm"},
        {Field::DeadTime, "EAdjDTP", 1093, NF::Fixed2, NF::Fixed2, false, AdjustPage::General,
         "adu", "ms"},
        {Field::SwitchOverTime, "EAdjSOSwitchtolpg", 4057, NF::Fixed0, NF::Fixed0, false,
         AdjustPage::General, "switchtolpgunit", "s"},
        {Field::EmptyTankPressure, "EAdjResVidePressure", 1612, NF::Fixed0, NF::Fixed0, false,
         AdjustPage::General, "emptytankpressureunit", "mbar"},
        {Field::MaxLoad, "EAdjFuelLimitingMaxLoad", 3623, NF::Fixed1, NF::Fixed1, false,
         AdjustPage::FuelLimiting, nullptr, ""},
        {Field::MaxEnrichment, "EAdjFuelLimitingMaxEnrichment", 3569, NF::Fixed1, NF::Fixed1, false,
         AdjustPage::FuelLimiting, nullptr, ""},
        {Field::MaxReduction, "EAdjFuelLimitingMaxReduction", 3622, NF::Fixed1, NF::Fixed1, false,
         AdjustPage::FuelLimiting, nullptr, ""},
        {Field::NoxApplication, "ENoInj", 1511, NF::Fixed0, NF::Fixed1, true, AdjustPage::Emissions,
         "noxapplicationunit", "# Inj."},
        {Field::NoxDelay, "ENoDelay", 1513, NF::Fixed0, NF::Fixed1, true, AdjustPage::Emissions,
         "noxdelayunit", "# Inj."},
        {Field::NoxResetLevel, "EDetRstLvl", 1531, NF::Fixed1, NF::Fixed1, false,
         AdjustPage::Emissions, "noxresetunit", "%"},
        {Field::NoxFilter, "EDetFltrCoeff", 1532, NF::Fixed0, NF::Fixed1, true,
         AdjustPage::Emissions, "noxfilterunit", "# Inj."},
    }};
    return layouts;
}

const FieldLayout& fieldLayout(Field f) {
    return fieldLayouts()[at(f)];
}

std::string formatNumber(double value, NumberFormat format) {
    switch (format) {
        case NF::Fixed0:
            return formatFixed(value, 0);
        case NF::Fixed1:
            return formatFixed(value, 1);
        case NF::Fixed2:
            return formatFixed(value, 2);
        default:
            return cformat("%.7g", value);
    }
}

// A comma becomes a point, so "1,25" reads as 1.25. Infinity and NaN are rejected, which keeps an
// accepted value finite.
std::optional<double> readNumber(const std::string& text) {
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    auto v = parseDouble(t);
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

AdjustmentForm::AdjustmentForm(const model::t_version& calibration,
                               const model::t_software& description, UnitText unitText,
                               const void* unitContext)
    : sw_(description) {
    fill(calibration, unitText, unitContext);
    // The loaded state is the baseline, so loading is not an undo step and the first change is
    // compared against it.
    committed_ = state_;
}

void AdjustmentForm::fill(const model::t_version& cal, UnitText unitText, const void* unitContext) {
    const auto& params = sw_.parameters;
    state_.identification = cal.name();
    fuelLimitingPage_ = true;
    const auto* split = params.byId(adjust_param::kSplitFuel);
    // The split-fuel page appears only when the parameter is described and its stored value is
    // non-zero.
    splitFuelPage_ = split && cal.valueOf(adjust_param::kSplitFuel) != 0;
    for (const FieldLayout& layout : fieldLayouts()) {
        FieldState& f = state_.fields[at(layout.field)];
        const auto* p = params.byId(layout.parameter);
        f.present = p != nullptr;
        // A field with a unit key takes the language text through the callback, or the default
        // when there is no callback. Otherwise it takes the parameter's own unit.
        if (layout.unitKey)
            f.unit =
                unitText ? unitText(unitContext, layout.unitKey, layout.unitDefault) : layout.unitDefault;
        else
            f.unit = p ? p->unit : "";
        // A missing parameter leaves accepted at 0, text empty and present false, so writeBack
        // skips the field.
        if (!p) {
            // Without its parameter the switch-over time row disappears, a NOx edit loses its
            // unit, and any other edit is disabled.
            if (layout.field == Field::SwitchOverTime) f.visible = false;
            if (layout.page == AdjustPage::Emissions)
                f.unit.clear();
            else
                f.enabled = false;
            continue;
        }
        // A raw field such as NoxApplication with stored value 3 shows "3"; DeadTime with raw 125
        // and factor 0.01 shows "1.25".
        f.accepted = shownOf(*p, cal.valueOf(layout.parameter), layout.raw);
        f.text = formatNumber(f.accepted, layout.shown);
    }
    // gpiBase_ keeps the gain as loaded; the track bar scales this value and never the value last
    // written.
    if (const auto* gpi = params.byId(adjust_param::kPetrolGain)) {
        gpiPresent_ = true;
        gpiBase_ = shownOf(*gpi, cal.valueOf(adjust_param::kPetrolGain), false);
    }
    fuelLimitingRadios_ = params.byId(adjust_param::kFuelLimiting) != nullptr;
    // A switch counts as on only when it is described and its stored value is non-zero.
    state_.fuelLimitingOn = fuelLimitingRadios_ && cal.valueOf(adjust_param::kFuelLimiting) != 0;
    noxRadios_ = params.byId(adjust_param::kNox) != nullptr;
    state_.noxOn = noxRadios_ && cal.valueOf(adjust_param::kNox) != 0;
    fillNox(cal);
}

// The axis row starts as 100, 200 … 1100, one per column. The adjustment row starts with empty
// cells and gets values only when its table exists.
void AdjustmentForm::fillNox(const model::t_version& cal) {
    auto& axis = state_.nox[0];
    for (int c = 0; c < kNoxColumns; ++c) axis[c] = std::to_string((c + 1) * kDefaultAxisStep);
    const auto* axisParam = sw_.parameters.byId(adjust_param::kNoxAxis);
    const auto* adjustParam = sw_.parameters.byId(adjust_param::kNoxAdjust);
    const model::t_tabcals* axisTable = cal.findTable(adjust_param::kNoxAxis);
    if (!axisParam) {
        // Only the first cell shows the marker; cells 1 to 10 keep their defaults.
        axis[0] = kMissingTable;
    } else if (axisTable && axisTable->elements.size() >= 4 && axisTable->elements[1] != 0 &&
               axisTable->elements[3] != 0) {
        // A table with fewer than 11 elements leaves the later default cells in place. Tables with
        // fewer than 4 elements, or with a zero in element 1 or 3, keep all the defaults.
        const size_t n = std::min<size_t>(kNoxColumns, axisTable->elements.size());
        for (size_t c = 0; c < n; ++c)
            axis[c] = formatNumber(shownOf(*axisParam, axisTable->elements[c], false), NF::Fixed0);
    }
    auto& adjust = state_.nox[1];
    if (!adjustParam) {
        adjust[0] = kMissingTable;
    } else if (const auto* t = cal.findTable(adjust_param::kNoxAdjust)) {
        const size_t n = std::min<size_t>(kNoxColumns, t->elements.size());
        for (size_t c = 0; c < n; ++c)
            adjust[c] = formatNumber(shownOf(*adjustParam, t->elements[c], false), NF::Fixed2);
    }
}

// If nothing changed, for example when leaving an edit without typing, no undo step is added. Any
// real change clears the redo stack.
void AdjustmentForm::commit() {
    if (state_ == committed_) return;
    undo_.push_back(committed_);
    redo_.clear();
    committed_ = state_;
}

// Typing is not committed. An undo or redo before leave restores a snapshot over state_, so the
// typed text is lost.
void AdjustmentForm::typeText(Field f, const std::string& text) {
    state_.fields[at(f)].text = text;
}

// A valid text stays as typed: "1,5" keeps its comma while accepted becomes 1.5. A bad text such
// as "abc" with accepted 1.25 and format Fixed2 is replaced by "1.25".
void AdjustmentForm::leave(Field f) {
    FieldState& s = state_.fields[at(f)];
    if (auto v = readNumber(s.text)) {
        s.accepted = *v;
    } else {
        s.text = formatNumber(s.accepted, fieldLayout(f).restored);
    }
    commit();
}

void AdjustmentForm::setIdentification(const std::string& text) {
    state_.identification = text;
    commit();
}

void AdjustmentForm::setGpiPosition(int position) {
    // A position of 35 becomes 20, and -50 becomes -20.
    state_.gpiPosition = std::clamp(position, kGpiMin, kGpiMax);
    commit();
}

void AdjustmentForm::setFuelLimiting(bool on) {
    state_.fuelLimitingOn = on;
    commit();
}

void AdjustmentForm::setNox(bool on) {
    state_.noxOn = on;
    commit();
}

void AdjustmentForm::setNoxCell(int row, int column, const std::string& text) {
    // A cell outside the two rows or the 11 columns is ignored without a commit. The text is
    // stored whatever it holds; writeTable later skips text that is not a number.
    if (row < 0 || row > 1 || column < 0 || column >= kNoxColumns) return;
    state_.nox[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
    commit();
}

std::string AdjustmentForm::gpiText() const {
    // The position is a percentage change of the loaded gain: position -20 with base 2.00 gives
    // 0.8 × 2.00 = "1.60".
    return formatNumber((state_.gpiPosition + 100) * 0.01 * gpiBase_, NF::Fixed2);
}

std::string AdjustmentForm::gpiPercentText() const {
    return std::to_string(state_.gpiPosition);
}

// The current committed state goes onto the redo stack. The previous snapshot becomes both state_
// and committed_, so the next commit compares against it.
bool AdjustmentForm::undo() {
    if (undo_.empty()) return false;
    redo_.push_back(committed_);
    state_ = committed_ = undo_.back();
    undo_.pop_back();
    return true;
}

bool AdjustmentForm::redo() {
    if (redo_.empty()) return false;
    undo_.push_back(committed_);
    state_ = committed_ = redo_.back();
    redo_.pop_back();
    return true;
}

// The result is (shown − offset) / factor. A quotient within 1e-3 of a whole number snaps to it,
// so 2.50 / 0.01 = 249.9999 gives 250; any other quotient is cut toward zero, so 255.5 gives 255.
// A missing parameter or a zero factor gives nullopt, and then nothing is written. The result is
// clamped to the int32 range.
std::optional<int32_t> AdjustmentForm::toRaw(int32_t parameter, double shown) const {
    const auto* p = sw_.parameters.byId(parameter);
    if (!p || p->factor == 0) return std::nullopt;
    const double q = (shown - static_cast<double>(p->offset)) / static_cast<double>(p->factor);
    const double nearest = std::round(q);
    const double cut = std::fabs(q - nearest) < kRawSnap ? nearest : std::trunc(q);
    return static_cast<int32_t>(
        std::clamp<int64_t>(model::truncateToInt64(cut), INT32_MIN, INT32_MAX));
}

// Only an existing table that the description knows is written, in at most its first 11 elements.
// The table never grows.
void AdjustmentForm::writeTable(model::t_version& cal, int32_t id, int row) const {
    const model::t_tabcals* t = cal.findTable(id);
    if (!sw_.parameters.byId(id) || !t) return;
    const size_t n = std::min<size_t>(kNoxColumns, t->elements.size());
    for (size_t c = 0; c < n; ++c) {
        // A cell that holds no number keeps the table's element.
        const auto v = readNumber(state_.nox[static_cast<size_t>(row)][c]);
        if (!v) continue;
        if (auto raw = toRaw(id, *v)) cal.setTableElement(id, static_cast<int32_t>(c), *raw);
    }
}

void AdjustmentForm::writeBack(model::t_version& cal) const {
    const auto& params = sw_.parameters;
    // Writes nothing when the id is not described or the conversion gave nullopt.
    auto writeValue = [&](int32_t id, std::optional<int32_t> raw) {
        if (params.byId(id) && raw) cal.setValue(id, *raw);
    };
    auto fieldRaw = [&](Field f) -> std::optional<int32_t> {
        const FieldState& s = field(f);
        if (!s.present) return std::nullopt;
        // Raw fields skip the factor and offset and are only clamped to the int32 range.
        if (fieldLayout(f).raw)
            return static_cast<int32_t>(
                std::clamp<int64_t>(model::truncateToInt64(s.accepted), INT32_MIN, INT32_MAX));
        return toRaw(fieldLayout(f).parameter, s.accepted);
    };
    // Characters are stored as unsigned codes, followed by one 0 when there is room. "AB" in a
    // 5-element table gives 'A', 'B', 0 and leaves elements 3 and 4 as they were. A text longer
    // than the table is cut without a terminator.
    if (params.byId(adjust_param::kIdentTable)) {
        if (const auto* t = cal.findTable(adjust_param::kIdentTable)) {
            const size_t n = t->elements.size();
            const std::string& id = state_.identification;
            for (size_t i = 0; i < n && i <= id.size(); ++i)
                cal.setTableElement(adjust_param::kIdentTable, static_cast<int32_t>(i),
                                    i < id.size() ? static_cast<unsigned char>(id[i]) : 0);
        }
    }
    // The name keeps at most the first 99 characters of the identification.
    cal.setName(state_.identification.substr(0, kIdentificationLimit));
    if (gpiPresent_)
        writeValue(adjust_param::kPetrolGain,
                   toRaw(adjust_param::kPetrolGain, (state_.gpiPosition + 100) * 0.01 * gpiBase_));
    for (Field f : {Field::DeadTime, Field::SwitchOverTime, Field::SwitchOverRpm,
                    Field::SwitchOverTemp, Field::EmptyTankPressure})
        writeValue(fieldLayout(f).parameter, fieldRaw(f));
    if (fuelLimitingPage_) {
        // A switch is written as 1 or 0, so a stored 2 reads as on and goes back as 1, which
        // pendingChanges then reports.
        writeValue(adjust_param::kFuelLimiting, state_.fuelLimitingOn ? 1 : 0);
        for (Field f : {Field::MaxLoad, Field::MaxEnrichment, Field::MaxReduction})
            writeValue(fieldLayout(f).parameter, fieldRaw(f));
    }
    writeValue(adjust_param::kNox, state_.noxOn ? 1 : 0);
    for (Field f : {Field::NoxApplication, Field::NoxDelay, Field::NoxFilter, Field::NoxResetLevel})
        writeValue(fieldLayout(f).parameter, fieldRaw(f));
    // Row 0 of the grid goes to the axis table and row 1 to the adjustment table.
    writeTable(cal, adjust_param::kNoxAxis, 0);
    writeTable(cal, adjust_param::kNoxAdjust, 1);
}

CalibrationDifference AdjustmentForm::pendingChanges(const model::t_version& calibration) const {
    // The changes are written into a copy, so the caller's calibration stays untouched.
    model::t_version copy = calibration;
    writeBack(copy);
    return compareCalibrations(calibration, copy, &sw_);
}

// Each field is searched by its control name, parameter number, and, when described, its parameter
// name and unit, all lowercased. An empty text matches all twelve fields.
std::vector<Field> AdjustmentForm::matchingFields(const std::string& text) const {
    std::vector<Field> out;
    const std::string needle = lowered(text);
    for (const FieldLayout& layout : fieldLayouts()) {
        const auto* p = sw_.parameters.byId(layout.parameter);
        const std::string hay =
            lowered(std::string(layout.control) + " " + std::to_string(layout.parameter) + " " +
                    (p ? p->name + " " + p->unit : std::string()));
        if (needle.empty() || hay.find(needle) != std::string::npos) out.push_back(layout.field);
    }
    return out;
}

}  // namespace cs::calibration
