#include "serial/timed_bytes.h"

#include <algorithm>
#include <thread>

namespace cs::serial {

// A sleep may end early where the system timer is coarse (Windows rounds to its tick); a byte
// due later must not be taken for a read that timed out, so the wait is only over when the
// clock says so.
void LineClock::sleepUntil(Clock::time_point t) {
    while (Clock::now() < t) std::this_thread::sleep_until(t);
}

LineClock& LineClock::steady() {
    static LineClock clock;
    return clock;
}

void TimedBytes::dropArrived() {
    const auto now = clock_->now();
    while (!bytes_.empty() && bytes_.front().at <= now) bytes_.pop_front();
}

long TimedBytes::read(uint8_t* buffer, size_t max, Clock::time_point deadline) {
    if (bytes_.empty() || bytes_.front().at > deadline) {
        clock_->sleepUntil(deadline);
        return 0;
    }
    clock_->sleepUntil(bytes_.front().at);
    // A sleep that overran the deadline does not make later bytes part of this read: a
    // driver returns at its time-out with what had come by then.
    const auto upTo = std::min(clock_->now(), deadline);
    size_t n = 0;
    while (n < max && !bytes_.empty() && bytes_.front().at <= upTo) {
        buffer[n++] = bytes_.front().byte;
        bytes_.pop_front();
    }
    return static_cast<long>(n);
}

}  // namespace cs::serial
