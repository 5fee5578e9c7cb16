/*
 * Draws a horizontal bar gauge straight onto the widget on every paint, without the cached face
 * that the dial uses. paintEvent draws a frame and an optional caption column on the left, then a
 * bar whose width shrinks by the width of that column. The fill length comes from linearPosition,
 * and its colour comes from fillColour, which asks bandColourAt for the band holding the clamped
 * value. drawScale then lays the band strip, ticks and labels under the bar, and the value text is
 * printed last so it sits over the fill.
 */
#include "widgets/bar_gauge.h"

#include <QFontMetricsF>
#include <QPainter>

namespace cs::widgets {

// Every band is checked and found is overwritten on each match, so where bands overlap the one
// later in the vector wins. Each band's ends are sorted before the test, so from and to may come
// in either order. A NaN value fails both comparisons and gets no colour.
std::optional<Rgb> bandColourAt(const std::vector<Band>& bands, double value) {
    std::optional<Rgb> found;
    for (const Band& b : bands)
        if (value >= std::min(b.from, b.to) && value <= std::max(b.from, b.to)) found = b.colour;
    return found;
}

BarGauge::BarGauge(QWidget* parent) : Instrument(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QColor BarGauge::fillColour() const {
    // The value is clamped first, so a reading above the maximum still takes the colour of a band
    // that reaches the maximum; with no matching band the fixed blue below is used.
    auto c = bandColourAt(bands(), clampToRange(value(), range()));
    return c ? toQColor(*c) : QColor(70, 140, 220);
}

void BarGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(palette::kBezel, 2));
    p.setBrush(palette::kFace);
    p.drawRoundedRect(all, 5, 5);
    const double h = all.height();
    const QFont captionFont = scaledFont(h, 0.24, true);
    // Ten pixels of gap follow the caption; an empty caption leaves the bar the whole inner width.
    const double captionWidth =
        caption().isEmpty() ? 0 : QFontMetricsF(captionFont).horizontalAdvance(caption()) + 10;
    // The bar starts a tenth of the height down and is half the height tall, leaving the lower
    // part for the strip and labels of drawScale.
    const QRectF bar(all.left() + 6 + captionWidth, all.top() + h * 0.1,
                     all.width() - 12 - captionWidth, h * 0.5);
    if (captionWidth > 0) {
        p.setFont(captionFont);
        p.setPen(palette::kDimText);
        p.drawText(QRectF(all.left() + 6, bar.top(), captionWidth, bar.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, caption());
    }
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kValueBox);
    p.drawRect(bar);
    p.setBrush(fillColour());
    // The fill width runs from 0 to bar.width(), because linearPosition pins the value to the
    // range, so an out-of-range reading never overruns the bar.
    p.drawRect(
        QRectF(bar.topLeft(), QSizeF(linearPosition(value(), range(), bar.width()), bar.height())));
    drawScale(p, bar);
    QFont big = scaledFont(bar.height(), 0.7, true);
    p.setFont(big);
    // Dark outline under white digits: readable on every fill colour.
    const QRectF textRect = bar.adjusted(6, 0, -6, 0);
    p.setPen(Qt::black);
    p.drawText(textRect.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter, valueText());
    p.setPen(Qt::white);
    p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, valueText());
}

void BarGauge::drawScale(QPainter& p, const QRectF& bar) const {
    // The band strip sits 2 pixels under the bar and is 16% of the bar's height tall.
    const double stripTop = bar.bottom() + 2;
    const double stripHeight = bar.height() * 0.16;
    for (const Band& b : bands()) {
        auto seg = bandSegment(b, range(), bar.width());
        if (!seg) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(toQColor(b.colour));
        p.drawRect(QRectF(bar.left() + seg->from, stripTop, seg->to - seg->from, stripHeight));
    }
    // The label font scales with the whole widget height, not the bar's.
    const QFont labelFont = scaledFont(height(), 0.2);
    const QFontMetricsF fm(labelFont);
    const double widest = std::max(fm.horizontalAdvance(QString::number(minimum())),
                                   fm.horizontalAdvance(QString::number(maximum())));
    // Labels are spaced at 1.8 times the wider end label. For example, a bar 250 wide with a 20
    // pixel label gives 250/36, so 6 intervals.
    const double step = labelStep(range(), intervalsFor(bar.width(), widest * 1.8));
    p.setFont(labelFont);
    p.setPen(QPen(palette::kMarks, 1));
    const double labelTop = stripTop + stripHeight;
    const double bottom = rect().bottom() - 2;
    for (double v : labelledValues(range(), step)) {
        const double x = bar.left() + linearPosition(v, range(), bar.width());
        p.drawLine(QPointF(x, stripTop), QPointF(x, labelTop + 2));
        // The end labels stay inside the frame.
        QRectF r(x - widest, labelTop, 2 * widest, bottom - labelTop);
        Qt::Alignment align = Qt::AlignHCenter;
        // The minimum's label starts at its tick. A label whose centred box would pass the bar's
        // right end by more than 2 pixels is right-aligned to end at its tick instead.
        if (v == minimum()) r.moveLeft(x), align = Qt::AlignLeft;
        if (r.right() > bar.right() + 2) r.moveRight(x), align = Qt::AlignRight;
        p.drawText(r, align | Qt::AlignVCenter, QString::fromStdString(tickLabel(v, step)));
    }
}

}  // namespace cs::widgets
