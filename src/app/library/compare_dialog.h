#pragma once
// TCompareDlg: two calibrations side by side by parameter. Every value and table of either is
// listed, the ones that differ highlighted; a table opens into its elements. With a
// software description the parameters carry their names and shown values.
#include <QDialog>

#include "model/software.h"
#include "model/version.h"

class QCheckBox;
class QLabel;
class QTreeWidget;

namespace cs::app::library {

class TCompareDlg : public QDialog {
  public:
    TCompareDlg(const model::t_version& left, const model::t_version& right,
                const model::t_software* description, QWidget* parent = nullptr);
    // Rows whose values differ (tables count once).
    int differingRows() const { return differing_; }
    // Names the second side when it is not a file, e.g. "ECU working copy".
    void setSecondTitle(const QString& title);

  private:
    void fill(bool onlyDifferences);

    const model::t_version& left_;
    const model::t_version& right_;
    const model::t_software* sw_;
    QTreeWidget* tree_;
    QLabel* heading_ = nullptr;
    QCheckBox* onlyDifferences_;
    int differing_ = 0;
};

}  // namespace cs::app::library
