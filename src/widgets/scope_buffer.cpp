/*
 * Holds trace values in a deque capped at capacity_ (at least 2), dropping the oldest first. It
 * maps indices to x with the newest point on the right edge. sameRun_ lets push report when
 * scrolling would leave the view unchanged.
 */
#include "widgets/scope_buffer.h"

#include <algorithm>
#include <cmath>

namespace cs::widgets {

ScopeBuffer::ScopeBuffer(std::size_t capacity) : capacity_(std::max<std::size_t>(2, capacity)) {}

// Example: with visible 3, points 5, 5, 5 and sameRun_ 3, pushing 5 returns false.
bool ScopeBuffer::push(double value, std::size_t visible) {
    const bool same = !points_.empty() && points_.back() == value;
    // Before this push, the last `visible` points were already this one value.
    const bool flatInView = same && sameRun_ >= visible;
    sameRun_ = same ? sameRun_ + 1 : 1;
    points_.push_back(value);
    while (points_.size() > capacity_) points_.pop_front();
    sameRun_ = std::min(sameRun_, points_.size());
    return !flatInView;
}

void ScopeBuffer::clear() {
    points_.clear();
    sameRun_ = 0;
}

std::size_t ScopeBuffer::visibleCount(double width, double spacing) {
    // Zero, negative or NaN sizes give the floor of 2.
    if (!(width > 0) || !(spacing > 0)) return 2;
    // A width of 100 with spacing 3 gives floor(33.3) + 1 = 34 points.
    return std::max<std::size_t>(2, static_cast<std::size_t>(std::floor(width / spacing)) + 1);
}

std::size_t ScopeBuffer::firstVisible(std::size_t visible) const {
    return points_.size() > visible ? points_.size() - visible : 0;
}

double ScopeBuffer::xOf(std::size_t i, double width, double spacing) const {
    return width - spacing * static_cast<double>(points_.size() - 1 - i);
}

}  // namespace cs::widgets
