#pragma once
// A measurement: the recorded samples in order, each with the class and value the analysis
// gives it, and running sums over the stored samples.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "measurement/averages.h"
#include "measurement/sample.h"

namespace cs::measurement {

// Node classes written by the analysis.
enum NodeClass : int32_t {
    kClassUnset = 0,
    kClassSteady = 1,
    kClassTransient = 2,
    kClassExcluded = 3,
};

// One stored sample with the per-sample quantities of the analysis.
struct t_datalist {
    t_sample sample;
    float value = 0;  // derived by the analysis, 0 when recorded
    int32_t nodeClass = kClassUnset;
};

struct MeasurementAccumulators {
    t_gemiddelde map;             // MAP
    t_gemiddelde petrol;          // petrol injection time - petrol time offset
    t_gemiddelde petrolTimesMap;  // (petrol injection time - offset) * MAP
    t_gemiddelde mapSquared;      // MAP * MAP
    t_gemiddelde temperature;     // coolant temperature
    t_gemiddelde value;           // node value (appends with class and value only)
    t_gemiddelde valueTimesMap;   // node value * MAP (appends with class and value only)
};

// Nodes are kept in a deque: appending never moves stored nodes, never walks the list, and
// destroying a long measurement needs no recursion.
class t_meetdata {
  public:
    // Recording: drops samples with engine speed 0 and stores a run of equal samples as two
    // nodes (the first, and one carrying the time stamp of the latest repeat).
    void appendLive(const t_sample& sample);
    // Loading and copying: always a new node with class 0 and value 0.
    void appendPlain(const t_sample& sample);
    // Copies made by the analysis: all seven accumulators are updated.
    void appendWithClass(const t_sample& sample, int32_t nodeClass, float value);

    size_t count() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    const t_datalist& node(size_t i) const { return nodes_[i]; }
    t_datalist& node(size_t i) { return nodes_[i]; }
    const std::deque<t_datalist>& nodes() const { return nodes_; }
    bool repeatFlag() const { return repeat_; }
    const MeasurementAccumulators& sums() const { return sums_; }

    // Clears the value accumulators and refills them from the nodes' current values.
    void recomputeValueAccumulators();

    // Binary datalog: 0 ok, 1 file cannot be created, 2 count not written, 3 record not written.
    [[nodiscard]] int save(const std::string& path) const;
    // Appends the samples of a datalog (binary, or the text form by name): 0 ok, 1 cannot open,
    // 2 count unreadable, 3 a record unreadable (the records before it stay).
    [[nodiscard]] int load(const std::string& path);

  private:
    void addSampleSums(const t_sample& sample);
    void addValueSums(const t_sample& sample, float value);

    std::deque<t_datalist> nodes_;
    bool repeat_ = false;
    MeasurementAccumulators sums_;
};

// Transient segments of one analysis; each entry is a deep copy built by appending every node
// with its class and value.
class t_meetdatalist {
  public:
    void append(const t_meetdata& measurement);
    size_t count() const { return entries_.size(); }
    const t_meetdata& operator[](size_t i) const { return entries_[i]; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

  private:
    std::vector<t_meetdata> entries_;
};

}  // namespace cs::measurement
