/*
 * Draws the panel meter from one Layout that layout() derives from the widget size: the face, the
 * strip below it, the scale radius and the pivot. paintEvent hands the bezel and scale to
 * cachedFace, then draws the needle and the caption/value strip over that pixmap. Angles follow
 * kSweep: 145 degrees is the left end of the scale, and the negative span runs clockwise to 35
 * degrees, with 90 straight up.
 */
#include "widgets/needle_meter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace cs::widgets {

namespace {

const QColor kPaper{246, 243, 232};
constexpr double kSmallestCaption = 0.55;  // of the caption's normal size
const QColor kInk{25, 25, 25};
const QColor kMeterNeedle{200, 30, 20};

// Gives the point at this radius and angle from centre, with the angle counterclockwise from the
// positive x axis; y is negated because screen y grows downward, so 90 degrees is straight up.
QPointF polar(QPointF centre, double radius, double deg) {
    const double a = qDegreesToRadians(deg);
    return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

}  // namespace

NeedleMeter::NeedleMeter(QWidget* parent) : Instrument(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

NeedleMeter::Layout NeedleMeter::layout() const {
    Layout l;
    const QRectF all = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The strip takes 26 percent of the height but never less than 22 px, e.g. 26 px of a 100 px
    // widget, and 22 px rather than 15.6 px of a 60 px one.
    const double stripHeight = std::max(22.0, all.height() * 0.26);
    l.face = all.adjusted(0, 0, 0, -stripHeight);
    l.strip = QRectF(all.left(), l.face.bottom(), all.width(), stripHeight);
    const double labelRoom = fontPixels(l.face.height(), 0.13) * 1.4;
    const double halfSweep = qDegreesToRadians(std::abs(kSweep.spanDeg) / 2);
    // Height from the needle tip's reach down to the lowest scale mark at the sweep's ends.
    const double drop = 0.95 - 0.8 * std::cos(halfSweep);
    // This is the radius that fits across: the needle tips at 0.95 r reach sin(55 deg) to each
    // side, about 1.556 r in all, with label room kept at both edges. Example: a 300 px face with
    // 20 px of label room allows (300 - 40) / 1.556, about 167 px.
    const double byWidth = (l.face.width() - 2 * labelRoom) / (2 * 0.95 * std::sin(halfSweep));
    // This is the radius that fits in height, with drop about 0.491 for the 55 degree half sweep.
    // The 8 px are a 4 px margin above the upright tip and 4 px below the lowest scale mark.
    const double byHeight = (l.face.height() - labelRoom - 8) / drop;
    // The tighter bound wins, floored at 10 px.
    l.radius = std::max(10.0, std::min(byWidth, byHeight));
    // Height left over once the scale fits is shared equally above and below it. It is zero
    // whenever the height bound was the one that set the radius.
    const double spare = std::max(0.0, l.face.height() - labelRoom - 8 - drop * l.radius);
    // The pivot sits below the face so the needle swings over the whole scale height.
    l.pivot =
        QPointF(l.face.center().x(), l.face.top() + labelRoom + 4 + spare / 2 + 0.95 * l.radius);
    return l;
}

void NeedleMeter::paintEvent(QPaintEvent*) {
    const Layout l = layout();
    // Nothing drawn in this lambda reads value(), so the face holds the bezel, paper and scale.
    // The clip keeps band arcs and labels off the strip.
    const QPixmap& face = cachedFace([&](QPainter& p) {
        p.setPen(QPen(palette::kBezel, 2));
        p.setBrush(kPaper);
        p.drawRoundedRect(l.face.united(l.strip).adjusted(1, 1, -1, -1), 6, 6);
        p.setClipRect(l.face);
        drawScale(p, l);
    });
    QPainter p(this);
    p.drawPixmap(0, 0, face);
    p.setRenderHint(QPainter::Antialiasing);
    // save/restore confines the face clip to the needle, so the strip drawn afterwards is not
    // clipped away.
    p.save();
    p.setClipRect(l.face);
    drawNeedle(p, l);
    p.restore();
    drawStrip(p, l);
}

void NeedleMeter::drawScale(QPainter& p, const Layout& l) const {
    const double r = l.radius;
    // This square has radius 0.8 r around the pivot; the scale line runs on it, and the ticks and
    // bands start from it.
    const QRectF arcRect(l.pivot.x() - r * 0.8, l.pivot.y() - r * 0.8, 1.6 * r, 1.6 * r);
    for (const Band& b : bands()) {
        // A band for which bandArc gives no arc is not drawn.
        auto arc = bandArc(b, range(), kSweep);
        if (!arc) continue;
        // Each band is a 0.06 r wide arc on a 0.83 r circle, so it covers 0.80 r to 0.86 r, the
        // same ring as the minor ticks.
        p.setPen(QPen(toQColor(b.colour), r * 0.06, Qt::SolidLine, Qt::FlatCap));
        // Qt arc angles are in sixteenths of a degree, hence the factor 16.
        p.drawArc(arcRect.adjusted(-r * 0.03, -r * 0.03, r * 0.03, r * 0.03),
                  qRound(arc->startDeg * 16), qRound(arc->spanDeg * 16));
    }
    p.setPen(QPen(kInk, std::max(1.0, r * 0.008)));
    p.drawArc(arcRect, qRound(kSweep.startDeg * 16), qRound(kSweep.spanDeg * 16));

    const QFont labelFont = scaledFont(l.face.height(), 0.13);
    const QFontMetricsF fm(labelFont);
    // The wider end label sizes every label box. A spacing of 1.6 times that width along the scale
    // length at 0.8 r is what labelStep is fitted to; r = 167 gives about 256 px of arc.
    const double widest = std::max(fm.horizontalAdvance(QString::number(minimum())),
                                   fm.horizontalAdvance(QString::number(maximum())));
    const double arcLength = qDegreesToRadians(std::abs(kSweep.spanDeg)) * r * 0.8;
    const double step = labelStep(range(), intervalsFor(arcLength, widest * 1.6));
    p.setPen(QPen(kInk, std::max(1.0, r * 0.008), Qt::SolidLine, Qt::FlatCap));
    // Minor ticks run from 0.8 r to 0.86 r every step / minorDivisions(step); the labelled values
    // get longer marks drawn over them in the next loop.
    for (double v : ticks(range(), step / minorDivisions(step))) {
        const double a = dialAngle(v, range(), kSweep);
        p.drawLine(polar(l.pivot, r * 0.8, a), polar(l.pivot, r * 0.86, a));
    }
    p.setFont(labelFont);
    for (double v : labelledValues(range(), step)) {
        const double a = dialAngle(v, range(), kSweep);
        // Zero is where a finished correction rests; it gets the heaviest mark.
        p.setPen(
            QPen(kInk, std::max(1.5, r * (v == 0 ? 0.03 : 0.018)), Qt::SolidLine, Qt::FlatCap));
        p.drawLine(polar(l.pivot, r * 0.8, a), polar(l.pivot, r * 0.93, a));
        // The label centre sits 0.6 line heights beyond the major mark's outer end at 0.93 r. Its
        // box is 2 * widest wide, so any label up to the widest one fits centred.
        const QPointF c = polar(l.pivot, r * 0.93 + fm.height() * 0.6, a);
        p.drawText(QRectF(c.x() - widest, c.y() - fm.height() / 2, 2 * widest, fm.height()),
                   Qt::AlignCenter, QString::fromStdString(tickLabel(v, step)));
    }
}

void NeedleMeter::drawNeedle(QPainter& p, const Layout& l) const {
    const double a = dialAngle(value(), range(), kSweep);
    p.setPen(QPen(kMeterNeedle, std::max(2.0, l.radius * 0.018), Qt::SolidLine, Qt::RoundCap));
    // The needle runs from 0.2 r to 0.95 r, leaving out the part near the pivot; 0.95 r is the tip
    // reach that layout() sized the radius against.
    p.drawLine(polar(l.pivot, l.radius * 0.2, a), polar(l.pivot, l.radius * 0.95, a));
}

void NeedleMeter::drawStrip(QPainter& p, const Layout& l) const {
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kFace);
    // The strip is inset 3 px at the sides and bottom so it sits inside the bezel outline drawn
    // around face and strip.
    const QRectF strip = l.strip.adjusted(3, 0, -3, -3);
    p.drawRoundedRect(strip, 4, 4);
    const QString value = QString::fromStdString(widgets::valueText(this->value(), decimals()));
    QFont big = scaledFont(strip.height(), 0.72, true);
    const QFontMetricsF fmBig(big);
    // The value's room is its text width plus 0.4 strip heights of padding. The text ends 0.2
    // strip heights from the right edge, and the caption gets everything to the left of that room.
    const double valueWidth = fmBig.horizontalAdvance(value) + strip.height() * 0.4;
    QRectF valueRect = strip.adjusted(strip.width() - valueWidth, 0, -strip.height() * 0.2, 0);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(valueRect, Qt::AlignVCenter | Qt::AlignRight, value);

    QFont small = scaledFont(strip.height(), 0.45);
    const QRectF captionRect = strip.adjusted(strip.height() * 0.25, 0, -valueWidth, 0);
    // A caption that does not fit ("LPG Gain [%]" beside a two-digit value) is set smaller
    // before it is cut: a cut caption no longer says which correction the needle shows.
    const double needed = QFontMetricsF(small).horizontalAdvance(caption());
    if (needed > captionRect.width() && captionRect.width() > 0) {
        // Example: a caption needing 120 px in 90 px is set at 0.75 of its size. In 50 px the 0.42
        // ratio is raised to 0.55, and elidedText then cuts what still does not fit.
        const double shrink = std::max(kSmallestCaption, captionRect.width() / needed);
        // The pixel size is kept at 1 or more.
        small.setPixelSize(std::max(1, static_cast<int>(small.pixelSize() * shrink)));
    }
    const QString text =
        QFontMetricsF(small).elidedText(caption(), Qt::ElideRight, captionRect.width());
    p.setFont(small);
    p.setPen(palette::kDimText);
    p.drawText(captionRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace cs::widgets
