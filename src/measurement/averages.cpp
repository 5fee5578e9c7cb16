/*
 * Ring of slots: add overwrites the oldest slot, and average divides the whole sum by the slot
 * count.
 */
#include "measurement/averages.h"

namespace cs::measurement {

// A count of zero becomes one, so add's modulo and average's division never see zero.
t_movingaverage::t_movingaverage(size_t slots, float initial)
    : slots_(slots == 0 ? 1 : slots, initial) {}

void t_movingaverage::add(float value) {
    slots_[position_] = value;
    position_ = (position_ + 1) % slots_.size();
}

float t_movingaverage::average() const {
    float sum = 0;
    for (float v : slots_) sum += v;
    return sum / static_cast<float>(slots_.size());
}

}  // namespace cs::measurement
