#pragma once
// A round gauge: coloured bands on the rim, labelled ticks, a needle, the caption and unit in
// the upper half and the value printed large in the gap at the bottom.
#include "widgets/instrument.h"

namespace cs::widgets {

class DialGauge : public Instrument {
    Q_OBJECT
  public:
    explicit DialGauge(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {200, 200}; }
    QSize minimumSizeHint() const override { return {130, 130}; }
    bool hasHeightForWidth() const override { return false; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void drawFace(QPainter& p, double r) const;
    void drawBands(QPainter& p, double r) const;
    void drawScale(QPainter& p, double r) const;
    void drawCaption(QPainter& p, double r) const;
    void drawValue(QPainter& p, double r) const;
    void drawNeedle(QPainter& p, double r) const;
};

}  // namespace cs::widgets
