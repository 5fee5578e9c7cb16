/*
 * Holds the CNG gas compositions: four ini sections (three presets and a user-defined one), each
 * with seven shares stored as floats in a fixed order. readComposition overlays ini values on the
 * built-in defaults, and writeUserComposition stores only the user-defined section. The editing
 * grid shows the shares in a different row order, mapped back through kShownOrder when edits are
 * read. The builder and the dialog each have their own test of whether the shares total 100.
 */
#include "calibration/composition.h"

#include <cmath>

#include "common/ini_file.h"
#include "common/numtext.h"
#include "lang/language.h"

namespace cs::calibration {

namespace {

constexpr std::array<std::string_view, kCompositionItems> kSections = {"CNG-L", "CNG-M", "CNG-H",
                                                                       "UserDefinedCNG"};

// Built-in values, in the stored order.
constexpr std::array<std::array<float, 7>, kCompositionItems> kDefaults = {{
    {81.4f, 2.7f, 0.4f, 14.2f, 1.1f, 0.0f, 0.2f},
    {88.5f, 2.3f, 0.29f, 8.05f, 0.76f, 0.0f, 0.1f},
    {95.6f, 1.89f, 0.18f, 1.9f, 0.43f, 0.0f, 0.0f},
    {0, 0, 0, 0, 0, 0, 0},
}};

// Ini keys in the stored order.
constexpr std::array<const char*, 7> kKeys = {"Methane",       "Ethane", "Propane", "Nitrogen",
                                              "CarbonDioxide", "Oxygen", "Butane"};

int itemIndex(int item) {
    // Any out-of-range item, such as -1 or 7, falls back to UserDefined, whose built-in shares are
    // all zero.
    return item >= 0 && item < kCompositionItems ? item
                                                 : static_cast<int>(CompositionItem::UserDefined);
}

// Grid row r shows stored value kShownOrder[r].
constexpr std::array<size_t, 7> kShownOrder = {0, 1, 2, 6, 3, 4, 5};

}  // namespace

// This order matches kKeys and kDefaults, so index i means the same gas everywhere.
std::array<float, 7> GasComposition::values() const {
    return {methane, ethane, propane, nitrogen, carbonDioxide, oxygen, butane};
}

GasComposition GasComposition::fromValues(const std::array<float, 7>& v) {
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

double GasComposition::total() const {
    double sum = 0;
    for (float x : values()) sum += x;
    return sum;
}

// Copied field by field by name, since GasAmounts is filled through its members rather than by
// position.
GasAmounts GasComposition::amounts() const {
    GasAmounts a;
    a.methane = methane;
    a.ethane = ethane;
    a.propane = propane;
    a.butane = butane;
    a.nitrogen = nitrogen;
    a.carbonDioxide = carbonDioxide;
    a.oxygen = oxygen;
    return a;
}

std::string_view compositionSection(int item) {
    return kSections[static_cast<size_t>(itemIndex(item))];
}

GasComposition defaultComposition(int item) {
    return GasComposition::fromValues(kDefaults[static_cast<size_t>(itemIndex(item))]);
}

GasComposition readComposition(const IniFile& ini, int item) {
    const std::string section(compositionSection(item));
    auto v = defaultComposition(item).values();
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(ini.getDouble(section, kKeys[i], v[i]));
    return GasComposition::fromValues(v);
}

void writeUserComposition(IniFile& ini, const GasComposition& composition) {
    const std::string section(compositionSection(static_cast<int>(CompositionItem::UserDefined)));
    const auto v = composition.values();
    for (size_t i = 0; i < v.size(); ++i) ini.setDouble(section, kKeys[i], v[i]);
}

bool builderAcceptsTotal(const GasComposition& composition) {
    // Rounding to 0.001 and then flooring accepts totals from 100 up to below 101. 99.9996 rounds
    // to 100 and passes, 100.7 passes, and 99.99 fails.
    const double rounded = std::round(composition.total() * 1000.0) / 1000.0;
    return std::floor(rounded) == 100.0;
}

bool dialogAcceptsTotal(double total) {
    // Accepts totals that round to 100.0 at one decimal: 100.04 passes and 100.1 fails.
    return std::round(total * 10.0) == 1000.0;
}

std::array<CompositionRow, 7> compositionRows(const GasComposition& c) {
    return {{
        {"methane", "Methane", " (CH4):", c.methane},
        {"ethane", "Ethane", " (C2H6):", c.ethane},
        {"propane", "Propane", " (C3H8):", c.propane},
        {"butane", "Butane", " (C4H10):", c.butane},
        {"nitrogen", "Nitrogen", " (N2):", c.nitrogen},
        {"carbondioxide", "Carbondioxide", " (CO2):", c.carbonDioxide},
        {"oxygen", "Oxygen", " (O2):", c.oxygen},
    }};
}

std::string rowLabel(const Language& lang, const CompositionRow& row) {
    return lang.text(row.key, row.fallback) + std::string(row.suffix);
}

std::string formatShare(double value) {
    return formatFixed(value, 1);
}

CompositionEdits readCompositionEdits(const std::array<std::string, 7>& texts,
                                      const GasComposition& previous) {
    CompositionEdits out;
    auto stored = previous.values();
    // Row 3 of the grid is butane, stored at index 6. The first unparsable row stops reading;
    // later rows keep their previous values and are left out of total.
    for (size_t row = 0; row < texts.size(); ++row) {
        auto value = parseDouble(texts[row]);
        if (!value) {
            out.badRow = static_cast<int>(row);
            break;
        }
        stored[kShownOrder[row]] = static_cast<float>(*value);
        out.total += *value;
    }
    out.composition = GasComposition::fromValues(stored);
    return out;
}

}  // namespace cs::calibration
