#pragma once
// A titled group of radio buttons addressed by item index, with "no item" as a valid state.
// The buttons are named <group>Item<i> so that they can be found and operated by name.
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <vector>

namespace cs::app {

class RadioGroup : public QGroupBox {
  public:
    RadioGroup(const QString& name, const QStringList& items, QWidget* parent = nullptr);
    // -1 when no item is selected.
    int itemIndex() const;
    // An index outside the items clears the selection.
    void setItemIndex(int index);
    int count() const { return static_cast<int>(buttons_.size()); }
    void setItemText(int index, const QString& text);
    QRadioButton* item(int index) const;

  private:
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
};

}  // namespace cs::app
