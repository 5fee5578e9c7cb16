/*
 * Builds the datalog sheet and connects its buttons. The page keeps no measurement of its own:
 * load and save work on the communication thread's measurement through the file dialogs from the
 * environment, and each action returns without doing anything when the thread or the dialogs are
 * missing. A right-click action on BLoadData passes a chosen file to the viewer callback instead
 * of loading it.
 */
#include "app/pages/datalog_page.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/page_parts.h"
#include "comm/com_thread.h"
#include "comm/fuel_switch.h"
#include "common/dialogs.h"
#include "common/paths.h"
#include "measurement/datalog_file.h"
#include "measurement/datalog_name.h"
#include "widgets/dial_gauge.h"

namespace cs::app {

namespace {

// The load dialog offers the program's recorded datalogs.
constexpr const char* kDatalogFilter = "Kalo ZIZ Datafiles (*.dat *.DAT)";
// Folder under the program folder where the load dialog and the viewer's dialog start.
constexpr const char* kDatalogFolder = "data";

}  // namespace

// Gauge ranges: MAP 100 to 1000 mbar, engine speed 0 to 7000 1/min, coolant 40 to 120 °C.
// EditTPetrol2 is read-only and shows a placeholder until data arrive.
QWidget* buildDatalogSheet() {
    using namespace pageparts;
    auto* page = named(new QWidget, "TSDatalog");
    auto* layout = new QVBoxLayout(page);
    auto* panel = named(new QWidget(page), "PanelLog");
    auto* gauges = new QHBoxLayout(panel);
    gauges->addWidget(instrument<widgets::DialGauge>(panel, "GMap", 100, 1000, "mbar"));
    gauges->addWidget(instrument<widgets::DialGauge>(panel, "GRpm", 0, 7000, "1/min"));
    gauges->addWidget(instrument<widgets::DialGauge>(panel, "GEct", 40, 120, "\u00b0C"));
    layout->addWidget(panel, 1);
    auto* fuel = fuelButton(page, "BBFuel");
    auto* tiPetrol = named(new QLineEdit("-.-- ms", page), "EditTPetrol2");
    tiPetrol->setReadOnly(true);
    tiPetrol->setMaximumWidth(120);
    layout->addLayout(buttonRow(
        {fuel, tiPetrol, button(page, "BInstruction")},
        {button(page, "BLoadData"), button(page, "BSaveData"), button(page, "BDataCon")}));
    layout->addWidget(buildLinkHealthLabel(page));
    return page;
}

// The software description is only checked for presence and is not read. The direction comes from
// the display's onGas flag: on gas it asks for petrol, otherwise for gas.
int switchToOtherFuel(comm::TComThread* thread, const model::t_software* software) {
    if (!thread || !software) return -1;
    const bool onGas = thread->display.read().onGas;
    return comm::switchFuel(*thread, onGas ? comm::kSwitchToPetrol : comm::kSwitchToGas);
}

// The fuel button's result from switchToOtherFuel is dropped.
DatalogPage::DatalogPage(QWidget* sheet, DatalogPageEnvironment env)
    : sheet_(sheet), env_(std::move(env)), linkHealth_(sheet->findChild<QLabel*>("LLinkHealth")) {
    auto* load = sheet_->findChild<QPushButton*>("BLoadData");
    QObject::connect(load, &QPushButton::clicked, sheet_, [this] { loadData(); });
    QObject::connect(sheet_->findChild<QPushButton*>("BSaveData"), &QPushButton::clicked, sheet_,
                     [this] { saveData(); });
    QObject::connect(sheet_->findChild<QPushButton*>("BBFuel"), &QPushButton::clicked, sheet_,
                     [this] { switchToOtherFuel(env_.thread(), env_.software()); });
    // A right click on the load button opens a datalog for a look instead of loading it.
    load->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* view = pageparts::named(new QAction("Open in datalog viewer...", load), "MIViewDatalog");
    load->addAction(view);
    QObject::connect(view, &QAction::triggered, sheet_, [this] { openViewerOnChosenFile(); });
}

void DatalogPage::loadData() {
    comm::TComThread* thread = env_.thread();
    if (!thread || !env_.dialogs) return;
    FileDialogRequest request;
    request.folder = resolveNoCase(env_.programDir, kDatalogFolder);
    request.filter = kDatalogFilter;
    if (auto path = env_.dialogs->openFile(request)) {
        // The result is not reported: records read before a bad one stay loaded.
        (void)thread->measurement.load(*path);
    }
}

// The save dialog gets a default request, with no start folder or filter set.
void DatalogPage::saveData() {
    comm::TComThread* thread = env_.thread();
    if (!thread || !env_.dialogs) return;
    if (auto path = env_.dialogs->saveFile({})) (void)thread->measurement.save(*path);
}

void DatalogPage::openViewerOnChosenFile() {
    if (!env_.dialogs || !env_.openViewer) return;
    FileDialogRequest request;
    request.folder = resolveNoCase(env_.programDir, kDatalogFolder);
    // Unlike loading, the viewer also accepts .txt files.
    request.filter = "Datalogs (*.dat *.DAT *.txt *.TXT)";
    if (auto path = env_.dialogs->openFile(request)) env_.openViewer(*path);
}

}  // namespace cs::app
