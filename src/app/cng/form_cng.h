#pragma once
// TFormCNG: the gas composition dialog. Seven rows of volume shares (the oxygen row is kept
// but not shown), their total, Analyze (accept when the total is 100 %) and Cancel.
#include <QDialog>
#include <array>

#include "app/cng/cng_form_model.h"

class QLineEdit;

namespace cs {
class Dialogs;
class Language;
}  // namespace cs

namespace cs::app::cng {

class TFormCNG : public QDialog {
  public:
    TFormCNG(const calibration::GasComposition& start, const Language& lang, Dialogs& dialogs,
             QWidget* parent = nullptr);

    // The seven values as last read from the edits.
    const calibration::GasComposition& composition() const { return model_.result(); }

    // Reads the edits as leaving one of them does; false after an input error.
    bool readEdits();
    void analyzeClick();

  private:
    void build(const CngFormTexts& texts);
    EditTexts editTexts() const;
    void showReading(const CngFormModel::Reading& r);

    CngFormModel model_;
    Dialogs& dialogs_;
    CngFormTexts texts_;
    std::array<QLineEdit*, kRows> edits_{};
    QLineEdit* total_ = nullptr;
    bool reading_ = false;  // an error box takes the focus, which leaves the edit again
};

}  // namespace cs::app::cng
