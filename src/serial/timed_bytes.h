#pragma once
// Bytes on their way to a reader, each readable from its own time on. The in-memory ports
// (the tests' FakePort, the simulator's SimPort) deliver their far end's bytes through it.
#include <algorithm>
#include <deque>

#include "serial/serial_port.h"

namespace cs::serial {

// Time of an in-memory line: the steady clock with real waits. A fuzzer gives its line an
// InstantClock instead, so that time-outs cost no waiting.
class LineClock {
  public:
    virtual ~LineClock() = default;
    virtual Clock::time_point now() const { return Clock::now(); }
    virtual void sleepUntil(Clock::time_point t);
    static LineClock& steady();
};

// A clock that never waits: time stands still until someone waits, then jumps to the end of
// the wait.
class InstantClock : public LineClock {
  public:
    Clock::time_point now() const override { return now_; }
    void sleepUntil(Clock::time_point t) override { now_ = std::max(now_, t); }
    void advance(Clock::duration d) { now_ += d; }

  private:
    Clock::time_point now_ = Clock::now();
};

class TimedBytes {
  public:
    explicit TimedBytes(LineClock& clock = LineClock::steady()) : clock_(&clock) {}
    LineClock& clock() const { return *clock_; }
    void useClock(LineClock& clock) { clock_ = &clock; }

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
    LineClock* clock_;
    std::deque<Pending> bytes_;
};

}  // namespace cs::serial
