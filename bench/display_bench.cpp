// Cost of one display tick as a share of its 100 ms period: the ticker's change detection,
// the writes to the instruments and the paint of every instrument of both live pages into an
// offscreen image at the sizes the window gives them. Values change on every tick (the worst
// case: every gauge repaints). Prints JSON with the median, minimum and maximum per tick.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/display_ticker.h"
#include "app/live_display_surface.h"
#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"
#include "widgets/scope_trace.h"

using Clock = std::chrono::steady_clock;
using namespace cs;

namespace {

// Status sink that discards every text and message, so the ticker can report status without a
// status bar being built or painted.
struct NullStatus : comm::StatusSink {
    void showStatusText(int, const std::string&) override {}
    void showStatusMessage(cs::Msg, const std::string&, const std::string&) override {}
};

// Creates an instrument of type T as a child of root, with its name, value range and the size it
// is painted at.
template <class T>
T* add(QWidget* root, const char* name, double lo, double hi, QSize size) {
    auto* w = new T(root);
    w->setObjectName(name);
    w->setRange(lo, hi);
    w->resize(size);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, because Qt picks its platform then; this lets the
    // benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    QWidget root;
    std::vector<widgets::Instrument*> all{
        add<widgets::DialGauge>(&root, "GMap", 100, 1000, {300, 300}),
        add<widgets::DialGauge>(&root, "GEct", 40, 120, {300, 300}),
        add<widgets::DialGauge>(&root, "GRpm", 0, 7000, {300, 300}),
        add<widgets::LineMeter>(&root, "vrLineMeterMap", -25, 10, {440, 90}),
        add<widgets::NeedleMeter>(&root, "VrMeterCorrection", -10, 10, {440, 190}),
        add<widgets::ScopeTrace>(&root, "VrScopeDebit", -5, 5, {920, 170}),
    };
    // The scope is the last instrument in the list, which is what makes this static_cast valid.
    auto* scope = static_cast<widgets::ScopeTrace*>(all.back());
    int n = 0;
    // The callback reads n by reference, so each step samples the current tick: n = 10 gives
    // 5·sin(1) ≈ 4.21, inside the scope's range of -5 to 5.
    scope->setNeedData([&n] { return 5 * std::sin(n * 0.1); });
    app::LiveDisplaySurface surface(&root);
    NullStatus status;
    app::DisplayTicker ticker(surface, status, 100);
    // One canvas shared by all instruments, big enough for the widest (920) and the tallest (300);
    // each paint overwrites the last.
    QImage canvas(920, 300, QImage::Format_ARGB32_Premultiplied);

    constexpr int kTicks = 300;
    std::vector<double> ms;
    // The loop counter is n itself, so the scope callback sees the tick in progress.
    for (; n < kTicks; ++n) {
        app::DisplayInputs in;
        // Odd ticks show the Datalog page and even ticks the Static page, so both live pages are
        // driven.
        in.page = n % 2 ? app::DisplayPage::Datalog : app::DisplayPage::Static;
        in.connected = true;
        in.recordCount = static_cast<std::size_t>(n);
        // Every value moves on each tick, so change detection always finds work. For n = 3: map
        // 403, coolant 63, engine speed 839.
        in.live.map = 400.0f + static_cast<float>(n % 500);
        in.live.coolant = 60.0f + static_cast<float>(n % 40);
        in.live.engineSpeed = 800.0f + static_cast<float>(n * 13 % 5000);
        in.live.petrolFiltered = static_cast<float>(n) * 0.01f;
        in.correction.stage = 0;
        in.correction.running = true;
        in.correction.gasPhase = true;
        in.correction.referenceMap = 900;
        in.correction.referenceGain = 1;
        in.live.gainFactor = 1.0f + static_cast<float>(n % 20) * 0.01f;
        in.mapScale = correction::mapMeterScale(0.825f, 0.925f, 1.0f);
        // Timing starts after the inputs are built, so it covers only the tick, the scope step and
        // the paints.
        const auto t0 = Clock::now();
        ticker.tick(in);
        scope->step();
        for (widgets::Instrument* w : all) {
            QPainter p(&canvas);
            w->render(&p);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Sorted so that index size/2 is the median; with 300 ticks this is index 150.
    std::sort(ms.begin(), ms.end());
    nlohmann::json out;
    out["display_tick"] = {{"ticks", kTicks},
                           {"median_ms", ms[ms.size() / 2]},
                           {"min_ms", ms.front()},
                           {"max_ms", ms.back()},
                           {"share_of_period_median", ms[ms.size() / 2] / 100.0}};
    std::printf("%s\n", out.dump(2).c_str());
    return 0;
}
