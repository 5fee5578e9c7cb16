#pragma once
// Bytes on their way to a reader, each readable from its own time on. The in-memory ports
// (the tests' FakePort, the simulator's SimPort) deliver their far end's bytes through it.
#include <deque>

#include "serial/serial_port.h"

namespace cs::serial {

class TimedBytes {
  public:
    void push(Clock::time_point at, uint8_t byte) { bytes_.push_back({at, byte}); }
    bool empty() const { return bytes_.empty(); }
    // Time the last queued byte becomes readable.
    Clock::time_point lastTime() const {
        return bytes_.empty() ? Clock::time_point{} : bytes_.back().at;
    }
    // Drops what has already arrived; bytes still on their way come later.
    void dropArrived();
    // Waits for the first byte up to the deadline, then takes every byte that has arrived, up
    // to max. Returns the count, 0 at the deadline.
    [[nodiscard]] long read(uint8_t* buffer, size_t max, Clock::time_point deadline);

  private:
    struct Pending {
        Clock::time_point at;
        uint8_t byte;
    };
    std::deque<Pending> bytes_;
};

}  // namespace cs::serial
