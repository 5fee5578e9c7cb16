#pragma once
// A scrolling trace of one channel: at each step it asks for the next value, draws it at the
// right edge and moves the older points to the left. Grid lines carry labels ("+5%", "0%",
// "-5%"); the newest value is printed in the corner.
#include <QTimer>
#include <functional>

#include "widgets/instrument.h"
#include "widgets/scope_buffer.h"

namespace cs::widgets {

class ScopeTrace : public Instrument {
    Q_OBJECT
  public:
    using NeedData = std::function<double()>;

    explicit ScopeTrace(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {320, 140}; }
    QSize minimumSizeHint() const override { return {160, 80}; }

    // Asked once per step for the value to append.
    void setNeedData(NeedData needData) { needData_ = std::move(needData); }
    // Labelled grid lines; without them the ticks of the range are used.
    void setLevels(std::vector<std::pair<double, QString>> levels);
    // Runs the steps on a timer of the given interval, or stops them.
    void setRunning(bool running);
    bool isRunning() const { return timer_.isActive(); }
    void setStepInterval(int ms) { timer_.setInterval(ms); }
    // Pixels between two points of the trace.
    static constexpr int kPointSpacing = 3;

    // One step: ask for a value and scroll it in.
    void step();
    const ScopeBuffer& points() const { return buffer_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    // The screen, and inside it the band the range maps onto (room for the edge labels).
    QRectF screenRect() const;
    QRectF plotRect() const;
    std::size_t visiblePoints() const;
    void drawGrid(QPainter& p, const QRectF& plot) const;
    void drawTrace(QPainter& p, const QRectF& plot) const;
    void drawReadout(QPainter& p, const QRectF& screen) const;
    NeedData needData_;
    ScopeBuffer buffer_;
    QTimer timer_;
    std::vector<std::pair<double, QString>> levels_;
};

}  // namespace cs::widgets
