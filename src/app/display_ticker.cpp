/*
 * Runs one display timer step. DisplayTicker compares each value with the one it last wrote and
 * calls DisplaySurface only on a change, and it posts fuel switches and the record count to the
 * status sink. tick picks the instruments by page; the datalog and static pages keep their own
 * petrol text and fuel-button state in slots 0 and 1. The record counter advances on every page,
 * and a fuel switch resets it.
 */
#include "app/display_ticker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cs::app {

namespace {

// Other shares slot 1 with Static, but tick writes no page instrument on Other.
int pageSlot(DisplayPage page) {
    return page == DisplayPage::Datalog ? 0 : 1;
}

}  // namespace

// A non-finite time prints as "0.00 ms"; 9.836 prints as "9.84 ms".
std::string petrolTimeText(float ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f ms", std::isfinite(ms) ? static_cast<double>(ms) : 0.0);
    return buf;
}

// ticksPerCount_ is the number of ticks in a second: at 100 ms it is 1000 / 100 = 10. An interval
// of 0 or less counts as 1 ms, giving 1000, so the division never divides by zero.
DisplayTicker::DisplayTicker(DisplaySurface& surface, comm::StatusSink& status, int intervalMs)
    : surface_(surface), status_(status), ticksPerCount_(1000 / std::max(1, intervalMs)) {}

void DisplayTicker::tick(const DisplayInputs& in) {
    const measurement::LiveDisplayValues& v = in.live;
    if (in.page == DisplayPage::Datalog) {
        writeGauge(LiveGauge::Map, v.map, map_);
        writeGauge(LiveGauge::Coolant, v.coolant, coolant_);
        writeGauge(LiveGauge::EngineSpeed, v.engineSpeed, engineSpeed_);
        // The datalog page shows the petrol time only once a sample exists; the static page writes
        // it on every tick.
        if (in.recordCount > 0) writePetrolTime(DisplayPage::Datalog, v.petrolFiltered);
        followFuel(DisplayPage::Datalog, v.onGas);
    } else if (in.page == DisplayPage::Static) {
        writeGauge(LiveGauge::Map, v.map, map_);
        writeGauge(LiveGauge::EngineSpeed, v.engineSpeed, engineSpeed_);
        writePetrolTime(DisplayPage::Static, v.petrolFiltered);
        followFuel(DisplayPage::Static, v.onGas);
        staticMeters(in);
    }
    countRecords(in);
    // traceRunning_ starts empty, so the first static tick always writes the trace state.
    if (in.page == DisplayPage::Static) {
        const bool run = in.connected && in.traceVisible;
        if (traceRunning_ != run) surface_.setTraceRunning(run);
        traceRunning_ = run;
    }
}

// last starts at 0, so a gauge whose first value is 0 is not written.
void DisplayTicker::writeGauge(LiveGauge gauge, float value, float& last) {
    if (value == last) return;
    surface_.setGauge(gauge, value);
    last = value;
}

void DisplayTicker::writePetrolTime(DisplayPage page, float ms) {
    std::string text = petrolTimeText(ms);
    std::string& shown = petrolText_[pageSlot(page)];
    if (text == shown) return;
    surface_.setPetrolTime(page, text);
    shown = std::move(text);
}

void DisplayTicker::followFuel(DisplayPage page, bool onGas) {
    // Each page's button follows on its own: a fuel change seen on one page must not leave the
    // other page's button showing the old fuel.
    bool& button = buttonOnGas_[pageSlot(page)];
    if (button != onGas) surface_.showFuel(page, onGas);
    button = onGas;
    // The message follows the single onGas_, so a switch is announced once even though both pages'
    // buttons track it.
    if (onGas == onGas_) return;
    status_.showStatusMessage(onGas ? Msg::SwitchedToGas : Msg::SwitchedToPetrol, "", "");
    onGas_ = onGas;
    // The fuel message stays up for a full round (this tick the first of it) before the record
    // count replaces it.
    tickCounter_ = 0;
}

void DisplayTicker::staticMeters(const DisplayInputs& in) {
    const correction::MapMarker marker =
        correction::mapMeterMarker(in.correction, in.live.map, in.mapScale);
    // The marker is written on the first static tick, while marker_ is empty, and after that
    // whenever its value or region changes.
    if (!marker_ || marker_->value != marker.value || marker_->region != marker.region)
        surface_.setMapMarker(marker);
    marker_ = marker;
    // With the correction stopped, the meter keeps its last range and position.
    if (!in.correction.running) return;
    const float gain = in.newStyleFactor ? in.live.injectorGain : in.live.gainFactor;
    const float value =
        correction::correctionMeterValue(in.correction, gain, in.live.deadTimeCorrection);
    const int position = range_.follow(value);
    const std::array<int, 3> meter{range_.min(), range_.max(), position};
    // min, max and position are compared together, so a change of range alone also rewrites the
    // meter.
    if (meter_ != meter) surface_.setCorrectionMeter(meter[0], meter[1], meter[2]);
    meter_ = meter;
}

void DisplayTicker::countRecords(const DisplayInputs& in) {
    // The counter must go above ticksPerCount_. With 10, the count is posted on the 11th tick,
    // once every 1.1 s at 100 ms. After a fuel switch the counter is at 0, so the fuel message
    // stays up for 11 ticks.
    if (++tickCounter_ <= ticksPerCount_) return;
    tickCounter_ = 0;
    // Off the datalog page, or while disconnected, the counter still restarts but nothing is
    // posted.
    if (in.page == DisplayPage::Datalog && in.connected)
        status_.showStatusMessage(Msg::RecordsRecorded, std::to_string(in.recordCount), "");
}

}  // namespace cs::app
