/*
 * Draws a horizontal meter: a band-coloured strip with ticks and labels under it, a pointer and
 * line at the value, the value text on the right and the caption above the strip. paintEvent sizes
 * the value text first, because the strip gets whatever width is left. It then passes the same bar
 * rectangle to drawScale and drawMarker. The marker colour and label visibility are held here and
 * only request a repaint, since everything is drawn afresh on each paint without the cached face.
 */
#include "widgets/line_meter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace cs::widgets {

LineMeter::LineMeter(QWidget* parent) : Instrument(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void LineMeter::setMarkerColour(const QColor& colour) {
    if (colour == marker_) return;
    // Only update() is needed, since this meter keeps no cached face to invalidate.
    marker_ = colour;
    update();
}

void LineMeter::setScaleLabelsVisible(bool visible) {
    if (visible == labels_) return;
    labels_ = visible;
    update();
}

void LineMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(palette::kBezel, 2));
    p.setBrush(palette::kFace);
    p.drawRoundedRect(all, 5, 5);

    const double h = all.height();
    QFont big = scaledFont(h, 0.30, true);
    const QString text = valueText();
    // The scale keeps at least two thirds of the width; a long value gets a smaller font.
    const double textWidth = QFontMetricsF(big).horizontalAdvance(text);
    // For example, a width of 300 at height 60 leaves room 100 - 18 = 82. A 100 pixel text then
    // shrinks the 18 pixel font to 14, never below 8.
    const double room = all.width() / 3 - h * 0.3;
    if (textWidth > room)
        big.setPixelSize(std::max(8, static_cast<int>(big.pixelSize() * room / textWidth)));
    // The text is measured again after any shrinking; h * 0.3 adds margin around it.
    const double valueWidth = QFontMetricsF(big).horizontalAdvance(text) + h * 0.3;
    const double pad = std::max(8.0, h * 0.18);
    // The bar takes the width left after both paddings and the value column.
    const QRectF bar(all.left() + pad, all.top() + h * 0.30, all.width() - 2 * pad - valueWidth,
                     h * 0.26);
    drawScale(p, bar);
    drawMarker(p, bar);

    // The value column starts 0.15h right of the bar and spans the full height, so the text
    // centres vertically on the frame.
    const QRectF valueRect(bar.right() + h * 0.15, all.top(), valueWidth, h);
    p.setFont(big);
    p.setPen(marker_);
    p.drawText(valueRect, Qt::AlignCenter, text);
    if (!caption().isEmpty()) {
        p.setFont(scaledFont(h, 0.16));
        p.setPen(palette::kDimText);
        // The caption fills the space above the bar, left-aligned with it.
        p.drawText(QRectF(bar.left(), all.top(), bar.width(), bar.top() - all.top()),
                   Qt::AlignLeft | Qt::AlignVCenter, caption());
    }
}

void LineMeter::drawScale(QPainter& p, const QRectF& bar) const {
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kValueBox);
    p.drawRect(bar);
    for (const Band& b : bands()) {
        auto seg = bandSegment(b, range(), bar.width());
        if (!seg) continue;
        p.setBrush(toQColor(b.colour));
        p.drawRect(QRectF(bar.left() + seg->from, bar.top(), seg->to - seg->from, bar.height()));
    }
    // The label font scales with the widget's height, not the bar's.
    const QFont labelFont = scaledFont(height(), 0.17);
    const QFontMetricsF fm(labelFont);
    const double widest = std::max(fm.horizontalAdvance(QString::number(minimum())),
                                   fm.horizontalAdvance(QString::number(maximum())));
    const double step = labelStep(range(), intervalsFor(bar.width(), widest * 1.5));
    p.setPen(QPen(palette::kMarks, 1));
    // Minor ticks are a quarter of the bar height long. The labelled ticks drawn after them are
    // twice as long and 2 pixels wide, covering the minor ticks they share.
    for (double v : ticks(range(), step / minorDivisions(step))) {
        const double x = bar.left() + linearPosition(v, range(), bar.width());
        p.drawLine(QPointF(x, bar.bottom()), QPointF(x, bar.bottom() + bar.height() * 0.25));
    }
    p.setFont(labelFont);
    for (double v : labelledValues(range(), step)) {
        const double x = bar.left() + linearPosition(v, range(), bar.width());
        p.setPen(QPen(palette::kMarks, 2));
        p.drawLine(QPointF(x, bar.bottom()), QPointF(x, bar.bottom() + bar.height() * 0.5));
        // With labels hidden, the labelled ticks are still drawn without their text.
        if (!labels_) continue;
        p.drawText(QRectF(x - widest, bar.bottom() + bar.height() * 0.5, 2 * widest, fm.height()),
                   Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(tickLabel(v, step)));
    }
}

void LineMeter::drawMarker(QPainter& p, const QRectF& bar) const {
    const double x = bar.left() + linearPosition(value(), range(), bar.width());
    // The pointer is a triangle with its tip on the bar's top edge, half-width 0.45 of the bar
    // height and height 1.3 times that.
    const double w = bar.height() * 0.45;
    QPainterPath pointer;
    pointer.moveTo(x, bar.top());
    pointer.lineTo(x - w, bar.top() - w * 1.3);
    pointer.lineTo(x + w, bar.top() - w * 1.3);
    pointer.closeSubpath();
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(marker_);
    p.drawPath(pointer);
    // A dark edge keeps the line visible on a region of its own colour.
    p.setPen(QPen(Qt::black, std::max(4.0, bar.height() * 0.14)));
    p.drawLine(QPointF(x, bar.top()), QPointF(x, bar.bottom()));
    // The coloured line is half as wide as the black one under it, leaving a dark edge on each
    // side.
    p.setPen(QPen(marker_, std::max(2.0, bar.height() * 0.07)));
    p.drawLine(QPointF(x, bar.top()), QPointF(x, bar.bottom()));
}

}  // namespace cs::widgets
