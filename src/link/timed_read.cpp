/*
 * Supplies write and read time-outs and performs one read under them. timedRead repeatedly asks
 * the port for the missing bytes, with a deadline that is the total deadline or, once a byte has
 * arrived, the earlier inter-byte deadline. The returned ReadOutcome says how many bytes came and
 * why the read ended.
 */
#include "link/timed_read.h"

#include <algorithm>

#include "link/message.h"

namespace cs::link {

using namespace std::chrono_literals;

std::chrono::milliseconds writeTimeout(size_t bytes) {
    // Example: 5 bytes give 10 x 5 + 10 = 60 ms.
    return std::chrono::milliseconds(10 * static_cast<long>(bytes) + 10);
}

const ReadTimeouts* timeoutProfile(int profile) {
    // Profile 0 is used right after opening; 1 before the wake-up pattern, 3 for the start of
    // communication, 2 for every later request. 1 to 3 carry the same values.
    static const ReadTimeouts kProfiles[4] = {
        {3ms, 2ms, 20ms},
        {0ms, 1ms, 20ms},
        {0ms, 1ms, 20ms},
        {0ms, 1ms, 20ms},
    };
    if (profile < 0 || profile > 3) return nullptr;
    return &kProfiles[profile];
}

ReadOutcome timedRead(serial::SerialPort& port, uint8_t* buffer, size_t count,
                      const ReadTimeouts& t, bool endOnCompleteFrame) {
    ReadOutcome out;
    const auto start = port.now();
    // Example: profile 0 and 10 bytes give 2 ms x 10 + 20 ms, so the read gives up 40 ms after it
    // starts.
    const auto total = start + t.perByte * static_cast<long>(count) + t.constant;
    auto lastByte = start;
    size_t got = 0;
    while (got < count) {
        auto deadline = total;
        // The interval applies only after the first byte; before that only the total deadline
        // bounds the wait.
        if (t.interval.count() > 0 && got > 0) deadline = std::min(deadline, lastByte + t.interval);
        long n = port.readSome(buffer + got, count - got, deadline);
        if (n < 0) {
            // Bytes already received are still reported; -1 only when the port failed before
            // anything arrived.
            out.received = got > 0 ? static_cast<long>(got) : -1;
            out.end = ReadEnd::PortFailed;
            return out;
        }
        if (n == 0) {
            out.received = static_cast<long>(got);
            // When the interval deadline equals the total one, the end is reported as Total.
            out.end = (deadline == total) ? ReadEnd::Total : ReadEnd::Interval;
            return out;
        }
        got += static_cast<size_t>(n);
        lastByte = port.now();
        if (endOnCompleteFrame && frameComplete(buffer, got)) {
            out.received = static_cast<long>(got);
            // A frame that exactly fills the requested count is reported as Count, not Frame.
            out.end = got == count ? ReadEnd::Count : ReadEnd::Frame;
            return out;
        }
    }
    out.received = static_cast<long>(got);
    out.end = ReadEnd::Count;
    return out;
}

}  // namespace cs::link
