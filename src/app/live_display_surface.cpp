/*
 * Writes the display ticker's values to the main window's widgets. Each widget is found by object
 * name under the window at the moment of the call, and a write whose widget is not found is
 * skipped.
 */
#include "app/live_display_surface.h"

#include <QLineEdit>
#include <QPushButton>

#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"
#include "widgets/scope_trace.h"

namespace cs::app {

void LiveDisplaySurface::setGauge(LiveGauge gauge, float value) {
    // The names are indexed by the LiveGauge value, so their order must follow the enum's order.
    static const char* const names[] = {"GMap", "GEct", "GRpm"};
    if (auto* g = find<widgets::DialGauge>(names[static_cast<int>(gauge)])) g->setValue(value);
}

void LiveDisplaySurface::setPetrolTime(DisplayPage page, const std::string& text) {
    const char* name = page == DisplayPage::Datalog ? "EditTPetrol2" : "EditTPetrol";
    if (auto* e = find<QLineEdit>(name)) e->setText(QString::fromStdString(text));
}

void LiveDisplaySurface::showFuel(DisplayPage page, bool onGas) {
    const char* name = page == DisplayPage::Datalog ? "BBFuel" : "BBFuel2";
    if (auto* b = find<QPushButton>(name)) b->setText(onGas ? "LPG" : "Petrol");
}

void LiveDisplaySurface::setMapMarker(const correction::MapMarker& marker) {
    auto* meter = find<widgets::LineMeter>("vrLineMeterMap");
    if (!meter) return;
    meter->setValue(marker.value);
    const auto& bands = meter->bands();
    // Regions are numbered from 1. Region 0 wraps to the largest size_t and falls out of range.
    // For example, region 2 takes bands[1]'s colour, while region 0, or a region above the band
    // count, gives white.
    const auto region = static_cast<std::size_t>(marker.region - 1);
    meter->setMarkerColour(region < bands.size() ? widgets::toQColor(bands[region].colour)
                                                 : QColor(Qt::white));
}

void LiveDisplaySurface::setCorrectionMeter(int min, int max, int position) {
    if (auto* m = find<widgets::NeedleMeter>("VrMeterCorrection")) {
        m->setRange(min, max);
        m->setValue(position);
    }
}

void LiveDisplaySurface::setTraceRunning(bool running) {
    if (auto* s = find<widgets::ScopeTrace>("VrScopeDebit")) s->setRunning(running);
}

}  // namespace cs::app
