#pragma once
// A panel meter: a light scale arc over a pivot hidden under the lower edge, a needle, and a
// strip below with the caption and the value. The window decides the range (it widens it as
// the value grows); the meter only draws the range it is given.
#include "widgets/instrument.h"

namespace cs::widgets {

class NeedleMeter : public Instrument {
    Q_OBJECT
  public:
    explicit NeedleMeter(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {260, 170}; }
    QSize minimumSizeHint() const override { return {150, 100}; }

    // The sweep of the needle: 55 degrees either side of straight up.
    static constexpr DialSweep kSweep{145, -110};

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    struct Layout {
        QRectF face, strip;
        QPointF pivot;
        double radius;
    };
    Layout layout() const;
    void drawScale(QPainter& p, const Layout& l) const;
    void drawStrip(QPainter& p, const Layout& l) const;
    void drawNeedle(QPainter& p, const Layout& l) const;
};

}  // namespace cs::widgets
