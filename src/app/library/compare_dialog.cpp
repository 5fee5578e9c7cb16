/*
 * Builds the compare dialog: a heading, an "Only differences" check box and a three-column tree
 * that fill rebuilds each time the box is toggled. fill first lists every value id found in either
 * calibration, then every table id, each group in ascending id order. It counts the rows that
 * differ and highlights them, and a differing table gets one child row per element. Both
 * calibrations are held by reference, so they must outlive the dialog.
 */
#include "app/library/compare_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "common/cp1252.h"
#include "common/numtext.h"
#include "model/conversion.h"

namespace cs::app::library {

namespace {

// Background given to all three columns of a differing row.
const QColor kDifferent(255, 226, 160);

// Text from the model passes through textToUtf8 before it reaches Qt.
QString qs(const std::string& s) {
    return QString::fromStdString(textToUtf8(s));
}

// A missing value shows "-". Without a description, or for a conversion that is not linear, only
// the raw number shows. Otherwise the physical value appears in up to six significant digits
// followed by the raw one, as in "12.5 (250)".
QString valueText(const model::ParameterDescription* p, const std::optional<int32_t>& raw) {
    if (!raw) return "-";
    if (!p || p->conversion != model::kConversionLinear) return QString::number(*raw);
    return qs(cformat("%.6g", model::toPhysical(*p, *raw))) + QString(" (%1)").arg(*raw);
}

std::optional<int32_t> valueOf(const model::t_version& cal, int32_t id) {
    const model::t_calibs* v = cal.findValue(id);
    return v ? std::optional<int32_t>(v->value) : std::nullopt;
}

void highlight(QTreeWidgetItem* item) {
    for (int c = 0; c < 3; ++c) item->setBackground(c, kDifferent);
}

}  // namespace

TCompareDlg::TCompareDlg(const model::t_version& left, const model::t_version& right,
                         const model::t_software* description, QWidget* parent)
    : QDialog(parent), left_(left), right_(right), sw_(description) {
    setObjectName("TCompareDlg");
    setWindowTitle("Compare calibrations");
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(this);
    heading->setObjectName("LCompareHeading");
    heading->setText(
        QString("First: %1 (%2)\nSecond: %3 (%4)")
            .arg(qs(left.name()), qs(left.software()), qs(right.name()), qs(right.software())));
    layout->addWidget(heading);
    heading_ = heading;
    onlyDifferences_ = new QCheckBox("Only differences", this);
    onlyDifferences_->setObjectName("CBOnlyDifferences");
    layout->addWidget(onlyDifferences_);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("TVCompare");
    tree_->setHeaderLabels({"Parameter", "First", "Second"});
    tree_->setAlternatingRowColors(false);
    layout->addWidget(tree_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(onlyDifferences_, &QCheckBox::toggled, this, [this](bool on) { fill(on); });
    fill(false);
}

// The heading drops the second calibration's name and software and shows the given title instead,
// which also becomes the third column's header.
void TCompareDlg::setSecondTitle(const QString& title) {
    setWindowTitle("Compare with " + title);
    heading_->setText(
        QString("First: %1 (%2)\nSecond: %3").arg(qs(left_.name()), qs(left_.software()), title));
    tree_->setHeaderLabels({"Parameter", "First", title});
}

// The count is taken before the only-differences skip, so differingRows is the same in either
// state of the check box.
void TCompareDlg::fill(bool onlyDifferences) {
    tree_->clear();
    differing_ = 0;
    auto describe = [this](int32_t id) { return sw_ ? sw_->parameters.byId(id) : nullptr; };
    auto label = [&](int32_t id) {
        const auto* p = describe(id);
        return QString::number(id) + (p ? " " + qs(p->name) : QString());
    };
    std::set<int32_t> values;
    for (const auto* v : left_.valuesInFileOrder()) values.insert(v->id);
    for (const auto* v : right_.valuesInFileOrder()) values.insert(v->id);
    // A value missing on one side compares as nullopt, so a value held by only one calibration
    // counts as a difference.
    for (int32_t id : values) {
        const auto a = valueOf(left_, id), b = valueOf(right_, id);
        const bool differs = a != b;
        differing_ += differs;
        if (onlyDifferences && !differs) continue;
        const auto* p = describe(id);
        auto* item = new QTreeWidgetItem(tree_, {label(id), valueText(p, a), valueText(p, b)});
        if (differs) highlight(item);
    }
    std::set<int32_t> tables;
    for (const auto* t : left_.tablesInFileOrder()) tables.insert(t->id);
    for (const auto* t : right_.tablesInFileOrder()) tables.insert(t->id);
    for (int32_t id : tables) {
        const auto* a = left_.findTable(id);
        const auto* b = right_.findTable(id);
        // A table held by only one calibration always differs. Two tables differ when any element
        // or the element count differs.
        const bool differs = !a || !b || a->elements != b->elements;
        differing_ += differs;
        if (onlyDifferences && !differs) continue;
        auto size = [](const model::t_tabcals* t) {
            return t ? QString("%1 elements").arg(t->elements.size()) : QString("-");
        };
        auto* item = new QTreeWidgetItem(tree_, {"table " + label(id), size(a), size(b)});
        // Equal tables get no children. A differing table lists indices up to the longer side: 10
        // against 12 elements adds [10] and [11] with "-" on the shorter side.
        if (!differs) continue;
        highlight(item);
        const size_t n = std::max(a ? a->elements.size() : 0, b ? b->elements.size() : 0);
        for (size_t i = 0; i < n; ++i) {
            std::optional<int32_t> x, y;
            if (a && i < a->elements.size()) x = a->elements[i];
            if (b && i < b->elements.size()) y = b->elements[i];
            // With only differences on, equal elements inside a differing table are hidden as
            // well.
            if (onlyDifferences && x == y) continue;
            // Elements show raw numbers only, since no description is passed.
            auto* element = new QTreeWidgetItem(
                item, {QString("[%1]").arg(i), valueText(nullptr, x), valueText(nullptr, y)});
            if (x != y) highlight(element);
        }
        item->setExpanded(true);
    }
    tree_->resizeColumnToContents(0);
}

}  // namespace cs::app::library
