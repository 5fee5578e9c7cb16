#pragma once
// The points of a scrolling trace without Qt: each step appends the newest value on the right
// and the older points move left by a fixed spacing. The buffer keeps more points than a
// wide screen shows, so making the window narrower and wider again loses no history.
#include <cstddef>
#include <deque>

namespace cs::widgets {

class ScopeBuffer {
  public:
    explicit ScopeBuffer(std::size_t capacity = 2048);

    // Appends value; returns whether the newest `visible` points look different now. A trace
    // that shows one flat line at the same value does not change when it scrolls.
    bool push(double value, std::size_t visible);
    void clear();

    std::size_t size() const { return points_.size(); }
    double at(std::size_t i) const { return points_[i]; }
    double newest() const { return points_.empty() ? 0.0 : points_.back(); }

    // How many points a trace width wide shows with spacing between them.
    static std::size_t visibleCount(double width, double spacing);
    // Index of the first point in view.
    std::size_t firstVisible(std::size_t visible) const;
    // x of point i with the newest point on the right edge of a trace width wide.
    double xOf(std::size_t i, double width, double spacing) const;

  private:
    std::size_t capacity_;
    std::deque<double> points_;
    std::size_t sameRun_ = 0;  // trailing points equal to the newest
};

}  // namespace cs::widgets
