#pragma once
// One channel of the datalog viewer on its plot: a line through the series' points. Zoomed out,
// the series holds each pixel column's extremes, and the line is set pixel by pixel, column by
// column, into an image laid over the plot. Qt's rasteriser works row by row, and a line that
// runs up and down in every column is its costliest shape: stroking it took several times as
// long as everything else the plot draws. Zoomed in, the few samples are stroked smooth.
#include <qcustomplot.h>

#include <QImage>
#include <memory>

#include "app/viewer/viewer_data.h"

namespace cs::app {

class ChannelTrace : public QCPAbstractPlottable {
  public:
    // The traces of one window draw one after another, so they share the image they set
    // their pixels in: made once, it is ready for every later drawing.
    ChannelTrace(QCPAxis* keyAxis, QCPAxis* valueAxis, std::shared_ptr<QImage> scratch);

    void setSeries(viewer::Series series) { series_ = std::move(series); }
    const viewer::Series& series() const { return series_; }
    std::size_t size() const { return series_.seconds.size(); }
    void clear() { series_ = {}; }
    // A value holds until the next sample (a flag), rather than changing along a slope.
    void setSteps(bool steps) { steps_ = steps; }

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

  protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

  private:
    // The series' points in the plot's pixels; a point that is not a number ends a piece of line.
    std::vector<QPointF> pixelPoints() const;
    void stroke(QCPPainter* painter, const std::vector<QPointF>& points) const;
    void setPixels(QCPPainter* painter, const std::vector<QPointF>& points);

    viewer::Series series_;
    bool steps_ = false;
    std::shared_ptr<QImage> scratch_;
};

}  // namespace cs::app
