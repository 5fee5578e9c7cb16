/*
 * Builds the static-adjustment sheet and links it to a StaticMode controller. attach() creates the
 * mode with this page as its display and installs it. Before that, every entry point does nothing,
 * except that fillInputs still passes the MAP scale. press() hands the controller's answer to
 * apply(), which changes only the controls whose optional fields are set. scale_ keeps the current
 * MAP meter scale for the display ticker.
 */
#include "app/pages/static_page.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/display_ticker.h"
#include "app/pages/page_parts.h"
#include "comm/com_thread.h"
#include "comm/static_mode.h"
#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"
#include "widgets/scope_trace.h"

namespace cs::app {

namespace {

// The two edits the procedure fills: the MAP to hold and the petrol time it measured there.
QGridLayout* targetEdits(QWidget* parent) {
    // rows and captions are paired by position; the row counter picks the caption.
    auto* grid = new QGridLayout;
    const std::pair<const char*, const char*> rows[] = {{"LTargetMap", "EditTargetMap"},
                                                        {"LTibOnPetrol", "EditTibOnPetrol"}};
    const char* captions[] = {"Target MAP:", "Ti on petrol:"};
    int row = 0;
    for (auto [l, e] : rows) {
        auto* edit = pageparts::named(new QLineEdit(parent), e);
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        auto* caption = pageparts::named(new QLabel(captions[row], parent), l);
        pageparts::addRow(grid, row++, caption, edit);
    }
    grid->setColumnStretch(1, 1);
    return grid;
}

}  // namespace

// PanelStatical gets only an empty, marginless layout here. Ranges: the MAP line meter -25 to 10
// %, the correction needle -10 to 10, the scope ±5 % with marks at +5, 0 and -5.
QWidget* buildStaticSheet() {
    using namespace pageparts;
    auto* page = named(new QWidget, "TSStatical");
    auto* layout = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;
    auto* target = named(new QGroupBox("Target", page), "GBTarget");
    auto* targetLayout = new QVBoxLayout(target);
    targetLayout->addLayout(targetEdits(target));
    auto* gauges = named(new QWidget(target), "PanelStatical");
    new QHBoxLayout(gauges);
    gauges->layout()->setContentsMargins(0, 0, 0, 0);
    targetLayout->addWidget(gauges, 1);
    targetLayout->addWidget(instrument<widgets::LineMeter>(target, "vrLineMeterMap", -25, 10, "%"));
    top->addWidget(target, 1);
    auto* correction = named(new QGroupBox("Correction", page), "GBCor");
    auto* corLayout = new QVBoxLayout(correction);
    auto* meter = instrument<widgets::NeedleMeter>(correction, "VrMeterCorrection", -10, 10);
    meter->setCaption("LPG Gain [%]");
    corLayout->addWidget(meter);
    top->addWidget(correction, 1);
    layout->addLayout(top, 1);
    auto* actual = named(new QGroupBox(page), "GBActual");
    auto* actualGrid = new QGridLayout(actual);
    auto* scope = instrument<widgets::ScopeTrace>(actual, "VrScopeDebit", -5, 5, "%");
    scope->setLevels({{5, "+5%"}, {0, "0%"}, {-5, "-5%"}});
    actualGrid->addWidget(scope, 0, 0, 1, 2);
    auto* tiPetrol = named(new QLineEdit("-.-- ms", actual), "EditTPetrol");
    tiPetrol->setReadOnly(true);
    addRow(actualGrid, 1, label(actual, "LBTiPetrol"), tiPetrol);
    layout->addWidget(actual);
    auto* fuel = fuelButton(page, "BBFuel2");
    layout->addLayout(buttonRow({fuel}, {button(page, "BValStat"), button(page, "BStatCon")}));
    layout->addWidget(buildLinkHealthLabel(page));
    return page;
}

// The default scale is applied at once, so the MAP meter has a range and bands before any update.
StaticPage::StaticPage(QWidget* sheet, QWidget* window)
    : sheet_(sheet), window_(window), linkHealth_(sheet->findChild<QLabel*>("LLinkHealth")) {
    applyMapMeter(scale_);
    QObject::connect(find<QPushButton>("BValStat"), &QPushButton::clicked, sheet_,
                     [this] { press(); });
}

StaticPage::~StaticPage() = default;

void StaticPage::attach(comm::TComThread& thread, const correction::StaticSettings& settings,
                        const Language& language, const comm::StaticModeOptions& options) {
    // The caller's options are copied so the page can name itself as the display. A second attach
    // replaces and destroys the previous mode. The texts are set before install.
    comm::StaticModeOptions withPage = options;
    withPage.display = this;
    mode_ = std::make_unique<comm::StaticMode>(thread, settings, withPage);
    mode_->controller().setTexts(comm::staticTexts(language));
    mode_->install();
}

void StaticPage::enter(bool strictMode) {
    if (mode_) mode_->enterPage(strictMode);
}

void StaticPage::leave(bool looseMode) {
    if (mode_) mode_->leavePage(looseMode);
}

void StaticPage::press() {
    if (mode_) apply(mode_->controller().press());
}

void StaticPage::setExtraMode(bool on) {
    if (mode_) mode_->controller().setExtraMode(on);
}

void StaticPage::setCng(bool on) {
    if (mode_) mode_->controller().setCng(on);
}

void StaticPage::fillInputs(DisplayInputs& in) const {
    // The correction state comes only with a mode; the MAP scale is always passed.
    if (mode_) in.correction = mode_->controller().displayState();
    in.mapScale = scale_;
}

void StaticPage::showReadyIfRequested(Dialogs& dialogs) {
    if (mode_) mode_->controller().showReadyIfRequested(dialogs);
}

void StaticPage::apply(const correction::StaticDisplayUpdate& u) {
    using widgets::kBandGreen, widgets::kBandRed;
    // The MAP gauge gets red, green, red over its whole range. Example: gauge 100 to 1000 with
    // green 400 to 850 gives red 100 to 400, green 400 to 850, red 850 to 1000.
    if (u.mapGauge) {
        auto* g = find<widgets::DialGauge>("GMap");
        g->setBands({{g->minimum(), u.mapGauge->greenFrom, kBandRed},
                     {u.mapGauge->greenFrom, u.mapGauge->greenTo, kBandGreen},
                     {u.mapGauge->greenTo, g->maximum(), kBandRed}});
    }
    if (u.mapMeter) applyMapMeter(*u.mapMeter);
    // The rpm gauge gets a single green band and no red.
    if (u.rpmBand)
        find<widgets::DialGauge>("GRpm")->setBands({{u.rpmBand->low, u.rpmBand->high, kBandGreen}});
    if (u.correctionMeter) applyCorrectionMeter(*u.correctionMeter);
    if (u.targetMap)
        find<QLineEdit>("EditTargetMap")->setText(QString::fromStdString(*u.targetMap));
    if (u.petrolReference)
        find<QLineEdit>("EditTibOnPetrol")->setText(QString::fromStdString(*u.petrolReference));
    if (u.buttonCaption)
        find<QPushButton>("BValStat")->setText(QString::fromStdString(*u.buttonCaption));
}

void StaticPage::applyCorrectionMeter(const correction::CorrectionMeterSetup& setup) {
    auto* meter = find<widgets::NeedleMeter>("VrMeterCorrection");
    // With a ticker, the range last used for this kind comes back; without one the meter keeps its
    // current range. The value and caption are set either way.
    if (ticker_) {
        // The range the kind used last time comes back; the ticker widens it from here on.
        auto& range = ticker_->correctionRange();
        range.use(setup.kind);
        meter->setRange(range.min(), range.max());
    }
    meter->setValue(setup.position);
    meter->setCaption(QString::fromStdString(setup.caption));
}

void StaticPage::applyMapMeter(const correction::MapMeterScale& scale) {
    // Stored first so fillInputs reports the scale now shown.
    scale_ = scale;
    auto* meter = find<widgets::LineMeter>("vrLineMeterMap");
    meter->setRange(scale.scaleMin(), scale.scaleMax());
    // Too little pressure drop on gas, the window the stage wants, too much.
    meter->setBands({{scale.scaleMin(), scale.lower, widgets::kBandYellow},
                     {scale.lower, scale.upper, widgets::kBandGreen},
                     {scale.upper, scale.scaleMax(), widgets::kBandRed}});
}

}  // namespace cs::app
