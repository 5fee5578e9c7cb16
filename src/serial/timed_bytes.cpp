#include "serial/timed_bytes.h"

#include <thread>

namespace cs::serial {

void TimedBytes::dropArrived() {
    const auto now = Clock::now();
    while (!bytes_.empty() && bytes_.front().at <= now) bytes_.pop_front();
}

long TimedBytes::read(uint8_t* buffer, size_t max, Clock::time_point deadline) {
    if (bytes_.empty() || bytes_.front().at > deadline) {
        std::this_thread::sleep_until(deadline);
        return 0;
    }
    std::this_thread::sleep_until(bytes_.front().at);
    const auto now = Clock::now();
    size_t n = 0;
    while (n < max && !bytes_.empty() && bytes_.front().at <= now) {
        buffer[n++] = bytes_.front().byte;
        bytes_.pop_front();
    }
    return static_cast<long>(n);
}

}  // namespace cs::serial
