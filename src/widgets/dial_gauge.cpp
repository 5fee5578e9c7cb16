/*
 * Paints a round gauge in two layers. The face (bezel, band arcs, ticks with labels, caption and
 * unit) is drawn through Instrument::cachedFace into a pixmap that is rebuilt only when the face
 * version or the size changes. The value box and needle are painted fresh on top of it on every
 * paint. All drawing runs with the origin at the widget's centre, measured in fractions of the
 * radius r. Points are placed with polar at the angles that dialAngle and bandArc work out from
 * the default sweep.
 */
#include "widgets/dial_gauge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace cs::widgets {

namespace {

// Angles count counter-clockwise from three o'clock, and y is negated because screen y grows
// downwards, so 90 degrees points up: polar(10, 90) gives about (0, -10).
QPointF polar(double radius, double deg) {
    const double a = qDegreesToRadians(deg);
    return {radius * std::cos(a), -radius * std::sin(a)};
}

QRectF circle(double radius) {
    // The square around the origin that drawEllipse and drawArc need for a circle centred on the
    // dial.
    return {-radius, -radius, 2 * radius, 2 * radius};
}

// Length of the sweep along the label circle, for spacing the labels.
double labelArcLength(double radius) {
    // With the default 270 degree sweep, a label radius of 60 gives about 283 pixels of arc.
    return qDegreesToRadians(std::abs(DialSweep{}.spanDeg)) * radius;
}

}  // namespace

DialGauge::DialGauge(QWidget* parent) : Instrument(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DialGauge::paintEvent(QPaintEvent*) {
    // The dial fits the shorter side, one pixel inside it so the bezel's edge is not clipped.
    const double r = std::min(width(), height()) / 2.0 - 1;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Face, bands, scale and caption change rarely; a new value only redraws needle and number.
    const QPixmap& face = cachedFace([&](QPainter& p) {
        // The pixmap's own painter needs the same move to the centre, since the cached picture is
        // drawn in widget coordinates.
        p.translate(centre);
        drawFace(p, r);
        drawBands(p, r);
        drawScale(p, r);
        drawCaption(p, r);
    });
    QPainter p(this);
    // The pixmap is drawn before the translation, at the widget's origin, because it already
    // covers the whole widget.
    p.drawPixmap(0, 0, face);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    // The needle is drawn after the value box so it lies on top of it.
    drawValue(p, r);
    drawNeedle(p, r);
}

void DialGauge::drawFace(QPainter& p, double r) const {
    QRadialGradient bezel(QPointF(0, 0), r);
    // The gradient is plain bezel colour inside 90% of the radius and darkens only at the outer
    // rim.
    bezel.setColorAt(0.9, palette::kBezel);
    bezel.setColorAt(1.0, palette::kBezel.darker(160));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(circle(r));
    p.setBrush(palette::kFace);
    p.drawEllipse(circle(r * 0.94));
}

void DialGauge::drawBands(QPainter& p, double r) const {
    // With a pen 0.08r wide at radius 0.84r, a band covers 0.80r to 0.88r, which is the same outer
    // edge as the ticks.
    const double radius = r * 0.84;
    for (const Band& b : bands()) {
        auto arc = bandArc(b, range());
        if (!arc) continue;
        p.setPen(QPen(toQColor(b.colour), r * 0.08, Qt::SolidLine, Qt::FlatCap));
        // drawArc counts in sixteenths of a degree; the negative span from the sweep runs
        // clockwise.
        p.drawArc(circle(radius), qRound(arc->startDeg * 16), qRound(arc->spanDeg * 16));
    }
}

void DialGauge::drawScale(QPainter& p, double r) const {
    const QFont labelFont = scaledFont(r, 0.13);
    const QFontMetricsF fm(labelFont);
    const double labelRadius = r * 0.60;
    const double widest = std::max(fm.horizontalAdvance(QString::number(minimum())),
                                   fm.horizontalAdvance(QString::number(maximum())));
    // Label spacing is measured along the arc at 1.15 times the wider end label, not along a
    // straight line.
    const double step =
        labelStep(range(), intervalsFor(labelArcLength(labelRadius), widest * 1.15));
    // For example, step 10 gives minor ticks every 2 and step 20 gives them every 5.
    const double minorStep = step / minorDivisions(step);
    p.setPen(QPen(palette::kMarks, std::max(1.0, r * 0.012), Qt::SolidLine, Qt::FlatCap));
    for (double v : ticks(range(), minorStep)) {
        const double a = dialAngle(v, range());
        // Minor ticks reach from 0.81r to 0.88r. The major ticks below are drawn afterwards,
        // longer and thicker, over the minor ticks that share their values.
        p.drawLine(polar(r * 0.88, a), polar(r * 0.81, a));
    }
    p.setPen(QPen(palette::kMarks, std::max(1.5, r * 0.03), Qt::SolidLine, Qt::FlatCap));
    p.setFont(labelFont);
    for (double v : labelledValues(range(), step)) {
        const double a = dialAngle(v, range());
        p.drawLine(polar(r * 0.88, a), polar(r * 0.74, a));
        const QString text = QString::fromStdString(tickLabel(v, step));
        const QPointF c = polar(labelRadius, a);
        // Each label is centred in a box twice the wider end label wide around its point on the
        // label circle.
        p.drawText(QRectF(c.x() - widest, c.y() - fm.height() / 2, 2 * widest, fm.height()),
                   Qt::AlignCenter, text);
    }
}

void DialGauge::drawCaption(QPainter& p, double r) const {
    // Below the hub the needle never passes: the sweep leaves the bottom quarter free.
    p.setPen(palette::kDimText);
    p.setFont(scaledFont(r, 0.14, true));
    p.drawText(QRectF(-r * 0.4, r * 0.12, r * 0.8, r * 0.2), Qt::AlignCenter, caption());
    p.setFont(scaledFont(r, 0.11));
    p.drawText(QRectF(-r * 0.5, r * 0.31, r, r * 0.18), Qt::AlignCenter, unit());
}

void DialGauge::drawValue(QPainter& p, double r) const {
    const QString text = QString::fromStdString(widgets::valueText(value(), decimals()));
    const QRectF box(-r * 0.42, r * 0.52, r * 0.84, r * 0.30);
    p.setPen(QPen(palette::kBezel, std::max(1.0, r * 0.015)));
    p.setBrush(palette::kValueBox);
    p.drawRoundedRect(box, r * 0.05, r * 0.05);
    QFont big = scaledFont(r, 0.25, true);
    // A long number shrinks to fit its box instead of spilling over the rim.
    const double fit = box.width() * 0.92 / QFontMetricsF(big).horizontalAdvance(text);
    if (fit < 1) big.setPixelSize(std::max(8, static_cast<int>(big.pixelSize() * fit)));
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

void DialGauge::drawNeedle(QPainter& p, double r) const {
    // The angle comes from the clamped value, so a NaN value points the needle at the minimum.
    const double a = dialAngle(value(), range());
    const QPointF tip = polar(r * 0.86, a);
    // The tail reaches 0.16r behind the hub and the sides sit 0.035r across it. The tail corners
    // take 60% of that half-width, so the needle tapers both ways from the hub.
    const QPointF back = polar(r * 0.16, a + 180);
    const QPointF left = polar(r * 0.035, a + 90);
    const QPointF right = polar(r * 0.035, a - 90);
    QPainterPath needle;
    needle.moveTo(tip);
    needle.lineTo(left);
    needle.lineTo(back + left * 0.6);
    needle.lineTo(back + right * 0.6);
    needle.lineTo(right);
    needle.closeSubpath();
    p.setPen(QPen(palette::kNeedle.darker(150), std::max(1.0, r * 0.01)));
    p.setBrush(palette::kNeedle);
    p.drawPath(needle);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kBezel.lighter(130));
    // The hub cap is drawn last and covers the needle's root.
    p.drawEllipse(circle(r * 0.07));
}

}  // namespace cs::widgets
