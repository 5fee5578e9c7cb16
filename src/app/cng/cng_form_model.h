#pragma once
// The gas composition dialog without its window: the texts it shows, the reading of its seven
// edits and the decision of its Analyze button.
#include <array>
#include <optional>
#include <string>

#include "calibration/composition.h"

namespace cs {
class Language;
}

namespace cs::app::cng {

constexpr int kRows = 7;       // methane, ethane, propane, butane, nitrogen, CO2, oxygen
constexpr int kOxygenRow = 6;  // kept and summed, but not shown for editing
using EditTexts = std::array<std::string, kRows>;

// The dialog's words in the current language.
struct CngFormTexts {
    std::string caption, analyze, cancel, unit, total, totalError, inputError;
    std::array<std::string, kRows> rowLabels;
};
CngFormTexts cngFormTexts(const Language& lang);

class CngFormModel {
  public:
    explicit CngFormModel(const calibration::GasComposition& start);

    // What the edits show when the dialog opens, and the total beside them.
    EditTexts startTexts() const;
    std::string startTotal() const;

    // Reading the edits in row order. The first text that is no share (letters, empty, a
    // decimal comma or point both read) stops the reading: that edit goes back to "0.0" and the
    // input error is shown. A share below 0 or above 100 cannot be a volume share and counts
    // the same.
    struct Reading {
        std::optional<int> badRow;
        std::optional<std::string> total;  // "0.0" text, when every edit was read
    };
    Reading read(const EditTexts& texts);

    enum class Verdict { Accept, InputError, TotalError };
    // Analyze: accept when the edits read and their total rounds to 100.0.
    Verdict analyze(const EditTexts& texts, Reading* reading = nullptr);

    // The seven values as last read.
    const calibration::GasComposition& result() const { return result_; }

  private:
    calibration::GasComposition result_;
    double total_ = 0;
};

}  // namespace cs::app::cng
