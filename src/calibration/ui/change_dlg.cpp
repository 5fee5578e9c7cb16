/*
 * Shows a calibration's adjustable settings in a tabbed Qt dialog whose widgets mirror the
 * adjustment form held in form_. Each user action is handed to form_ and followed by refresh(),
 * which rewrites every widget, the pending-change list and the undo and redo buttons from form_'s
 * state; refreshing_ is set while it runs so that handlers ignore the signals raised by its own
 * setText, setValue and setItem calls. OK writes the form back into the calibration and closes,
 * Apply writes back and passes the calibration to the upload callback, and Cancel closes without
 * writing back.
 */
#include "calibration/ui/change_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/cp1252.h"
#include "common/dialogs.h"
#include "lang/language.h"

namespace cs::calibration::ui {

namespace {

// Wide enough for "1100" and "-12.50" in the dialog's font.
constexpr int kGridColumnWidth = 54;
constexpr int kGpiTickStep = 2;

template <class T>
T* named(T* w, const char* name) {
    // Returns its argument so a widget can be created, named and stored in one expression.
    w->setObjectName(name);
    return w;
}

QString qs(const std::string& s) {
    // Model texts pass through textToUtf8 before Qt sees them; bytes below goes the other way.
    return QString::fromStdString(textToUtf8(s));
}

// What the user typed as the code page bytes the model keeps.
std::string bytes(const QString& text) {
    const std::string utf8 = text.toStdString();
    // When utf8ToCp1252 gives no result, the UTF-8 bytes are returned unchanged.
    return utf8ToCp1252(utf8).value_or(utf8);
}

std::string languageText(const void* context, const char* key, const char* fallback) {
    // Label callback for form_; the constructor passes the Language as context, so the cast gets
    // back that same object.
    return static_cast<const Language*>(context)->text(key, fallback);
}

}  // namespace

TChangeDlg::TChangeDlg(model::t_version& calibration, const model::t_software& description,
                       const Language& language, QWidget* parent)
    : QDialog(parent),
      calibration_(calibration),
      sw_(description),
      lang_(language),
      form_(calibration, description, &languageText, &language) {
    setObjectName("TChangeDlg");
    setMinimumWidth(840);
    setWindowTitle(qs(lang_.text("tsj", "Adjust Calibration")));
    auto* layout = new QVBoxLayout(this);
    auto* search = named(new QLineEdit(this), "EAdjSearch");
    search->setPlaceholderText("Search parameter name or number");
    search->setClearButtonEnabled(true);
    // The search runs on every keystroke and changes only row visibility and the current tab,
    // never form_.
    connect(search, &QLineEdit::textChanged, this, [this](const QString& t) { applySearch(t); });
    layout->addWidget(search);
    tabs_ = named(new QTabWidget(this), "PCAdjust");
    tabs_->addTab(buildGeneral(), qs(lang_.text("gen", "General")));
    tabs_->addTab(buildFuelLimiting(), qs(lang_.text("fuellimiting", "Fuel Limiting")));
    tabs_->addTab(buildEmissions(), qs(lang_.text("emissions", "NOx Emission")));
    // Tabs are added in a fixed order (General 0, Fuel Limiting 1, NOx Emission 2, Split Fuel 3,
    // Wall Wetting 4); the setTabVisible calls below use these indices, and applySearch uses an
    // AdjustPage value as a tab index, so that enum must follow the same order.
    tabs_->addTab(buildEmptyPage("TSSplitFuel"), "Split Fuel");
    QWidget* wallWet = buildEmptyPage("TSWallWet");
    auto* table = named(new QComboBox(wallWet), "CBTable");
    table->addItem("Wall wetting");
    table->setCurrentIndex(0);
    tabs_->addTab(wallWet, "Wall Wetting");
    // The wall-wetting page and its table choice are built, but its tab stays hidden.
    tabs_->setTabVisible(tabs_->indexOf(wallWet), false);
    tabs_->setTabVisible(3, form_.splitFuelPageShown());
    tabs_->setTabVisible(1, form_.fuelLimitingPageShown());
    tabs_->setCurrentIndex(0);
    layout->addWidget(tabs_);

    layout->addWidget(new QLabel("Changes to be written:", this));
    pending_ = named(new QListWidget(this), "LBPendingChanges");
    pending_->setMaximumHeight(90);
    layout->addWidget(pending_);

    auto* buttons = new QHBoxLayout;
    undo_ = named(new QPushButton("Undo", this), "BUndo");
    redo_ = named(new QPushButton("Redo", this), "BRedo");
    undo_->setShortcut(QKeySequence::Undo);
    redo_->setShortcut(QKeySequence::Redo);
    // Undo and redo change only form_; refresh then repaints every widget from the restored state.
    connect(undo_, &QPushButton::clicked, this, [this] {
        form_.undo();
        refresh();
    });
    connect(redo_, &QPushButton::clicked, this, [this] {
        form_.redo();
        refresh();
    });
    auto* ok = named(new QPushButton(qs(lang_.text("aok", "OK")), this), "OKBtn");
    auto* applyBtn = named(new QPushButton(qs(lang_.text("app", "Apply")), this), "ApplyBtn");
    auto* cancel = named(new QPushButton(qs(lang_.text("can", "Cancel")), this), "CancelBtn");
    ok->setDefault(true);
    // writeBack runs before accept, so the calibration already holds the edits when the dialog
    // reports acceptance.
    connect(ok, &QPushButton::clicked, this, [this] {
        writeBack();
        accept();
    });
    connect(applyBtn, &QPushButton::clicked, this, [this] { apply(); });
    // Cancel never calls writeBack, so this dialog writes nothing of form_ into calibration_ on
    // that path.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QWidget* w : {static_cast<QWidget*>(undo_), static_cast<QWidget*>(redo_)})
        buttons->addWidget(w);
    buttons->addStretch();
    for (QWidget* w : {ok, applyBtn, cancel}) buttons->addWidget(w);
    layout->addLayout(buttons);
    // Fills every widget from form_'s starting state.
    refresh();
}

QLabel* TChangeDlg::caption(QWidget* parent, const char* name, const char* key,
                            const char* fallback) {
    return named(new QLabel(qs(lang_.text(key, fallback)), parent), name);
}

void TChangeDlg::addFieldRow(QGridLayout* grid, int row, QWidget* page, Field f, const char* label,
                             const char* labelKey, const char* labelDefault, const char* unitName) {
    // The edit's object name comes from the field's layout entry, the label and unit names from
    // the caller; rows_ keeps all three widgets so search and refresh show or hide the whole row.
    const FieldLayout& described = fieldLayout(f);
    QLabel* l = caption(page, label, labelKey, labelDefault);
    auto* edit = named(new QLineEdit(page), described.control);
    auto* unit = named(new QLabel(qs(form_.field(f).unit), page), unitName);
    l->setBuddy(edit);
    grid->addWidget(l, row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(unit, row, 2);
    edits_[f] = edit;
    rows_[f] = {l, edit, unit};
    connectEdit(edit, f);
}

void TChangeDlg::connectEdit(QLineEdit* edit, Field f) {
    connect(edit, &QLineEdit::textEdited, this,
            [this, f](const QString& t) { form_.typeText(f, t.toStdString()); });
    connect(edit, &QLineEdit::editingFinished, this, [this, f] {
        // Ignored while refresh runs; otherwise leave commits the field and refresh shows the text
        // form_ now holds.
        if (refreshing_) return;
        form_.leave(f);
        refresh();
    });
}

QWidget* TChangeDlg::buildGeneral() {
    auto* page = named(new QWidget, "TSGeneral");
    auto* grid = new QGridLayout(page);
    auto* identLabel = caption(page, "LAdjIdent", "aid", "Identification");
    ident_ = named(new QLineEdit(page), "EAdjIdent");
    identLabel->setBuddy(ident_);
    grid->addWidget(identLabel, 0, 0);
    // The identification has no unit, so its edit spans the edit and unit columns.
    grid->addWidget(ident_, 0, 1, 1, 2);
    connect(ident_, &QLineEdit::editingFinished, this, [this] {
        if (refreshing_) return;
        // Typed text is converted to the code page before it reaches form_.
        form_.setIdentification(bytes(ident_->text()));
        refresh();
    });
    addFieldRow(grid, 1, page, Field::SwitchOverTemp, "LAdjSOTemp", "ast", "Switch Over ECT",
                "LAdjSOTempUnit");
    addFieldRow(grid, 2, page, Field::SwitchOverRpm, "LAdjSORpm", "asr", "Switch Over RPM",
                "LAdjSORpmUnit");
    // The gain factor row is kept for the captions but never shown.
    for (auto [name, key, text] :
         {std::tuple{"LAdjGain", "aga", "Gain Factor"}, std::tuple{"LAdjGainUnit", "agu", "-"}})
        caption(page, name, key, text)->hide();
    addFieldRow(grid, 3, page, Field::DeadTime, "LAdjDTP", "adp", "Dead Time Correction",
                "LAdjDTPUnit");
    auto* gpiLabel = caption(page, "LAdjGPI", "gpi", "Gain Petrol Injector");
    gpi_ = named(new QLineEdit(page), "EAdjGPI");
    // Read-only: the value changes only through the slider below.
    gpi_->setReadOnly(true);
    gpiLabel->setBuddy(gpi_);
    grid->addWidget(gpiLabel, 4, 0);
    grid->addWidget(gpi_, 4, 1);
    grid->addWidget(caption(page, "LAdjGPIUnit", "mgs", "mg/ms"), 4, 2);
    auto* barRow = new QHBoxLayout;
    gpiBar_ = named(new QSlider(Qt::Horizontal, page), "TBGPI");
    gpiBar_->setRange(kGpiMin, kGpiMax);
    gpiBar_->setTickInterval(kGpiTickStep);
    gpiBar_->setTickPosition(QSlider::TicksBelow);
    gpiBar_->setAccessibleName("Gain Petrol Injector correction");
    gpiPercent_ = named(new QLineEdit(page), "EditGPIPerc");
    gpiPercent_->setReadOnly(true);
    gpiPercent_->setMaximumWidth(50);
    barRow->addWidget(gpiBar_, 1);
    barRow->addWidget(gpiPercent_);
    barRow->addWidget(new QLabel("%", page));
    grid->addLayout(barRow, 5, 1, 1, 2);
    connect(gpiBar_, &QSlider::valueChanged, this, [this](int v) {
        // refresh's setValue raises valueChanged too; the guard keeps that position from being fed
        // back into form_.
        if (refreshing_) return;
        form_.setGpiPosition(v);
        refresh();
    });
    addFieldRow(grid, 6, page, Field::SwitchOverTime, "LAdjSOSwitchtolpg", "switchtolpg",
                "Switch Over Time", "LAdjSOSwitchtolpgUnit");
    addFieldRow(grid, 7, page, Field::EmptyTankPressure, "LAdjResVidePressure", "emptytankpressure",
                "Empty Tank Pressure", "LAdjResVidePressureUnit");
    // Row 8 takes the spare height, keeping the rows at the top of the page.
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TChangeDlg::buildFuelLimiting() {
    auto* page = named(new QWidget, "TSFuelLimiting");
    auto* grid = new QGridLayout(page);
    grid->addWidget(caption(page, "LAdjFuelLimitingEnable", "fuellimiting", "Fuel Limiting"), 0, 0);
    fuelOn_ = named(new QRadioButton(qs(lang_.text("on", "On")), page), "RBFuelLimitingOn");
    fuelOff_ = named(new QRadioButton(qs(lang_.text("off", "Off")), page), "RBFuelLimitingOff");
    auto* radios = new QHBoxLayout;
    radios->addWidget(fuelOn_);
    radios->addWidget(fuelOff_);
    radios->addStretch();
    grid->addLayout(radios, 0, 1, 1, 2);
    // clicked is not raised by refresh's setChecked, so these handlers need no refreshing_ check.
    connect(fuelOn_, &QRadioButton::clicked, this, [this] {
        form_.setFuelLimiting(true);
        refresh();
    });
    connect(fuelOff_, &QRadioButton::clicked, this, [this] {
        form_.setFuelLimiting(false);
        refresh();
    });
    addFieldRow(grid, 1, page, Field::MaxLoad, "LAdjFuelLimitingMaxLoad", "maxload", "Maximum load",
                "LAdjFuelLimitingMaxLoadUnit");
    addFieldRow(grid, 2, page, Field::MaxEnrichment, "LAdjFuelLimitingMaxEnrichment",
                "maxenrichment", "Maximum Enrichment", "LAdjFuelLimitingMaxEnrichmentUnit");
    addFieldRow(grid, 3, page, Field::MaxReduction, "LAdjFuelLimitingMaxReduction", "maxreduction",
                "Maximum Reduction", "LAdjFuelLimitingMaxReductionUnit");
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TChangeDlg::buildEmissions() {
    auto* page = named(new QWidget, "TSEmissions");
    auto* grid = new QGridLayout(page);
    grid->addWidget(caption(page, "LANOxCorr", "noxcorrection", "NOx Correction"), 0, 0);
    noxOn_ = named(new QRadioButton(qs(lang_.text("on", "On")), page), "RBNOxOn");
    noxOff_ = named(new QRadioButton(qs(lang_.text("off", "Off")), page), "RBNOxOff");
    auto* radios = new QHBoxLayout;
    radios->addWidget(noxOn_);
    radios->addWidget(noxOff_);
    radios->addStretch();
    grid->addLayout(radios, 0, 1, 1, 2);
    connect(noxOn_, &QRadioButton::clicked, this, [this] {
        form_.setNox(true);
        refresh();
    });
    connect(noxOff_, &QRadioButton::clicked, this, [this] {
        form_.setNox(false);
        refresh();
    });
    addFieldRow(grid, 1, page, Field::NoxApplication, "LANoInj", "noxapplication",
                "Application NOx", "LANoInjUnit");
    addFieldRow(grid, 2, page, Field::NoxDelay, "LANoDelay", "noxdelay", "Application Delay",
                "LANoDelayUnit");
    addFieldRow(grid, 3, page, Field::NoxResetLevel, "LADetRstLvl", "noxreset",
                "Detection Reset Level", "LADetRstLvlUnit");
    addFieldRow(grid, 4, page, Field::NoxFilter, "LADetFltrCoeff", "noxfilter",
                "Detection Filter Coefficient", "LADetFltrCoeffUnit");
    noxGrid_ = named(new QTableWidget(2, kNoxColumns, page), "SGNOx");
    noxGrid_->horizontalHeader()->hide();
    noxGrid_->verticalHeader()->hide();
    for (int c = 0; c < kNoxColumns; ++c) noxGrid_->setColumnWidth(c, kGridColumnWidth);
    noxGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    noxGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * noxGrid_->frameWidth();
    // The size fits the columns and two rows plus the frame on both sides, so with scroll bars off
    // every cell shows; with 8 columns and a 1-pixel frame the width is 8 × 54 + 2 = 434.
    noxGrid_->setFixedSize(kNoxColumns * kGridColumnWidth + frame,
                           2 * noxGrid_->rowHeight(0) + frame);
    auto* mapLabels = new QVBoxLayout;
    mapLabels->addWidget(caption(page, "LAMap", "noxmap", "Manifold Pressure"));
    mapLabels->addWidget(caption(page, "LAAdj", "noxadjust", "NOx Adjust"));
    auto* unitLabels = new QVBoxLayout;
    unitLabels->addWidget(caption(page, "LAMapUnit", "noxmapunit", "mbar"));
    unitLabels->addWidget(caption(page, "LAAdjUnit", "noxfadjustunit", "%"));
    auto* gridRow = new QHBoxLayout;
    gridRow->addLayout(mapLabels);
    gridRow->addWidget(noxGrid_);
    gridRow->addSpacing(6);
    gridRow->addLayout(unitLabels);
    grid->addLayout(gridRow, 5, 0, 1, 3);
    connect(noxGrid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (refreshing_) return;
        // refresh replaces every item with setItem, which raises cellChanged, hence the guard; a
        // user edit passes the cell's text to form_ as UTF-8.
        form_.setNoxCell(row, column, noxGrid_->item(row, column)->text().toStdString());
        refresh();
    });
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TChangeDlg::buildEmptyPage(const char* name) {
    auto* page = named(new QWidget, name);
    new QVBoxLayout(page);
    return page;
}

void TChangeDlg::refresh() {
    // Set before any widget changes so every guarded handler ignores the signals below; cleared
    // only at the end.
    refreshing_ = true;
    const AdjustmentState& s = form_.state();
    ident_->setText(qs(s.identification));
    for (auto& [f, edit] : edits_) {
        const FieldState& st = form_.field(f);
        edit->setText(qs(st.text));
        // Each row follows its field's own visibility, which also brings back rows a search had
        // hidden.
        for (QWidget* w : rows_[f]) w->setVisible(st.visible);
        bool enabled = st.enabled;
        const AdjustPage page = fieldLayout(f).page;
        // Fuel-limiting and emission fields are disabled as a group when form_ turns their page's
        // edits off, whatever the field's own flag.
        if (page == AdjustPage::FuelLimiting) enabled = enabled && form_.fuelLimitingEditsEnabled();
        if (page == AdjustPage::Emissions) enabled = enabled && form_.noxEditsEnabled();
        edit->setEnabled(enabled);
    }
    gpi_->setEnabled(form_.gpiPresent());
    gpiBar_->setEnabled(form_.gpiPresent());
    gpiBar_->setValue(s.gpiPosition);
    gpi_->setText(qs(form_.gpiText()));
    gpiPercent_->setText(qs(form_.gpiPercentText()));
    fuelOn_->setChecked(s.fuelLimitingOn);
    fuelOff_->setChecked(!s.fuelLimitingOn);
    fuelOn_->setEnabled(form_.fuelLimitingRadiosEnabled());
    fuelOff_->setEnabled(form_.fuelLimitingRadiosEnabled());
    noxOn_->setChecked(s.noxOn);
    noxOff_->setChecked(!s.noxOn);
    noxOn_->setEnabled(form_.noxRadiosEnabled());
    noxOff_->setEnabled(form_.noxRadiosEnabled());
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < kNoxColumns; ++c)
            noxGrid_->setItem(r, c, new QTableWidgetItem(qs(s.nox[r][c])));
    noxGrid_->setEnabled(form_.noxEditsEnabled());
    pending_->clear();
    // The list is rebuilt by comparing form_ with calibration_ as it stands, so it shows only what
    // has not been written back.
    for (const std::string& line : summarizeDifference(form_.pendingChanges(calibration_)))
        pending_->addItem(qs(line));
    undo_->setEnabled(form_.canUndo());
    redo_->setEnabled(form_.canRedo());
    refreshing_ = false;
}

void TChangeDlg::applySearch(const QString& text) {
    const auto shown = form_.matchingFields(text.toStdString());
    for (auto& [f, widgets] : rows_) {
        // A row shows only when it matches and its field is visible, so a search never reveals a
        // row form_ hides.
        const bool match = std::find(shown.begin(), shown.end(), f) != shown.end();
        for (QWidget* w : widgets) w->setVisible(match && form_.field(f).visible);
    }
    // An empty search, or one without matches, leaves the current tab as it is.
    if (text.isEmpty() || shown.empty()) return;
    // Bring the page of the first match forward.
    const AdjustPage page = fieldLayout(shown.front()).page;
    tabs_->setCurrentIndex(static_cast<int>(page));
}

void TChangeDlg::writeBack() {
    form_.writeBack(calibration_);
}

int TChangeDlg::apply() {
    writeBack();
    // Without an upload callback the result is -1, which counts as failure; any non-zero result is
    // reported with its code when dialogs_ is set.
    const int result = upload_ ? upload_(calibration_, sw_) : -1;
    if (result != 0 && dialogs_)
        dialogs_->error(lang_.message(Msg::UploadError) + " (" + std::to_string(result) + ")");
    // Repainted after the upload attempt so the pending list is compared with the calibration just
    // written.
    refresh();
    return result;
}

}  // namespace cs::calibration::ui
