#pragma once
// Natural-gas compositions: the three standard ones and the user's own, kept in sections of the
// main ini file, and the data the composition grid and the composition dialog work with.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "calibration/gas.h"

namespace cs {
class IniFile;
class Language;
}  // namespace cs

namespace cs::calibration {

// Volume percentages. The stored order (values()) is methane, ethane, propane, nitrogen, carbon
// dioxide, oxygen, butane; the grid and the dialog show butane after propane.
struct GasComposition {
    float methane = 0;
    float ethane = 0;
    float propane = 0;
    float nitrogen = 0;
    float carbonDioxide = 0;
    float oxygen = 0;
    float butane = 0;

    std::array<float, 7> values() const;
    static GasComposition fromValues(const std::array<float, 7>& v);
    double total() const;
    GasAmounts amounts() const;  // no argon
    bool operator==(const GasComposition&) const = default;
};

// Items of the composition list, in list order.
enum class CompositionItem { LGas = 0, MGas = 1, HGas = 2, UserDefined = 3 };
constexpr int kCompositionItems = 4;

// Ini section of a list item; a list without a selection (or an item outside the list) uses the
// user-defined section.
std::string_view compositionSection(int item);
// The built-in values of a section's missing keys.
GasComposition defaultComposition(int item);

GasComposition readComposition(const IniFile& ini, int item);
// Only the user-defined composition is ever written back; the caller saves the file.
void writeUserComposition(IniFile& ini, const GasComposition& composition);

// The builder's test: the total, cut to a whole number, must be 100. Sums of single-precision
// shares land a few millionths either side of the exact total, so the total is first rounded to
// a thousandth (99.96 still fails, L-, M- and H-gas pass).
bool builderAcceptsTotal(const GasComposition& composition);
// The dialog's test: the total rounded to one decimal is 100.0.
bool dialogAcceptsTotal(double total);

// One grid row (and one dialog row): label key, built-in label, chemical suffix, value.
struct CompositionRow {
    std::string_view key;
    std::string_view fallback;
    std::string_view suffix;  // " (CH4):"
    float value;
};
// Rows in the order shown: methane, ethane, propane, butane, nitrogen, carbon dioxide, oxygen.
std::array<CompositionRow, 7> compositionRows(const GasComposition& composition);
// The row label in the current language ("Methane (CH4):").
std::string rowLabel(const Language& lang, const CompositionRow& row);
// "0.0" formatting of the grid and the dialog edits.
std::string formatShare(double value);

// Reading the dialog's seven edits (in the order of compositionRows()). The first text that is
// not a number stops the reading: badRow names it (the dialog resets it to "0.0" and shows the
// input error) and total holds the sum of the rows before it.
struct CompositionEdits {
    std::optional<int> badRow;
    double total = 0;
    GasComposition composition;
};
CompositionEdits readCompositionEdits(const std::array<std::string, 7>& texts,
                                      const GasComposition& previous);

}  // namespace cs::calibration
