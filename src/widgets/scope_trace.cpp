/*
 * Draws a scrolling screen: each step, from the timer or called directly, takes a value from
 * needData_, pushes it into buffer_ and sets it as the instrument value. paintEvent draws the
 * bezel, grid, trace and readout in that order. screenRect and plotRect are recomputed from the
 * widget size on every call. step and drawTrace both take their point count from visiblePoints, so
 * they agree on what is in view.
 */
#include "widgets/scope_trace.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace cs::widgets {

namespace {
const QColor kScreen{8, 20, 12};
const QColor kGrid{45, 80, 55};
const QColor kTrace{90, 255, 120};
}  // namespace

ScopeTrace::ScopeTrace(QWidget* parent) : Instrument(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The default is 100 ms until setStepInterval changes it; each timeout runs one step.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &ScopeTrace::step);
}

void ScopeTrace::setLevels(std::vector<std::pair<double, QString>> levels) {
    levels_ = std::move(levels);
    update();
}

void ScopeTrace::setRunning(bool running) {
    // An active timer is not started again, so a repeated setRunning(true) does not restart the
    // interval.
    if (running && !timer_.isActive()) timer_.start();
    if (!running) timer_.stop();
}

void ScopeTrace::step() {
    // Without a needData_ callback the trace scrolls in zeros.
    const double v = needData_ ? needData_() : 0.0;
    const bool moved = buffer_.push(v, visiblePoints());
    // The base repaints when the value changed; a scrolled trace needs it even when it did not.
    if (!setValue(v) && moved) update();
}

QRectF ScopeTrace::screenRect() const {
    const QFontMetricsF fm(scaledFont(height(), 0.12));
    // The label margin is sized from the sample text "+00%" plus 8 px, not from the levels
    // actually drawn.
    const double labelWidth = fm.horizontalAdvance("+00%") + 8;
    return QRectF(rect()).adjusted(labelWidth, 2, -2, -2);
}

QRectF ScopeTrace::plotRect() const {
    // Half a label line plus 2 px is kept at top and bottom, so labels on the range's end lines
    // stay inside the screen.
    const double inset = QFontMetricsF(scaledFont(height(), 0.12)).height() / 2 + 2;
    return screenRect().adjusted(0, inset, 0, -inset);
}

std::size_t ScopeTrace::visiblePoints() const {
    return ScopeBuffer::visibleCount(plotRect().width(), kPointSpacing);
}

void ScopeTrace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF screen = screenRect();
    const QRectF plot = plotRect();
    p.setPen(QPen(palette::kBezel, 2));
    p.setBrush(kScreen);
    p.drawRoundedRect(screen, 4, 4);
    drawGrid(p, plot);
    p.save();
    // The clip lies just inside the 2 px border, so the trace pen cannot paint over it at the
    // edges.
    p.setClipRect(screen.adjusted(1, 1, -1, -1));
    drawTrace(p, plot);
    p.restore();
    drawReadout(p, screen);
}

// The newest value in a box of its own in the top left corner, over the oldest points: the
// right edge, where the newest points are drawn, stays clear.
void ScopeTrace::drawReadout(QPainter& p, const QRectF& screen) const {
    const QFont big = scaledFont(height(), 0.16, true);
    const QFontMetricsF fm(big);
    const QString text = valueText();
    const QRectF box(screen.left() + 4, screen.top() + 4, fm.horizontalAdvance(text) + 10,
                     fm.height() + 2);
    p.setPen(QPen(kGrid, 1));
    // Alpha 200 of 255 lets the oldest points under the box show through dimmed.
    p.setBrush(QColor(0, 0, 0, 200));
    p.drawRoundedRect(box, 3, 3);
    p.setFont(big);
    p.setPen(kTrace);
    p.drawText(box, Qt::AlignCenter, text);
    if (!caption().isEmpty()) {
        p.setFont(scaledFont(height(), 0.12));
        p.setPen(palette::kMarks);
        // The caption starts 8 px right of the readout box, which itself begins 4 px inside the
        // screen.
        p.drawText(screen.adjusted(box.width() + 12, 4, -8, -4), Qt::AlignLeft | Qt::AlignTop,
                   caption());
    }
}

void ScopeTrace::drawGrid(QPainter& p, const QRectF& plot) const {
    std::vector<std::pair<double, QString>> levels = levels_;
    if (levels.empty()) {
        // With no levels set, labelStep is asked for 4 intervals over the range, and each labelled
        // value becomes a grid line with its tick label.
        const double step = labelStep(range(), 4);
        for (double v : labelledValues(range(), step))
            levels.emplace_back(v, QString::fromStdString(tickLabel(v, step)));
    }
    const QFont labelFont = scaledFont(height(), 0.12);
    const QFontMetricsF fm(labelFont);
    p.setFont(labelFont);
    for (const auto& [v, text] : levels) {
        // linearPosition's distance is taken upward from the plot's bottom edge.
        const double y = plot.bottom() - linearPosition(v, range(), plot.height());
        // The zero line is solid and 2 px wide; every other level is a dashed 1 px line.
        p.setPen(QPen(kGrid, v == 0 ? 2 : 1, v == 0 ? Qt::SolidLine : Qt::DashLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(palette().windowText().color());
        // The label box spans from the widget's left edge to 4 px short of the plot, right-aligned
        // and centred on the line.
        p.drawText(QRectF(0, y - fm.height() / 2, plot.left() - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

void ScopeTrace::drawTrace(QPainter& p, const QRectF& plot) const {
    // A line needs two points; with fewer, nothing is drawn.
    if (buffer_.size() < 2) return;
    QPainterPath path;
    const std::size_t first = buffer_.firstVisible(visiblePoints());
    for (std::size_t i = first; i < buffer_.size(); ++i) {
        // xOf puts the newest point on the plot's right edge. When the plot is at least one
        // spacing wide, the first visible point lands at or right of plot.left().
        const QPointF pt(plot.left() + buffer_.xOf(i, plot.width(), kPointSpacing),
                         plot.bottom() - linearPosition(buffer_.at(i), range(), plot.height()));
        if (i == first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(
        QPen(kTrace, std::max(2.0, height() * 0.015), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

}  // namespace cs::widgets
