#pragma once
// TChangeDlg: the adjustment dialog of a library calibration. A thin window over
// AdjustmentForm, which decides what every control shows and what is written back; the dialog
// adds undo and redo buttons, a search over its fields and the list of what OK or Apply will
// change.
#include <QDialog>
#include <functional>
#include <map>

#include "calibration/adjust/adjustment.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTableWidget;
class QGridLayout;

namespace cs {
class Dialogs;
class Language;
}  // namespace cs

namespace cs::calibration::ui {

class TChangeDlg : public QDialog {
  public:
    // Uploads the calibration into the ECU (Apply); 0 on success.
    using Upload = std::function<int(const model::t_version&, const model::t_software&)>;

    TChangeDlg(model::t_version& calibration, const model::t_software& description,
               const Language& language, QWidget* parent = nullptr);

    void setUpload(Upload upload) { upload_ = std::move(upload); }
    void setDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    AdjustmentForm& form() { return form_; }
    // Writes back (OK and Apply do this first).
    void writeBack();
    // Apply: write back and upload; the upload's result (0 when it went well).
    int apply();

  private:
    QWidget* buildGeneral();
    QWidget* buildFuelLimiting();
    QWidget* buildEmissions();
    QWidget* buildEmptyPage(const char* name);
    void addFieldRow(QGridLayout* grid, int row, QWidget* page, Field f, const char* label,
                     const char* labelKey, const char* labelDefault, const char* unitName);
    QLabel* caption(QWidget* parent, const char* name, const char* key, const char* fallback);
    void connectEdit(QLineEdit* edit, Field f);
    void refresh();
    void applySearch(const QString& text);

    model::t_version& calibration_;
    const model::t_software& sw_;
    const Language& lang_;
    AdjustmentForm form_;
    Upload upload_;
    Dialogs* dialogs_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* ident_ = nullptr;
    QLineEdit* gpi_ = nullptr;
    QLineEdit* gpiPercent_ = nullptr;
    QSlider* gpiBar_ = nullptr;
    QRadioButton *fuelOn_ = nullptr, *fuelOff_ = nullptr, *noxOn_ = nullptr, *noxOff_ = nullptr;
    QTableWidget* noxGrid_ = nullptr;
    QListWidget* pending_ = nullptr;
    QPushButton *undo_ = nullptr, *redo_ = nullptr;
    std::map<Field, QLineEdit*> edits_;
    std::map<Field, std::vector<QWidget*>> rows_;  // label, edit, unit of each field
    bool refreshing_ = false;
};

}  // namespace cs::calibration::ui
