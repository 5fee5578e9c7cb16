/*
 * Builds the gas composition dialog's widgets and hands every reading of the edits to
 * CngFormModel, which parses the texts and judges Analyze. The dialog itself only copies the edit
 * texts in, writes back the total and any reset edit, and shows the error boxes. The constructor
 * builds the widgets before it fills the edits from the model's start texts, so edits_ and total_
 * are set before any reading can run. Leaving an edit and pressing Analyze share the reading_
 * flag, so an error box that takes the focus cannot start a second reading inside the first.
 */
#include "app/cng/form_cng.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialogs.h"

namespace cs::app::cng {

namespace {

// Object names of the rows, in the dialog's row order.
constexpr std::array<std::pair<const char*, const char*>, kRows> kRowNames = {{
    {"LBMethane", "EditMethane"},
    {"LBEthane", "EditEthane"},
    {"LBPropane", "EditPropane"},
    {"LBButane", "EditButane"},
    {"LBNitrogen", "EditNitrogen"},
    {"LBCO2", "EditCO2"},
    {"LBO2", "EditO2"},
}};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TFormCNG::TFormCNG(const calibration::GasComposition& start, const Language& lang, Dialogs& dialogs,
                   QWidget* parent)
    : QDialog(parent), model_(start), dialogs_(dialogs), texts_(cngFormTexts(lang)) {
    setObjectName("TFormCNG");
    setModal(true);
    build(texts_);
    const EditTexts shown = model_.startTexts();
    // edits_ and the start texts both hold kRows entries in row order, so entry i fills row i,
    // including the hidden oxygen edit.
    for (size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(qs(shown[i]));
    total_->setText(qs(model_.startTotal()));
}

// Each share gets one grid row, with its label, edit and unit in columns 0 to 2. A separator goes
// in row kRows, the total in row kRows + 1, and the buttons sit under the group. The widgets take
// the object names given in kRowNames.
void TFormCNG::build(const CngFormTexts& texts) {
    setWindowTitle(qs(texts.caption));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    group->setObjectName("GBComposition");
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    for (int row = 0; row < kRows; ++row) {
        auto [labelName, editName] = kRowNames[static_cast<size_t>(row)];
        auto* label = new QLabel(qs(texts.rowLabels[static_cast<size_t>(row)]), group);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(group);
        edit->setObjectName(editName);
        edit->setAlignment(Qt::AlignRight);
        edit->setMinimumWidth(80);
        label->setBuddy(edit);
        auto* unit = new QLabel(qs(texts.unit), group);
        // Unit labels are numbered from 1, so row 0 gets "LBUnit1" and the oxygen row gets
        // "LBUnit7".
        unit->setObjectName(QString("LBUnit%1").arg(row + 1));
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(unit, row, 2);
        // edits_ is filled in row order, which is the order the model reads the texts in.
        edits_[static_cast<size_t>(row)] = edit;
        // Leaving any edit reads all seven edits, not only that one, so the total always reflects
        // every row.
        connect(edit, &QLineEdit::editingFinished, this, [this] { readEdits(); });
        // The oxygen share is kept and summed, but a fitter does not edit it; the rows below
        // it move up because the grid leaves a hidden row out.
        if (row == kOxygenRow)
            for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(edit),
                               static_cast<QWidget*>(unit)})
                w->hide();
    }
    auto* line = new QFrame(group);
    line->setObjectName("LBLine");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The separator starts at row 7 and spans one row and two columns, so it lies under the edits
    // and the units but not under the labels.
    grid->addWidget(line, kRows, 1, 1, 2);
    auto* totalLabel = new QLabel(qs(texts.total), group);
    totalLabel->setObjectName("LBTotal");
    total_ = new QLineEdit(group);
    total_->setObjectName("EditTotal");
    // The total is never typed in; only a complete reading writes it.
    total_->setReadOnly(true);
    total_->setAlignment(Qt::AlignRight);
    totalLabel->setBuddy(total_);
    auto* totalUnit = new QLabel(qs(texts.unit), group);
    totalUnit->setObjectName("Label24");
    grid->addWidget(totalLabel, kRows + 1, 0);
    grid->addWidget(total_, kRows + 1, 1);
    grid->addWidget(totalUnit, kRows + 1, 2);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    auto* analyze = new QPushButton(qs(texts.analyze), this);
    analyze->setObjectName("BAnalyze");
    // As the default button, Analyze is pressed by Enter in an edit.
    analyze->setDefault(true);
    auto* cancel = new QPushButton(qs(texts.cancel), this);
    cancel->setObjectName("BCancel");
    buttons->addStretch();
    buttons->addWidget(analyze);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(analyze, &QPushButton::clicked, this, [this] { analyzeClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

EditTexts TFormCNG::editTexts() const {
    EditTexts texts;
    for (size_t i = 0; i < edits_.size(); ++i) texts[i] = edits_[i]->text().toStdString();
    return texts;
}

// The total is written only when every edit was read. On a bad row, that edit goes back to "0.0"
// before the input error box appears.
void TFormCNG::showReading(const CngFormModel::Reading& r) {
    if (r.total) total_->setText(qs(*r.total));
    if (!r.badRow) return;
    edits_[static_cast<size_t>(*r.badRow)]->setText("0.0");
    dialogs_.error(texts_.inputError);
}

// While another reading runs, this returns true at once. This covers the focus change caused by an
// error box, which would otherwise read the edits again and raise a second box.
bool TFormCNG::readEdits() {
    if (reading_) return true;
    reading_ = true;
    const auto r = model_.read(editTexts());
    showReading(r);
    reading_ = false;
    return !r.badRow;
}

// Ignored while a reading runs. The reading is shown first, so a bad edit is reset and its input
// error appears; the total error box follows only for TotalError. The dialog closes through
// accept() only after reading_ is cleared.
void TFormCNG::analyzeClick() {
    if (reading_) return;
    reading_ = true;
    CngFormModel::Reading r;
    const auto verdict = model_.analyze(editTexts(), &r);
    showReading(r);
    if (verdict == CngFormModel::Verdict::TotalError) dialogs_.error(texts_.totalError);
    reading_ = false;
    if (verdict == CngFormModel::Verdict::Accept) accept();
}

}  // namespace cs::app::cng
