/*
 * Builds a vertical stack of radio buttons inside a group box and registers each one in an
 * exclusive QButtonGroup, using its list position as the id, so the checked id is the item index.
 */
#include "app/radio_group.h"

#include <QVBoxLayout>

namespace cs::app {

RadioGroup::RadioGroup(const QString& name, const QStringList& items, QWidget* parent)
    : QGroupBox(parent) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(name + "Item" + QString::number(i));
        // The id equals the button's position in buttons_, which itemIndex relies on; checkedId
        // gives -1 when nothing is checked.
        group_.addButton(b, i);
        buttons_.push_back(b);
        layout->addWidget(b);
    }
}

int RadioGroup::itemIndex() const {
    return group_.checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < count()) {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it for a moment.
    group_.setExclusive(false);
    for (auto* b : buttons_) b->setChecked(false);
    group_.setExclusive(true);
}

void RadioGroup::setItemText(int index, const QString& text) {
    if (auto* b = item(index)) b->setText(text);
}

QRadioButton* RadioGroup::item(int index) const {
    // Out-of-range indexes give nullptr, so setItemText ignores them.
    return index >= 0 && index < count() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

}  // namespace cs::app
