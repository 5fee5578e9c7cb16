#pragma once
// A horizontal bar gauge: the bar fills up to the value in the colour of the band that holds
// it, the bands run as a strip under the bar, the value is printed inside the bar.
#include "widgets/instrument.h"

namespace cs::widgets {

class BarGauge : public Instrument {
    Q_OBJECT
  public:
    explicit BarGauge(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {280, 70}; }
    QSize minimumSizeHint() const override { return {140, 46}; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void drawScale(QPainter& p, const QRectF& bar) const;
    QColor fillColour() const;
};

// Colour of the last band that holds the value, none when no band does.
std::optional<Rgb> bandColourAt(const std::vector<Band>& bands, double value);

}  // namespace cs::widgets
