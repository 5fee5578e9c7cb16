#pragma once
// Small helpers the page builders share: named controls, label rows and button rows.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <initializer_list>

namespace cs::app::pageparts {

template <class T>
T* named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

inline QPushButton* button(QWidget* parent, const char* name) {
    return named(new QPushButton(name, parent), name);
}

inline QLabel* label(QWidget* parent, const char* name) {
    return named(new QLabel(name, parent), name);
}

template <class T>
T* instrument(QWidget* parent, const char* name, double lo, double hi, const char* unit = "") {
    auto* w = named(new T(parent), name);
    w->setRange(lo, hi);
    w->setValue(0);  // what the display timer assumes the instruments show before data
    w->setUnit(QString::fromUtf8(unit));
    return w;
}

// BBFuel and BBFuel2: wide enough for either fuel's caption, so a switch never cuts it.
inline QPushButton* fuelButton(QWidget* parent, const char* name) {
    auto* b = button(parent, name);
    b->setText("Petrol");
    const QFontMetrics fm(b->font());
    b->setMinimumWidth(std::max(fm.horizontalAdvance("Petrol"), fm.horizontalAdvance("LPG")) + 40);
    return b;
}

// Label and field in one row of a grid; the label names the field for screen readers.
inline void addRow(QGridLayout* grid, int row, QLabel* l, QWidget* field) {
    l->setBuddy(field);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1);
}

inline QHBoxLayout* buttonRow(std::initializer_list<QWidget*> left,
                              std::initializer_list<QWidget*> right) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : left) row->addWidget(w);
    row->addStretch();
    for (QWidget* w : right) row->addWidget(w);
    return row;
}

}  // namespace cs::app::pageparts
