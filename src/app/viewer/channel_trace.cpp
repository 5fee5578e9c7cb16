/*
 * Draws one datalog channel on a QCustomPlot axis pair. draw converts the series into clamped plot
 * pixels, with step corners added when asked. A thinned series is then set pixel by pixel into the
 * scratch image shared by all the window's traces and laid over the plot. Any other series is
 * stroked as polylines. A point that is not a number splits the line in either path, and the key
 * and value ranges offered for autoscaling come from the series' first and last seconds and its
 * extreme values.
 */
#include "app/viewer/channel_trace.h"

#include <algorithm>
#include <cmath>

#include "app/viewer/column_line.h"

namespace cs::app {

namespace {

// How far beyond its rectangle a trace is followed: a damaged datalog's enormous values stay
// far from what would overflow, and the line still leaves the plot at its edge.
constexpr double kOutside = 1000;

// Infinite coordinates count as not a number too, so they break the line just as NaN does.
bool isNumber(const QPointF& p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

}  // namespace

ChannelTrace::ChannelTrace(QCPAxis* keyAxis, QCPAxis* valueAxis, std::shared_ptr<QImage> scratch)
    : QCPAbstractPlottable(keyAxis, valueAxis), scratch_(std::move(scratch)) {
    setSelectable(QCP::stNone);
}

double ChannelTrace::selectTest(const QPointF&, bool, QVariant*) const {
    return -1;  // traces are not selected; the cursor reads them
}

// This relies on the seconds being in rising order; an empty series reports no range.
QCPRange ChannelTrace::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = size() > 0;
    if (!foundRange) return {};
    return {series_.seconds.front(), series_.seconds.back()};
}

// The key range and sign domain passed in are not used: the range always covers every value.
QCPRange ChannelTrace::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = size() > 0;
    if (!foundRange) return {};
    const auto [low, high] = std::minmax_element(series_.values.begin(), series_.values.end());
    return {*low, *high};
}

std::vector<QPointF> ChannelTrace::pixelPoints() const {
    const QRect area = clipRect();
    std::vector<QPointF> points;
    // Stepped traces can gain one extra corner point before each sample, hence twice the room.
    points.reserve(steps_ ? 2 * size() : size());
    for (std::size_t i = 0; i < size(); ++i) {
        QPointF p(mKeyAxis->coordToPixel(series_.seconds[i]),
                  mValueAxis->coordToPixel(series_.values[i]));
        // Only finite points are clamped; the others must stay non-numbers to keep marking breaks.
        if (isNumber(p))
            p = QPointF(std::clamp(p.x(), area.left() - kOutside, area.right() + kOutside),
                        std::clamp(p.y(), area.top() - kOutside, area.bottom() + kOutside));
        // The corner keeps the previous height up to the new time, so (10, 50) followed by (20,
        // 30) becomes (10, 50), (20, 50), (20, 30).
        if (steps_ && !points.empty() && isNumber(p) && isNumber(points.back()))
            points.emplace_back(p.x(), points.back().y());
        points.push_back(p);
    }
    return points;
}

void ChannelTrace::draw(QCPPainter* painter) {
    if (size() == 0 || !mKeyAxis || !mValueAxis) return;
    const auto points = pixelPoints();
    if (series_.thinned)
        setPixels(painter, points);
    else
        stroke(painter, points);
}

void ChannelTrace::stroke(QCPPainter* painter, const std::vector<QPointF>& points) const {
    applyDefaultAntialiasingHint(painter);
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    auto begin = points.begin();
    while (begin != points.end()) {
        // Each run of numbers up to the next non-number is one polyline; a run of a single point
        // draws nothing, and the breaking point itself is skipped.
        const auto end = std::find_if_not(begin, points.end(), isNumber);
        if (end - begin > 1) painter->drawPolyline(&*begin, static_cast<int>(end - begin));
        begin = end == points.end() ? end : end + 1;
    }
}

void ChannelTrace::setPixels(QCPPainter* painter, const std::vector<QPointF>& points) {
    const QRect area = clipRect();
    // The image is made in device pixels: a 400 by 300 area at a ratio of 1.5 needs 600 by 450.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size(static_cast<int>(std::ceil(area.width() * scale)),
                     static_cast<int>(std::ceil(area.height() * scale)));
    if (size.isEmpty()) return;
    QImage& image = *scratch_;
    // The shared image only grows, so one large enough for any earlier trace is reused; the fill
    // clears what the previous trace set.
    if (image.width() < size.width() || image.height() < size.height())
        image = QImage(size.expandedTo(image.size()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // With ratio 1 the bits are plain device pixels while lines are set; the real ratio is
    // restored before drawing so the image maps back onto the logical area.
    image.setDevicePixelRatio(1);
    // The stride comes from bytesPerLine at four bytes a pixel, and can exceed the width when the
    // image is larger than this area.
    const viewer::PixelImage pixels{reinterpret_cast<uint32_t*>(image.bits()), size.width(),
                                    size.height(),
                                    static_cast<std::size_t>(image.bytesPerLine()) / 4};
    auto inImage = [&](const QPointF& p) { return (p - QPointF(area.topLeft())) * scale; };
    auto setAll = [&](uint32_t colour) {
        for (std::size_t i = 1; i < points.size(); ++i) {
            if (!isNumber(points[i - 1]) || !isNumber(points[i])) continue;
            const QPointF a = inImage(points[i - 1]), b = inImage(points[i]);
            viewer::setLine(pixels, a.x(), a.y(), b.x(), b.y(), colour);
        }
    };
    // The colour is premultiplied to match the image's format.
    setAll(qPremultiply(mPen.color().rgba()));
    image.setDevicePixelRatio(scale);
    // Only the top-left part the size covers is copied, even when the scratch image is larger.
    painter->drawImage(QRectF(area.topLeft(), QSizeF(size) / scale), image,
                       QRectF(QPointF(0, 0), QSizeF(size)));
}

void ChannelTrace::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(mPen);
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

}  // namespace cs::app
