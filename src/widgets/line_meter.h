#pragma once
// A straight meter whose scale is split into coloured regions (the bands), with a peak marker:
// a pointer above the scale and a line across it in the colour the window gives it, and the
// marker's value printed at the right.
#include "widgets/instrument.h"

namespace cs::widgets {

class LineMeter : public Instrument {
    Q_OBJECT
  public:
    explicit LineMeter(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 90}; }
    QSize minimumSizeHint() const override { return {160, 60}; }

    // The marker is the meter's value; its colour usually is that of the region holding it.
    QColor markerColour() const { return marker_; }
    void setMarkerColour(const QColor& colour);
    // Whether the scale carries numbers (the static page hides them).
    void setScaleLabelsVisible(bool visible);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void drawScale(QPainter& p, const QRectF& bar) const;
    void drawMarker(QPainter& p, const QRectF& bar) const;
    QColor marker_{Qt::white};
    bool labels_ = true;
};

}  // namespace cs::widgets
