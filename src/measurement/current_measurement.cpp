/*
 * Keeps one heap-held measurement behind a single mutex, and each method locks it only for its own
 * step. save encodes under the lock but writes the file after releasing it. load reads the file
 * before taking the lock. replace swaps in a fresh measurement and frees the old one after
 * unlocking.
 */
#include "measurement/current_measurement.h"

#include <utility>

#include "common/atomic_file.h"
#include "measurement/datalog_file.h"

namespace cs::measurement {

CurrentMeasurement::CurrentMeasurement() : data_(std::make_unique<t_meetdata>()) {}

void CurrentMeasurement::appendLive(const t_sample& sample) {
    std::lock_guard lock(mutex_);
    data_->appendLive(sample);
    // Counted on every call, even when appendLive merges or drops the sample.
    ++liveSamples_;
}

size_t CurrentMeasurement::count() const {
    std::lock_guard lock(mutex_);
    return data_->count();
}

size_t CurrentMeasurement::liveSamples() const {
    std::lock_guard lock(mutex_);
    return liveSamples_;
}

int CurrentMeasurement::save(const std::string& path) const {
    std::vector<uint8_t> image;
    {
        std::lock_guard lock(mutex_);
        // The encoded image is a private copy, so the slow write below runs unlocked while
        // sampling goes on.
        image = encodeDatalog(*data_);
    }
    return writeFileAtomic(path, image) ? kDatalogOk : kDatalogCannotOpen;
}

int CurrentMeasurement::load(const std::string& path) {
    t_meetdata read;
    // The whole file is read before locking; its result code is returned even when records were
    // taken over.
    const int code = loadDatalog(path, read);
    std::lock_guard lock(mutex_);
    // Into an empty measurement the file's samples are taken over as they are, so a large
    // datalog is never held twice.
    if (data_->empty())
        *data_ = std::move(read);
    else
        for (const auto& node : read.nodes()) data_->appendPlain(node.sample);
    return code;
}

t_meetdata CurrentMeasurement::snapshot() const {
    std::lock_guard lock(mutex_);
    return *data_;
}

t_meetdata CurrentMeasurement::copyForAnalysis() const {
    std::lock_guard lock(mutex_);
    return measurement::copyForAnalysis(*data_);
}

void CurrentMeasurement::replace() {
    auto fresh = std::make_unique<t_meetdata>();
    std::unique_ptr<t_meetdata> old;
    {
        std::lock_guard lock(mutex_);
        // The old measurement leaves the lock scope in old, so freeing a large one never blocks
        // appendLive.
        old = std::exchange(data_, std::move(fresh));
        liveSamples_ = 0;
    }
    // old is destroyed here, outside the lock.
}

t_meetdata copyForAnalysis(const t_meetdata& measurement) {
    t_meetdata copy;
    for (const auto& node : measurement.nodes())
        if (node.sample.engineSpeed != 0.0f) copy.appendPlain(node.sample);
    return copy;
}

}  // namespace cs::measurement
