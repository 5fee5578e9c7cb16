/*
 * Builds the analysis sheet and runs the transient analysis from it. The constructor connects
 * BAnalize to start(), which takes the measurement and the installation settings on the
 * user-interface thread and hands them to a worker thread. The worker reports bar positions
 * through BarProgress and asks its questions through UiDialogs, and both carry that work back to
 * the user-interface thread. When the worker ends it posts its result to finished(), which joins
 * it, draws the result on success, keeps it in last_ and clears running_. runAndWait() wraps
 * start() for the page flow, and the destructor waits for a running analysis.
 */
#include "app/pages/analysis_page.h"

#include <qcustomplot.h>
#include <QGridLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/page_parts.h"
#include "comm/com_thread.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "lang/language.h"

namespace cs::app {

namespace {

// Object names of the three bars. BarProgress indexes this array with the integer value of an
// AnalysisBar, so those values must be 0, 1 and 2 in this order.
constexpr const char* kBarNames[] = {"PBAnalysis1", "PBAnalysis2", "PBAnalysis3"};
// Fixed bottom-axis range shared by both panels.
constexpr double kTemperatureMin = -40, kTemperatureMax = 120;
const QColor kFitted{200, 60, 40};
const QColor kReference{40, 110, 200};
const QColor kMapLine{30, 30, 30};

// Adds a graph drawn as points only on the given panel's axes; the order of the addGraph calls
// fixes the graph index that showResult uses later.
QCPGraph* pointGraph(QCustomPlot* plot, QCPAxisRect* rect, const QColor& colour,
                     const QString& name, QCPScatterStyle::ScatterShape shape) {
    auto* g = plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(shape, colour, 7));
    g->setPen(QPen(colour));
    g->setName(name);
    return g;
}

// Row 0 takes the axis rect already at the top of the layout (buildPlot puts a fresh one there);
// each other row gets a new rect added below it.
QCPAxisRect* valueRect(QCustomPlot* plot, const QString& title, int row) {
    auto* rect = row == 0 ? plot->axisRect() : new QCPAxisRect(plot);
    if (row != 0) plot->plotLayout()->addElement(row, 0, rect);
    rect->axis(QCPAxis::atLeft)->setLabel(title);
    rect->axis(QCPAxis::atBottom)->setLabel("coolant temperature [\u00b0C]");
    rect->axis(QCPAxis::atBottom)->setRange(kTemperatureMin, kTemperatureMax);
    return rect;
}

// Per panel: fitted points, reference points, the result map.
void buildPlot(QCustomPlot* plot) {
    // The default layout is cleared, so the top panel is a new rect whose axes valueRect labels.
    plot->plotLayout()->clear();
    plot->plotLayout()->addElement(0, 0, new QCPAxisRect(plot));
    valueRect(plot, "x", 0);
    valueRect(plot, "tau [ms]", 1);
    // One margin group for both panels lines up their left and right margins, so the two
    // temperature axes sit exactly above each other.
    auto* margins = new QCPMarginGroup(plot);
    for (int row = 0; row < 2; ++row)
        static_cast<QCPAxisRect*>(plot->plotLayout()->element(row, 0))
            ->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    // Each panel gets three graphs in the order fitted, reference, map, so panel 0 holds graphs 0
    // to 2 and panel 1 holds graphs 3 to 5; showResult's row * 3 + k depends on this.
    for (int row = 0; row < 2; ++row) {
        auto* rect = static_cast<QCPAxisRect*>(plot->plotLayout()->element(row, 0));
        pointGraph(plot, rect, kFitted, "fitted", QCPScatterStyle::ssDisc);
        pointGraph(plot, rect, kReference, "reference", QCPScatterStyle::ssSquare);
        auto* map = plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        map->setPen(QPen(kMapLine, 2));
        map->setName("map");
    }
    // The legend sits inside the top panel and lists only graphs 0 to 2; the lower panel uses the
    // same colours, so one legend serves both.
    auto* legend = new QCPLegend;
    auto* first = static_cast<QCPAxisRect*>(plot->plotLayout()->element(0, 0));
    first->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);
    legend->setLayer("legend");
    for (int i = 0; i < 3; ++i) legend->addItem(new QCPPlottableLegendItem(legend, plot->graph(i)));
    legend->setFont(plot->font());
}

}  // namespace

QWidget* buildAnalysisSheet() {
    using namespace pageparts;
    auto* page = named(new QWidget, "TSAnalize");
    auto* layout = new QVBoxLayout(page);
    // Each bar with the step it follows.
    auto* bars = new QGridLayout;
    // Caption i labels bar kBarNames[i].
    const char* captions[] = {"LPrepare", "LDynamic", "LStatic"};
    for (int i = 0; i < 3; ++i) {
        auto* bar = named(new QProgressBar(page), kBarNames[i]);
        bar->setValue(0);
        addRow(bars, i, label(page, captions[i]), bar);
    }
    bars->setColumnStretch(1, 1);
    layout->addLayout(bars);
    auto* plot = named(new QCustomPlot(page), "PlotXTau");
    plot->setMinimumHeight(260);
    buildPlot(plot);
    layout->addWidget(plot, 1);
    auto* analyse = button(page, "BAnalize");
    analyse->setText("&Analize");
    layout->addLayout(buttonRow({analyse}, {button(page, "BAnaCon")}));
    return page;
}

// The bars move on the user-interface thread; the worker only posts positions.
class AnalysisPage::BarProgress : public analysis::AnalysisProgress {
  public:
    explicit BarProgress(QWidget* sheet) : sheet_(sheet) {}
    // Called on the worker; the bar is found by name and its setValue is queued, so the widget
    // itself changes only on the user-interface thread. The position is passed on without
    // clamping.
    void setPosition(analysis::AnalysisBar bar, int position) override {
        auto* widget = sheet_->findChild<QProgressBar*>(kBarNames[static_cast<int>(bar)]);
        QMetaObject::invokeMethod(
            widget, [widget, position] { widget->setValue(position); }, Qt::QueuedConnection);
    }

  private:
    QWidget* sheet_;
};

// The analysis's message boxes, shown on the user-interface thread while the worker waits.
class AnalysisPage::UiDialogs : public Dialogs {
  public:
    UiDialogs(Dialogs* dialogs, UiBridge* bridge) : d_(dialogs), bridge_(bridge) {}
    // Each call forwards to the wrapped Dialogs through onUi. The lambdas capture locals by
    // reference and the answer is read right after onUi, so runOnUi must have run fn by the time
    // it returns.
    void error(const std::string& t) override {
        onUi([&] { d_->error(t); });
    }
    bool confirm(const std::string& t) override {
        bool yes = false;
        onUi([&] { yes = d_->confirm(t); });
        return yes;
    }
    void info(const std::string& t) override {
        onUi([&] { d_->info(t); });
    }
    std::optional<std::string> inputBox(const std::string& c, const std::string& p,
                                        const std::string& i) override {
        std::optional<std::string> r;
        onUi([&] { r = d_->inputBox(c, p, i); });
        return r;
    }
    std::optional<std::string> openFile(const FileDialogRequest& q) override {
        std::optional<std::string> r;
        onUi([&] { r = d_->openFile(q); });
        return r;
    }
    std::optional<std::string> saveFile(const FileDialogRequest& q) override {
        std::optional<std::string> r;
        onUi([&] { r = d_->saveFile(q); });
        return r;
    }

  private:
    void onUi(const std::function<void()>& fn) {
        // Without dialogs nothing is shown: confirm then answers false and the optional-returning
        // calls answer nothing. Without a bridge fn runs on the calling thread.
        if (!d_) return;
        if (bridge_)
            bridge_->runOnUi(fn);
        else
            fn();
    }
    Dialogs* d_;
    UiBridge* bridge_;
};

// The sheet must come from buildAnalysisSheet, since PlotXTau and BAnalize are looked up by name.
// A click starts a run with no done callback, and the sheet as context ties the connection to the
// sheet's lifetime.
AnalysisPage::AnalysisPage(QWidget* sheet, AnalysisPageEnvironment env)
    : sheet_(sheet),
      env_(std::move(env)),
      plot_(sheet->findChild<QCustomPlot*>("PlotXTau")),
      progress_(std::make_unique<BarProgress>(sheet)),
      dialogs_(std::make_unique<UiDialogs>(env_.dialogs, env_.bridge)) {
    QObject::connect(sheet_->findChild<QPushButton*>("BAnalize"), &QPushButton::clicked, sheet_,
                     [this] { start(); });
}

AnalysisPage::~AnalysisPage() {
    // A run that ends now may still show a message box or post its result: both need the
    // user-interface thread, so it keeps serving them until the run is over.
    if (running_ && env_.bridge) env_.bridge->waitUntil([this] { return !running_.load(); });
    // Once running_ is false the worker has already posted its result, so this join does not wait
    // long.
    if (worker_.joinable()) worker_.join();
}

void AnalysisPage::resetBars() {
    for (const char* name : kBarNames) sheet_->findChild<QProgressBar*>(name)->setValue(0);
}

void AnalysisPage::start(std::function<void(const analysis::AnalysisResult&)> done) {
    comm::TComThread* thread = env_.thread ? env_.thread() : nullptr;
    // A second click while running, or a window without a communication thread, does nothing.
    if (running_ || !thread) return;
    // finished() normally joins the worker; this covers one still joinable, because assigning to a
    // joinable std::thread ends the program.
    if (worker_.joinable()) worker_.join();
    // running_ is set before the worker exists, so runAndWait and a second click see it at once.
    running_ = true;
    resetBars();
    sheet_->findChild<QPushButton*>("BAnalize")->setEnabled(false);
    // Everything the worker reads is taken here, on the user-interface thread.
    analysis::AnalysisEnvironment env =
        analysis::installationEnvironment(env_.programDir, env_.iniPath);
    if (env_.language) {
        env.textErrorCreatingResult = env_.language->message(Msg::ErrorCreatingResult);
        env.textFewTransients = env_.language->message(Msg::FewTransients);
    }
    env.dialogs = dialogs_.get();
    env.progress = progress_.get();
    // The worker reads a fixed copy of the measurement while the communication thread may go on
    // recording.
    auto data = std::make_shared<measurement::t_meetdata>(thread->measurement.snapshot());
    // env and data are captured by value. The result goes into a shared_ptr so the queued lambda
    // can be copied, and it is posted to sheet_ so finished runs on the user-interface thread.
    worker_ = std::thread([this, env, data, done = std::move(done)] {
        auto result =
            std::make_shared<analysis::AnalysisResult>(analysis::runTransientAnalysis(*data, env));
        QMetaObject::invokeMethod(
            sheet_, [this, result, done] { finished(std::move(*result), done); },
            Qt::QueuedConnection);
    });
}

void AnalysisPage::finished(analysis::AnalysisResult result,
                            const std::function<void(const analysis::AnalysisResult&)>& done) {
    // The worker's last act was posting this call, so the join returns almost at once.
    if (worker_.joinable()) worker_.join();
    // A failed result is not drawn but is still kept in last_.
    if (result.result == analysis::kAnalysisOk) showResult(result);
    last_ = std::move(result);
    // running_ is cleared and the button enabled before done runs, so done may start another
    // analysis.
    running_ = false;
    sheet_->findChild<QPushButton*>("BAnalize")->setEnabled(true);
    if (done) done(*last_);
}

// Returns false at once when a run is already going or start refused (no thread). The done
// callback sets ended; the wait goes through the bridge or an event loop, so the queued finished
// call can run. True only for kAnalysisOk.
bool AnalysisPage::runAndWait() {
    if (running_) return false;
    bool ended = false;
    start([&ended](const analysis::AnalysisResult&) { ended = true; });
    if (!running_) return false;
    if (env_.bridge)
        env_.bridge->waitUntil([&] { return ended; });
    else
        while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return last_ && last_->result == analysis::kAnalysisOk;
}

void AnalysisPage::showResult(const analysis::AnalysisResult& r) {
    using Pick = float analysis::ResultEntry::*;
    // Fills one panel: pick selects x or tau from each entry; map point k is drawn at
    // kMapFirstTemperature + k * kMapTemperatureStep.
    auto fill = [&](int row, Pick pick, const std::array<float, analysis::kMapPoints>& map) {
        QVector<double> t, v;
        for (const auto& e : r.fittedPoints) t << e.temperature, v << e.*pick;
        plot_->graph(row * 3)->setData(t, v);
        t.clear(), v.clear();
        for (const auto& e : r.referencePoints) t << e.temperature, v << e.*pick;
        plot_->graph(row * 3 + 1)->setData(t, v);
        t.clear(), v.clear();
        for (int k = 0; k < analysis::kMapPoints; ++k)
            t << analysis::kMapFirstTemperature + k * analysis::kMapTemperatureStep, v << map[k];
        plot_->graph(row * 3 + 2)->setData(t, v);
        // The value axis is fitted to the panel's data, then widened by a tenth of its span plus
        // 1e-3 at each end, so equal values still give a non-empty range. Example: values 0.2 to
        // 0.6 give span 0.4 and the range 0.159 to 0.641.
        plot_->graph(row * 3)->valueAxis()->rescale();
        auto range = plot_->graph(row * 3)->valueAxis()->range();
        plot_->graph(row * 3)->valueAxis()->setRange(range.lower - range.size() * 0.1 - 1e-3,
                                                     range.upper + range.size() * 0.1 + 1e-3);
    };
    fill(0, &analysis::ResultEntry::x, r.xMap);
    fill(1, &analysis::ResultEntry::tau, r.tauMap);
    plot_->replot();
}

}  // namespace cs::app
