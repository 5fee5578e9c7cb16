/*
 * Stores the nodes of a measurement and keeps its running sums in step with every append.
 * appendLive thins a recording, appendPlain adds a bare node, and appendWithClass also feeds the
 * value sums. t_meetdatalist builds its entries through appendWithClass, so each copy's sums are
 * rebuilt from its own nodes.
 */
#include "measurement/meetdata.h"

namespace cs::measurement {

void t_meetdata::addSampleSums(const t_sample& s) {
    const float petrol = s.petrolTime - s.petrolOffset;
    sums_.map.add(s.map);
    sums_.petrol.add(petrol);
    sums_.petrolTimesMap.add(petrol * s.map);
    sums_.mapSquared.add(s.map * s.map);
    sums_.temperature.add(s.coolant);
}

void t_meetdata::addValueSums(const t_sample& s, float value) {
    sums_.value.add(value);
    sums_.valueTimesMap.add(value * s.map);
}

void t_meetdata::appendLive(const t_sample& sample) {
    if (sample.engineSpeed == 0.0f) return;
    // Compared with the last stored node: for equal samples A, B, C, both A and B become nodes and
    // C only moves B's time stamp. The sums are not touched in that last case.
    if (!nodes_.empty() && samplesEqual(sample, nodes_.back().sample)) {
        if (repeat_) {
            nodes_.back().sample.time = sample.time;
            return;
        }
        repeat_ = true;
    } else {
        repeat_ = false;
    }
    appendPlain(sample);
}

void t_meetdata::appendPlain(const t_sample& sample) {
    nodes_.push_back(t_datalist{sample, 0.0f, kClassUnset});
    addSampleSums(sample);
}

void t_meetdata::appendWithClass(const t_sample& sample, int32_t nodeClass, float value) {
    nodes_.push_back(t_datalist{sample, value, nodeClass});
    addSampleSums(sample);
    addValueSums(sample, value);
}

void t_meetdata::recomputeValueAccumulators() {
    sums_.value.clear();
    sums_.valueTimesMap.clear();
    // Needed after node values are changed through node(i), which does not update the sums.
    for (const auto& n : nodes_) addValueSums(n.sample, n.value);
}

void t_meetdatalist::append(const t_meetdata& measurement) {
    t_meetdata copy;
    // The copy starts with its repeat flag false, whatever the source's flag was.
    for (const auto& n : measurement.nodes()) copy.appendWithClass(n.sample, n.nodeClass, n.value);
    entries_.push_back(std::move(copy));
}

}  // namespace cs::measurement
