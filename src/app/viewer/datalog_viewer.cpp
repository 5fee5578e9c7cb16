/*
 * Shows a datalog as ten stacked plots, one per channel, sharing one time range. open reads the
 * file into columns piece by piece while a SeriesThinner turns each piece into plot points, then
 * fits every value axis. Any time-axis change, from a drag, a zoom or showRange, goes through
 * linkTimeAxes: it copies the range to every plot and redraws the shown span from the columns. The
 * cursor line, the transient marks and the export all work on the same columns, in seconds from
 * the first sample.
 */
#include "app/viewer/datalog_viewer.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <new>
#include <optional>

#include "analysis/transient_analysis.h"
#include "app/viewer/channel_trace.h"
#include "common/atomic_file.h"
#include "measurement/datalog_file.h"

namespace cs::app {

namespace {

const QColor kTrace{20, 90, 170};
const QColor kCursor{220, 40, 30};
// Partly transparent so the trace beneath a mark stays visible.
const QColor kMark{40, 160, 60, 170};
constexpr double kValuePadding = 0.08;  // of a channel's span above and below its values
constexpr int kMinBuckets = 200;        // before the window has its size
constexpr int kTooLarge = -1;           // open's result when the columns do not fit in memory

// An unbounded line through (x, 0) and (x, 1) stays vertical whatever the value range, and
// clipping keeps it inside its own plot.
QCPItemStraightLine* verticalLine(QCustomPlot* plot, QCPAxisRect* rect, double x, QPen pen) {
    auto* line = new QCPItemStraightLine(plot);
    line->setClipAxisRect(rect);
    // Both points must use this rect's axes, or their coordinates would refer to the plot's
    // default axes.
    for (auto* pos : {line->point1, line->point2})
        pos->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
    line->setPen(pen);
    return line;
}

QPushButton* toolButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

DatalogViewer::DatalogViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("DatalogViewer");
    setWindowTitle("Datalog viewer");
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    auto* open = toolButton(this, "BViewerOpen", "&Open...");
    auto* all = toolButton(this, "BViewerAll", "Show &all");
    auto* marks = toolButton(this, "BViewerMarks", "&Mark accepted transients");
    auto* csv = toolButton(this, "BViewerExport", "&Export shown range...");
    for (auto* b : {open, all, marks, csv}) tools->addWidget(b);
    tools->addStretch();
    layout->addLayout(tools);
    readout_ = new QLabel(this);
    readout_->setObjectName("LViewerCursor");
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The readout has two lines; reserving them keeps the plots from jumping at the first move.
    readout_->setMinimumHeight(2 * readout_->fontMetrics().lineSpacing() + 4);
    layout->addWidget(readout_);
    plot_ = new QCustomPlot(this);
    plot_->setObjectName("PlotDatalog");
    // The interactions are enabled plot-wide, but buildPlots limits drag and zoom to the
    // horizontal axis in each rect.
    plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_->setNoAntialiasingOnDrag(true);
    // Grids and axes are straight lines on whole pixels: smoothing them costs time, not looks.
    plot_->setNotAntialiasedElements(QCP::aeGrid | QCP::aeSubGrid | QCP::aeAxes);
    // Everything is drawn into one buffer: nothing here is redrawn on its own, and a second
    // buffer would be cleared and laid over the first at every replot.
    plot_->layer("overlay")->setMode(QCPLayer::lmLogical);
    layout->addWidget(plot_, 1);
    buildPlots();
    connect(open, &QPushButton::clicked, this, [this] { chooseAndOpen(); });
    connect(all, &QPushButton::clicked, this, [this] { showAll(); });
    connect(marks, &QPushButton::clicked, this, [this] { markAcceptedTransients(); });
    connect(csv, &QPushButton::clicked, this, [this] { chooseAndExport(); });
    // Only the first rect's time axis converts the mouse position: the margin group aligns every
    // time axis, and linking keeps their ranges equal, so any rect would give the same time.
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        setCursorAt(rects_.front()->axis(QCPAxis::atBottom)->pixelToCoord(e->position().x()));
    });
    resize(1000, 900);
}

void DatalogViewer::buildPlots() {
    // Removes the default axis rect so the channel plots alone fill the layout, one per row.
    plot_->plotLayout()->clear();
    // Shared left and right margins line the time axes of all plots up, however wide each value
    // label is.
    auto* margins = new QCPMarginGroup(plot_);
    // A single scratch image is handed to every trace rather than each trace keeping its own.
    const auto traceScratch = std::make_shared<QImage>();
    const auto& info = viewer::channelInfo();
    for (std::size_t k = 0; k < viewer::kChannels; ++k) {
        auto* rect = new QCPAxisRect(plot_);
        plot_->plotLayout()->addElement(static_cast<int>(k), 0, rect);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->setAutoMargins(QCP::msLeft | QCP::msRight | QCP::msBottom);
        rect->setMargins(QMargins(0, 2, 0, 0));
        auto* value = rect->axis(QCPAxis::atLeft);
        value->setLabel(QString::fromUtf8(info[k].axisLabel));
        value->ticker()->setTickCount(3);
        auto* time = rect->axis(QCPAxis::atBottom);
        const bool last = k + 1 == viewer::kChannels;
        // Only the bottom plot shows time tick labels and the axis title; the plots above share
        // its axis.
        time->setTickLabels(last);
        if (last) time->setLabel("time [s]");
        auto* trace = new ChannelTrace(time, value, traceScratch);
        trace->setPen(QPen(kTrace, 1));
        trace->setSteps(k + 1 == viewer::kChannels);  // the fuel flag
        traces_.push_back(trace);
        // Each plot reports its own range change, so dragging or zooming any one of them moves all
        // ten.
        connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [this, rect] { linkTimeAxes(rect); });
        rects_.push_back(rect);
    }
    plot_->plotLayout()->setRowSpacing(0);
}

void DatalogViewer::linkTimeAxes(QCPAxisRect* changed) {
    // Setting the other rects' ranges emits rangeChanged again; the flag makes those nested calls
    // return at once.
    if (linking_) return;
    linking_ = true;
    const QCPRange range = changed->axis(QCPAxis::atBottom)->range();
    for (auto* rect : rects_)
        if (rect != changed) rect->axis(QCPAxis::atBottom)->setRange(range);
    // The points are taken again for the new range, so zooming in shows every sample once the span
    // is small enough.
    drawShownRange();
    // A queued replot lets several range changes within one event become a single redraw.
    plot_->replot(QCustomPlot::rpQueuedReplot);
    linking_ = false;
}

void DatalogViewer::showAll() {
    // Guarded because seconds(size() - 1) needs at least one sample.
    if (!columns_.empty()) showRange(0, columns_.seconds(columns_.size() - 1));
}

int DatalogViewer::open(const std::string& path) {
    // Reading goes into a local set of columns, so a failed load never leaves half a datalog in
    // columns_.
    viewer::Columns loaded;
    std::optional<viewer::SeriesThinner> thinner;
    int code = measurement::kDatalogOk;
    try {
        viewer::DatalogColumnReader reader(path, loaded);
        // The whole datalog is shown first: its points are taken piece by piece as it is read.
        thinner.emplace(0, reader.expected(), plotBuckets());
        while (reader.readPiece()) thinner->advance(loaded, loaded.size());
        code = reader.result();
    } catch (const std::bad_alloc&) {
        loaded = {};
        thinner.reset();
        code = kTooLarge;
    }
    // As the datalog load does, a damaged record ends the datalog and what came before stays.
    const bool usable = code == measurement::kDatalogOk || code == measurement::kDatalogBadRecord;
    columns_ = usable ? std::move(loaded) : viewer::Columns{};
    path_ = path;
    setWindowTitle(QString("Datalog viewer - %1").arg(QString::fromStdString(path)));
    readout_->setText(code == kTooLarge
                          ? QString("The file is too large to be shown in this computer's memory.")
                          : QString::fromStdString(viewer::datalogProblem(code)));
    // Removes the cursor and every transient mark of the previous datalog, so the mark count
    // starts again at zero.
    plot_->clearItems();
    marks_ = 0;
    if (columns_.empty()) {
        for (auto* trace : traces_) trace->clear();
    } else {
        thinner->advance(columns_, columns_.size());  // a text datalog is read whole at once
        // The thinner is incomplete when fewer records arrived than the file claimed, for example
        // after a damaged record; the points are then taken again over the columns actually
        // loaded.
        showWhole(thinner->complete() ? std::move(thinner->series()) : seriesOfWhole());
    }
    // The widget shows the new picture at its next paint, not in a paint of its own now.
    plot_->replot(QCustomPlot::rpQueuedRefresh);
    return code;
}

std::size_t DatalogViewer::plotBuckets() const {
    // Two points per pixel column keep every peak a pixel can show.
    return static_cast<std::size_t>(std::max(rects_.front()->width(), kMinBuckets));
}

std::array<viewer::Series, viewer::kChannels> DatalogViewer::seriesOfWhole() const {
    return viewer::channelSeries(columns_, 0, columns_.seconds(columns_.size() - 1), plotBuckets());
}

void DatalogViewer::showWhole(std::array<viewer::Series, viewer::kChannels> series) {
    linking_ = true;  // the points for the whole range are given below
    // Every rect is set here because the guard above stops linkTimeAxes from copying the range.
    for (auto* rect : rects_)
        rect->axis(QCPAxis::atBottom)->setRange(0, columns_.seconds(columns_.size() - 1));
    linking_ = false;
    for (std::size_t k = 0; k < viewer::kChannels; ++k) {
        // Pads by 8 % of the channel's span, but by at least 0.5: a span of 100 gets 8 above and
        // below, while a flat channel at 1 gets the range 0.5 to 1.5.
        const double pad = std::max((series[k].max - series[k].min) * kValuePadding, 0.5);
        traces_[k]->valueAxis()->setRange(series[k].min - pad, series[k].max + pad);
    }
    showSeries(std::move(series));
}

void DatalogViewer::drawShownRange() {
    const QCPRange range = rects_.front()->axis(QCPAxis::atBottom)->range();
    showSeries(viewer::channelSeries(columns_, range.lower, range.upper, plotBuckets()));
}

void DatalogViewer::showSeries(std::array<viewer::Series, viewer::kChannels> series) {
    for (std::size_t k = 0; k < viewer::kChannels; ++k) traces_[k]->setSeries(std::move(series[k]));
}

void DatalogViewer::showRange(double from, double to) {
    // Only the first rect is set; its rangeChanged signal makes linkTimeAxes copy the range and
    // redraw.
    rects_.front()->axis(QCPAxis::atBottom)->setRange(from, to);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

std::pair<double, double> DatalogViewer::shownRange() const {
    const QCPRange r = rects_.front()->axis(QCPAxis::atBottom)->range();
    return {r.lower, r.upper};
}

void DatalogViewer::setCursorAt(double seconds) {
    const std::size_t i = viewer::sampleNear(columns_, seconds);
    // An empty viewer has no sample to point at, so the cursor and readout stay as they are.
    if (i == std::string::npos) return;
    const double t = columns_.seconds(i);
    // Counts down so that removing an item does not shift the indices still to be visited; the
    // transient marks carry no name and survive.
    for (int k = plot_->itemCount() - 1; k >= 0; --k)
        if (plot_->item(k)->objectName() == "cursor") plot_->removeItem(k);
    for (auto* rect : rects_)
        verticalLine(plot_, rect, t, QPen(kCursor, 1, Qt::DashLine))->setObjectName("cursor");
    readout_->setText(QString::fromStdString(viewer::cursorText(columns_.sample(i), t)));
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString DatalogViewer::cursorReadout() const {
    return readout_->text();
}

void DatalogViewer::markTransients(const std::vector<float>& timesMs) {
    for (float ms : timesMs) {
        // Recorded milliseconds go onto the plots' axis; with a first stamp of 5000 ms, a mark at
        // 7500 ms falls at 2.5 s.
        const double t = (static_cast<double>(ms) - columns_.timeOrigin()) / 1000.0;
        for (auto* rect : rects_) verticalLine(plot_, rect, t, QPen(kMark, 2));
        // Counts transients, not lines: each mark draws one line in each of the ten plots.
        ++marks_;
    }
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void DatalogViewer::markAcceptedTransients() {
    if (columns_.empty()) return;
    // The analysis writes its result lines; here they go to a folder of their own.
    QTemporaryDir scratch;
    analysis::AnalysisEnvironment env;
    env.resultPath = scratch.filePath("result.txt").toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    measurement::t_meetdata measurement;
    // The analysis takes a measurement, so one is rebuilt from every loaded sample in stored
    // order.
    for (std::size_t i = 0; i < columns_.size(); ++i) measurement.appendPlain(columns_.sample(i));
    const auto result = analysis::runTransientAnalysis(measurement, env);
    QApplication::restoreOverrideCursor();
    markTransients(viewer::acceptedTransientTimes(result));
}

bool DatalogViewer::exportShownRange(const std::string& path) const {
    const auto [from, to] = shownRange();
    const auto shown = viewer::samplesInRange(columns_, from, to);
    // Exports the samples whose time lies within the shown range, ends included, written through
    // writeFileAtomic, whose result is returned.
    return writeFileAtomic(path, measurement::datalogToCsv(shown));
}

void DatalogViewer::chooseAndOpen() {
    const QString path = QFileDialog::getOpenFileName(this, "Open datalog", QString(),
                                                      "Datalogs (*.dat *.DAT *.txt *.TXT)");
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) open(path.toStdString());
}

void DatalogViewer::chooseAndExport() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Export shown range", QString(), "CSV (*.csv)");
    if (!path.isEmpty()) exportShownRange(path.toStdString());
}

}  // namespace cs::app
