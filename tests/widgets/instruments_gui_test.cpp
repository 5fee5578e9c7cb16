// The instrument widgets on the offscreen platform: they repaint only for a new value, tell
// screen readers what they show, the trace asks for a value at every step, and every widget is
// rendered at three sizes to build/renders/widgets/ for a look by eye.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <filesystem>
#include <memory>

#include "support/sim_process.h"
#include "widgets/bar_gauge.h"
#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"
#include "widgets/scope_trace.h"

using namespace cs::widgets;

namespace {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "widgets_gui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit and the application must not outlive
    // them.
    static auto* a = new QApplication(argc, argv);
    return *a;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The gauges as the window sets them up.
std::unique_ptr<DialGauge> mapGauge() {
    auto g = std::make_unique<DialGauge>();
    g->setObjectName("GMap");
    g->setCaption("MAP");
    g->setUnit("mbar");
    g->setRange(100, 1000);
    g->setBands({{200, 400, kBandGreen}, {400, 850, kBandRed}, {850, 1000, kBandGreen}});
    g->setValue(612);
    return g;
}

std::unique_ptr<DialGauge> rpmGauge() {
    auto g = std::make_unique<DialGauge>();
    g->setObjectName("GRpm");
    g->setCaption("RPM");
    g->setUnit("1/min");
    g->setRange(0, 7000);
    g->setBands({{750, 1500, kBandGreen}});
    g->setValue(2450);
    return g;
}

std::unique_ptr<DialGauge> ectGauge() {
    auto g = std::make_unique<DialGauge>();
    g->setObjectName("GEct");
    g->setCaption("ECT");
    g->setUnit(QString::fromUtf8("\u00b0C"));
    g->setRange(40, 120);
    g->setValue(150);  // above the range: the needle rests on the stop, the text tells the truth
    return g;
}

std::unique_ptr<LineMeter> mapMeter() {
    auto m = std::make_unique<LineMeter>();
    m->setObjectName("vrLineMeterMap");
    m->setUnit("%");
    m->setDecimals(1);
    // lower 7.5, upper 17.5: the regions of a gain stage at 1013 mbar.
    m->setRange(2.5, 22.5);
    m->setBands({{2.5, 7.5, kBandYellow}, {7.5, 17.5, kBandGreen}, {17.5, 22.5, kBandRed}});
    m->setValue(9.3);
    m->setMarkerColour(toQColor(kBandGreen));
    return m;
}

std::unique_ptr<NeedleMeter> correctionMeter() {
    auto m = std::make_unique<NeedleMeter>();
    m->setObjectName("VrMeterCorrection");
    m->setCaption("LPG Gain [%]");
    m->setRange(-5, 5);
    m->setValue(-3);
    return m;
}

std::unique_ptr<ScopeTrace> flowScope() {
    auto s = std::make_unique<ScopeTrace>();
    s->setObjectName("VrScopeDebit");
    s->setUnit("%");
    s->setRange(-5, 5);
    s->setLevels({{5, "+5%"}, {0, "0%"}, {-5, "-5%"}});
    return s;
}

std::unique_ptr<BarGauge> barGauge() {
    auto b = std::make_unique<BarGauge>();
    b->setObjectName("BarDemo");
    b->setCaption("MAP");
    b->setUnit("mbar");
    b->setRange(100, 1000);
    b->setBands({{200, 400, kBandGreen}, {400, 850, kBandRed}, {850, 1000, kBandGreen}});
    b->setValue(880);
    return b;
}

std::filesystem::path renderDir() {
    auto dir = std::filesystem::path(testsupport::binDir()).parent_path() / "renders" / "widgets";
    std::filesystem::create_directories(dir);
    return dir;
}

// Renders at the minimum size, the hint and a large size on the window colour, as the
// instrument sits on its page.
void renderThreeSizes(Instrument& w, const std::string& name) {
    const QSize sizes[] = {w.minimumSizeHint(), w.sizeHint(), w.sizeHint() * 2.2};
    for (const QSize& s : sizes) {
        w.resize(s);
        QImage img(s, QImage::Format_ARGB32);
        img.fill(w.palette().window().color());
        w.render(&img);
        EXPECT_NE(img.pixel(s.width() / 2, s.height() / 2), w.palette().window().color().rgba())
            << name << " left its middle empty";
        const auto file = renderDir() / (name + "_" + std::to_string(s.width()) + "x" +
                                         std::to_string(s.height()) + ".png");
        EXPECT_TRUE(img.save(QString::fromStdString(file.string()))) << file;
    }
}

TEST(Instruments, RenderAtThreeSizes) {
    qtApp();
    renderThreeSizes(*mapGauge(), "dial_map");
    renderThreeSizes(*rpmGauge(), "dial_rpm");
    renderThreeSizes(*ectGauge(), "dial_ect_over_range");
    renderThreeSizes(*mapMeter(), "line_meter_map");
    renderThreeSizes(*correctionMeter(), "needle_meter_correction");
    renderThreeSizes(*barGauge(), "bar_gauge");
    auto scope = flowScope();
    int n = 0;
    scope->setNeedData([&n] { return static_cast<int>(5.5 * std::sin(n++ * 0.15)); });
    scope->resize(scope->sizeHint() * 2.2);
    for (int i = 0; i < 400; ++i) scope->step();
    renderThreeSizes(*scope, "scope_flow");
}

TEST(Instruments, RepaintOnlyWhenTheValueChanges) {
    qtApp();
    std::vector<std::unique_ptr<Instrument>> all;
    all.push_back(mapGauge());
    all.push_back(mapMeter());
    all.push_back(correctionMeter());
    all.push_back(barGauge());
    for (auto& w : all) {
        PaintCounter counter;
        w->installEventFilter(&counter);
        w->show();
        settle();
        const int afterShow = counter.paints;
        ASSERT_GT(afterShow, 0) << w->objectName().toStdString();
        const double shown = w->value();
        EXPECT_FALSE(w->setValue(shown));
        w->setRange(w->minimum(), w->maximum());
        w->setCaption(w->caption());
        w->setBands(w->bands());
        settle();
        EXPECT_EQ(counter.paints, afterShow) << w->objectName().toStdString();
        EXPECT_TRUE(w->setValue(shown + 1));
        settle();
        EXPECT_GT(counter.paints, afterShow) << w->objectName().toStdString();
        w->hide();
    }
}

// The unchanging part of a picture is kept between paints; a new range, band or caption must
// still show at once.
TEST(Instruments, AKeptFaceIsRedrawnWhenTheScaleChanges) {
    qtApp();
    auto picture = [](Instrument& w) {
        QImage img(w.size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        w.render(&img);
        return img;
    };
    std::vector<std::unique_ptr<Instrument>> all;
    all.push_back(mapGauge());
    all.push_back(correctionMeter());
    for (auto& w : all) {
        w->resize(w->sizeHint());
        const QImage before = picture(*w);
        const ScaleRange r = w->range();
        w->setRange(r.min, r.max * 3);
        EXPECT_NE(picture(*w), before) << w->objectName().toStdString();
        w->setRange(r.min, r.max);
        EXPECT_EQ(picture(*w), before) << w->objectName().toStdString();
        w->setBands({{r.min, r.max, kBandYellow}});
        EXPECT_NE(picture(*w), before) << w->objectName().toStdString();
    }
}

TEST(Instruments, ScreenReadersGetCaptionObjectNameAndValue) {
    qtApp();
    auto g = mapGauge();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(g.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "MAP");
    EXPECT_EQ(a->text(QAccessible::Description), "GMap");
    EXPECT_EQ(a->text(QAccessible::Value), "612 mbar");
    QAccessibleValueInterface* v = a->valueInterface();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->currentValue().toDouble(), 612);
    EXPECT_EQ(v->minimumValue().toDouble(), 100);
    EXPECT_EQ(v->maximumValue().toDouble(), 1000);
    v->setCurrentValue(900);  // an instrument cannot be set from outside
    EXPECT_EQ(g->value(), 612);
    // The window's language code writes captions through the "caption" property.
    g->setAccessibleName("MAP");  // as the window names its controls after the language
    g->setProperty("caption", "Druk");
    EXPECT_EQ(a->text(QAccessible::Name), "Druk");
    EXPECT_EQ(g->caption(), "Druk");
}

TEST(ScopeTrace, AsksForAValueAtEveryStepAndScrollsIt) {
    qtApp();
    auto scope = flowScope();
    scope->resize(300, 140);
    int asked = 0;
    scope->setNeedData([&asked] { return static_cast<double>(asked++); });
    for (int i = 0; i < 500; ++i) scope->step();
    EXPECT_EQ(asked, 500);
    EXPECT_EQ(scope->points().size(), 500u);
    EXPECT_EQ(scope->points().newest(), 499.0);
    EXPECT_EQ(scope->value(), 499.0);
    // Narrowing the window and widening it again keeps the history.
    scope->resize(120, 80);
    scope->step();
    scope->resize(700, 140);
    EXPECT_EQ(scope->points().at(0), 0.0);
    EXPECT_EQ(scope->points().newest(), 500.0);

    // Running: the timer steps on its own until stopped.
    scope->setStepInterval(5);
    scope->setRunning(true);
    const int before = asked;
    QElapsedTimer t;
    t.start();
    while (asked < before + 3 && t.elapsed() < 5000) QApplication::processEvents();
    scope->setRunning(false);
    EXPECT_GE(asked, before + 3);
    const int stopped = asked;
    settle();
    EXPECT_EQ(asked, stopped);
}

TEST(ScopeTrace, AFlatFullTraceDoesNotRepaintWhileAChangingOneDoes) {
    qtApp();
    auto scope = flowScope();
    scope->resize(120, 80);
    double next = 0;
    scope->setNeedData([&next] { return next; });
    PaintCounter counter;
    scope->installEventFilter(&counter);
    scope->show();
    for (int i = 0; i < 200; ++i) scope->step();  // more than 120 px show
    settle();
    const int flat = counter.paints;
    scope->step();
    settle();
    EXPECT_EQ(counter.paints, flat);
    next = 2;
    scope->step();
    settle();
    EXPECT_GT(counter.paints, flat);
}

}  // namespace
