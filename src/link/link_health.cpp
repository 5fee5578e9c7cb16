/*
 * Keeps link figures over a sliding window of kWindowSeconds. Each second has one bucket in a
 * ring, indexed by the second modulo the window, and a bucket still holding an older second is
 * reset before use. The note methods add to the current bucket under the mutex, so other threads
 * can call figures at any time; figures sums the buckets still inside the window.
 */
#include "link/link_health.h"

#include <cmath>
#include <utility>

namespace cs::link {

LinkHealth::LinkHealth(HealthClock clock) : clock_(std::move(clock)) {}

int64_t LinkHealth::currentSecond() const {
    using namespace std::chrono;
    return duration_cast<seconds>(clock_().time_since_epoch()).count();
}

LinkHealth::Bucket& LinkHealth::bucketForNow() {
    const int64_t second = currentSecond();
    Bucket& bucket = buckets_[static_cast<size_t>(second % kWindowSeconds)];
    // Seconds one window apart share a slot, so the first note in the later second throws away the
    // counts of the earlier one.
    if (bucket.second != second) bucket = Bucket{second};
    return bucket;
}

void LinkHealth::noteExchange(std::chrono::microseconds roundTrip) {
    std::lock_guard lock(mutex_);
    Bucket& bucket = bucketForNow();
    ++bucket.exchanges;
    bucket.roundTripUs += roundTrip.count();
}

void LinkHealth::noteRetry() {
    std::lock_guard lock(mutex_);
    ++bucketForNow().retries;
}

void LinkHealth::noteConnection() {
    std::lock_guard lock(mutex_);
    // The first connection is not counted; only connections made after one has already succeeded
    // count as reconnections.
    if (everConnected_) ++bucketForNow().reconnections;
    everConnected_ = true;
}

LinkHealthFigures LinkHealth::figures() const {
    std::lock_guard lock(mutex_);
    const int64_t second = currentSecond();
    LinkHealthFigures out;
    for (const Bucket& bucket : buckets_) {
        // Skips unused slots, slots stamped later than now, and slots older than the window.
        // Reading never resets a stale slot; it only passes over it.
        if (bucket.second < 0 || bucket.second > second || bucket.second <= second - kWindowSeconds)
            continue;
        out.retries += bucket.retries;
        out.reconnections += bucket.reconnections;
        // The running second is still filling: the rate comes from the one before it.
        if (bucket.second == second - 1 && bucket.exchanges > 0) {
            out.exchangesPerSecond = bucket.exchanges;
            // This is the average over the last full second. For example, 20 exchanges totalling
            // 100000 us give 100000 / 20 / 1000 = 5 ms.
            out.roundTripMs = static_cast<double>(bucket.roundTripUs) / bucket.exchanges / 1000.0;
        }
    }
    return out;
}

namespace {

// Whole milliseconds; a line faster than that (a simulator, a short cable at 57600 baud with a
// quick ECU) says so instead of showing 0.
std::string roundTripText(const std::optional<double>& ms) {
    // Empty when figures found no exchanges in the last full second.
    if (!ms) return "-- ms";
    if (*ms < 0.5) return "<1 ms";
    return std::to_string(std::lround(*ms)) + " ms";
}

}  // namespace

std::string describeLinkHealth(const LinkHealthFigures& figures) {
    return "Link: " + std::to_string(figures.exchangesPerSecond) + " exchanges/s, round trip " +
           roundTripText(figures.roundTripMs) + ", " + std::to_string(figures.retries) +
           (figures.retries == 1 ? " retry, " : " retries, ") +
           std::to_string(figures.reconnections) +
           (figures.reconnections == 1 ? " reconnection" : " reconnections") +
           " in the last minute";
}

}  // namespace cs::link
