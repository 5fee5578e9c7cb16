#pragma once
// Read time-outs as the K-line layer defines them: a read of n bytes ends when n bytes have
// arrived, when the total time (per byte x n + constant) has run out, or, when an interval is
// set, when more than that interval passes between two bytes. A read may also end as soon as
// the frame it is reading is complete: the bytes delivered are the same, only the wait for
// the total time-out after a complete frame is saved.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "serial/serial_port.h"

namespace cs::link {

struct ReadTimeouts {
    std::chrono::microseconds interval{0};  // 0: not used
    std::chrono::microseconds perByte{0};
    std::chrono::microseconds constant{0};
};

// Write time-out of every profile: 10 ms per byte plus 10 ms.
std::chrono::milliseconds writeTimeout(size_t bytes);

// Profiles 0..3; nullptr for any other number.
const ReadTimeouts* timeoutProfile(int profile);

enum class ReadEnd { Count, Frame, Interval, Total, PortFailed };

struct ReadOutcome {
    long received = 0;  // -1 when the port failed before any byte
    ReadEnd end = ReadEnd::Total;
};

ReadOutcome timedRead(serial::SerialPort& port, uint8_t* buffer, size_t count,
                      const ReadTimeouts& t, bool endOnCompleteFrame = true);

}  // namespace cs::link
