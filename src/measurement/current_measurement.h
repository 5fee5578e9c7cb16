#pragma once
// The measurement shared by the communication thread (which appends live samples) and the
// user-interface thread (which counts, saves, loads, copies and replaces it). One lock keeps
// every access whole; file input and output happen outside the lock on a private copy so a
// slow disk never stalls the sampling.
#include <memory>
#include <mutex>
#include <string>

#include "measurement/meetdata.h"

namespace cs::measurement {

class CurrentMeasurement {
  public:
    CurrentMeasurement();

    void appendLive(const t_sample& sample);
    size_t count() const;
    // New ECU samples handed to appendLive since the measurement was started, also those the
    // thinning merged into a stored node or dropped (engine speed 0).
    size_t liveSamples() const;
    // Saves the nodes as they are at the moment of the call.
    int save(const std::string& path) const;
    // Reads the file first, then appends what was read in one step (also the records read
    // before a failing one).
    [[nodiscard]] int load(const std::string& path);
    // Deep copy of the whole measurement.
    t_meetdata snapshot() const;
    // The analysis copy: every node with a non-zero engine speed, appended as a plain sample.
    t_meetdata copyForAnalysis() const;
    // Destroys the measurement and starts an empty one.
    void replace();

  private:
    mutable std::mutex mutex_;
    std::unique_ptr<t_meetdata> data_;
    size_t liveSamples_ = 0;
};

t_meetdata copyForAnalysis(const t_meetdata& measurement);

}  // namespace cs::measurement
