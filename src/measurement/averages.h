#pragma once
// The two small averaging helpers shared by the recording and the analysis.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cs::measurement {

// Running mean with a single-precision sum.
class t_gemiddelde {
  public:
    void clear() {
        sum_ = 0;
        count_ = 0;
    }
    void add(float value) {
        sum_ += value;
        ++count_;
    }
    float get() const { return count_ == 0 ? 0.0f : sum_ / static_cast<float>(count_); }
    float sum() const { return sum_; }
    int32_t count() const { return count_; }

  private:
    float sum_ = 0;
    int32_t count_ = 0;
};

// Fixed window of slots that all start at an initial value; the average always divides by
// the window size, so initial values count until they are overwritten.
class t_movingaverage {
  public:
    t_movingaverage(size_t slots, float initial);
    void add(float value);
    float average() const;
    size_t size() const { return slots_.size(); }

  private:
    std::vector<float> slots_;
    size_t position_ = 0;
};

}  // namespace cs::measurement
