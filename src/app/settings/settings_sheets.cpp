// The controls of the two settings sheets, built in code and named as the rest of the program
// and the tests know them. Captions are placeholders until the language is applied.
#include "app/settings/settings_sheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/radio_group.h"

namespace cs::app::settings {

namespace {

// Setting the object name and handing back the same pointer lets a control be made, named and
// placed in one expression; these names are how findChild finds the controls later.
template <class T>
T* named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// The caption starts as the label's own object name.
QLabel* label(QWidget* parent, const char* name) {
    return named(new QLabel(name, parent), name);
}

// Column 0 holds the label, column 1 the field and column 2 an optional extra such as a unit list;
// the buddy lets the label's shortcut move focus to the field.
void addRow(QGridLayout* grid, int row, QLabel* l, QWidget* field, QWidget* extra = nullptr) {
    l->setBuddy(field);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1);
    if (extra) grid->addWidget(extra, row, 2);
}

QWidget* identificationGroup(QWidget* page) {
    auto* ident = named(new QGroupBox("Identification", page), "GBIdentification");
    auto* grid = new QGridLayout(ident);
    addRow(grid, 0, label(ident, "LSoftwareId"), named(new QLineEdit(ident), "ESoftwareId"));
    addRow(grid, 1, label(ident, "LECUId"), named(new QLineEdit(ident), "EECUId"));
    addRow(grid, 2, label(ident, "LCalibId"), named(new QLineEdit(ident), "ECalibId"));
    // The names here must match those given just above, since the edits are found again by name;
    // the user can only type into the calibration id.
    for (const char* shownOnly : {"ESoftwareId", "EECUId"})
        ident->findChild<QLineEdit*>(shownOnly)->setReadOnly(true);
    // Only the field column stretches, so labels keep their width as the group widens.
    grid->setColumnStretch(1, 1);
    return ident;
}

QWidget* generalGroup(QWidget* parent) {
    auto* general = named(new QGroupBox("General", parent), "GBGeneral");
    auto* grid = new QGridLayout(general);
    // Rows 0 to 2 are label and field pairs, row 3 the fuel choice, row 4 the composition box, and
    // the stretch on row 5 keeps them at the top.
    addRow(grid, 0, label(general, "LDisplacement"), named(new QLineEdit(general), "EDisplacement"),
           named(new QComboBox(general), "CBDisplacementUnit"));
    addRow(grid, 1, label(general, "LEnginePower"), named(new QLineEdit(general), "EEnginePower"),
           named(new QComboBox(general), "CBEnginePowerUnit"));
    addRow(grid, 2, label(general, "LNrOfCyls"), named(new QComboBox(general), "CBNrOfCyls"));
    for (const char* number : {"EDisplacement", "EEnginePower"})
        general->findChild<QLineEdit*>(number)->setMinimumWidth(72);
    // The fuel choice spans all three columns of row 4's grid line, as the composition box below
    // does.
    grid->addWidget(new RadioGroup("RGFuel", {"LPG", "CNG"}, general), 3, 0, 1, 3);
    auto* composition = named(new QGroupBox("Gas Composition", general), "RGCNGComposition");
    auto* row = new QHBoxLayout(composition);
    row->addWidget(named(new QComboBox(composition), "CBCNGComposition"), 1);
    row->addWidget(named(new QPushButton("BEdit", composition), "BEdit"));
    grid->addWidget(composition, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    return general;
}

// The vehicle half: engine, fuel, the petrol system's questions and the gain estimate.
QWidget* petrolPanel(QWidget* parent) {
    auto* petrol = named(new QFrame(parent), "PanelPetrol");
    petrol->setFrameShape(QFrame::NoFrame);
    auto* columns = new QHBoxLayout(petrol);
    columns->setContentsMargins(0, 0, 0, 0);
    // The stretch factors give the general group three parts of the width and each question column
    // two.
    columns->addWidget(generalGroup(petrol), 3);
    // Two columns of questions, so that the page fits the window's height without squeezing
    // the radio buttons together.
    auto column = [petrol, columns](std::initializer_list<RadioGroup*> groups) {
        auto* choices = new QVBoxLayout;
        for (RadioGroup* g : groups) choices->addWidget(g);
        choices->addStretch();
        columns->addLayout(choices, 2);
    };
    column({new RadioGroup("RGPpc", {"Yes", "No"}, petrol),
            new RadioGroup("RGEgr", {"Yes", "No"}, petrol),
            new RadioGroup("RGSeq", {"Sequential", "Semi Sequential"}, petrol),
            new RadioGroup("RGMAFUsed", {"Yes", "No"}, petrol)});
    column({new RadioGroup("RGPetrolGainAdjust", {"-50%", "-25%", "0%", "25%", "50%"}, petrol),
            new RadioGroup("RGSplitFuel", {"Yes", "No"}, petrol)});
    return petrol;
}

// The kit half. Its height follows the lists shown: the regulator and the intake-air sensor
// come last and only for CNG.
QWidget* kitPanel(QWidget* parent) {
    auto* kit = named(new QWidget(parent), "PanelKit");
    // A Maximum vertical policy keeps the kit half no taller than its size hint, so it shrinks
    // when the last lists are hidden.
    kit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* grid = new QGridLayout(kit);
    grid->setContentsMargins(0, 0, 0, 0);
    // Label and combo names in row order; the row counter numbers the grid rows as they are added.
    const std::pair<const char*, const char*> rows[] = {
        {"LInjectors", "CBInjectors"}, {"LMapsensor", "CBMapsensor"},
        {"LGassensor", "CBGassensor"}, {"LEctsensor", "CBEctsensor"},
        {"L02sensor", "CB02sensor"},   {"LSwitch", "CBSwitch"},
        {"LRegulator", "CBRegulator"}, {"LAirTempsensor", "CBAirTempsensor"}};
    int row = 0;
    for (auto [l, cb] : rows) {
        auto* combo = named(new QComboBox(kit), cb);
        // A least contents length of 14 characters keeps every list equally wide even while it is
        // empty.
        combo->setMinimumContentsLength(14);
        addRow(grid, row++, label(kit, l), combo);
    }
    // Only CB02sensor gets fixed entries here.
    kit->findChild<QComboBox*>("CB02sensor")->addItems({"None", "Narrow band", "Wide band"});
    // After the loop row is 8, so the check box sits below the last list and spans both columns.
    grid->addWidget(named(new QCheckBox("Skip GPI detect", kit), "CBSkipGPIDetect"), row, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return kit;
}

QHBoxLayout* pageButtons(QWidget* page) {
    // The layout has no parent; the caller adds it to the page's layout.
    auto* row = new QHBoxLayout;
    auto button = [page](const char* name) { return named(new QPushButton(name, page), name); };
    row->addWidget(button("BReturn1"));
    row->addStretch();
    for (const char* name : {"BPrevious", "BNext", "BContinue"}) row->addWidget(button(name));
    return row;
}

}  // namespace

QWidget* buildSettingsSheet() {
    // The page is made without a parent, so whoever calls this takes ownership of it.
    auto* page = named(new QWidget, "TSSettings");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(identificationGroup(page));
    auto* settings = named(new QGroupBox("Settings", page), "GBSettings");
    auto* halves = new QHBoxLayout(settings);
    // The two halves share the width five to three.
    halves->addWidget(petrolPanel(settings), 5);
    // Top alignment keeps the kit half at the top instead of stretching it to the petrol half's
    // height.
    halves->addWidget(kitPanel(settings), 3, Qt::AlignTop);
    layout->addWidget(settings, 1);
    layout->addLayout(pageButtons(page));
    return page;
}

QWidget* buildSettings2Sheet() {
    auto* page = named(new QWidget, "TSSettings2");
    auto* layout = new QVBoxLayout(page);
    // With both headers hidden, row 0 carries the captions as ordinary items, leaving rows 1 to 7
    // for components.
    auto* grid = named(new QTableWidget(8, 2, page), "SGGasComposition");
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->setItem(0, 0, new QTableWidgetItem("Component"));
    grid->setItem(0, 1, new QTableWidgetItem("%"));
    // The component column takes all spare width; the percent column keeps its default width.
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(grid);
    return page;
}

}  // namespace cs::app::settings
