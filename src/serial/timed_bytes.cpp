#include "serial/timed_bytes.h"

#include <thread>

namespace cs::serial {

void LineClock::sleepUntil(Clock::time_point t) {
    std::this_thread::sleep_until(t);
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
    const auto now = clock_->now();
    size_t n = 0;
    while (n < max && !bytes_.empty() && bytes_.front().at <= now) {
        buffer[n++] = bytes_.front().byte;
        bytes_.pop_front();
    }
    return static_cast<long>(n);
}

}  // namespace cs::serial
