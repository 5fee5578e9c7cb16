#pragma once
// In-memory SerialPort for unit tests: scripted answers, captured writes, injected faults and
// stalls. The script lives in a shared FakeLine so that the test keeps access to it after the
// port has been handed to (and closed by) the code under test.
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "serial/serial_port.h"
#include "serial/timed_bytes.h"

namespace cs::serial {

struct FakeLine {
    // Called for every write with the written bytes; returns the bytes the far end sends back
    // (after the echo, when echo is on).
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& written)> responder;
    bool echo = true;  // the K-line gives every sent byte back

    // Faults.
    bool refuseTimeouts = false;
    bool failWrites = false;
    bool disconnected = false;                 // reads fail as on a pulled USB adapter
    std::chrono::microseconds answerDelay{0};  // stall before an answer
    std::chrono::microseconds byteGap{0};      // stall between the bytes of an answer

    // What happened.
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint32_t> bauds;  // every setBaud, in order
    std::vector<bool> breaks;     // every setBreak, in order
    int purges = 0;
    int opens = 0;
    bool closed = false;

    // Bytes on their way, each with the time it becomes readable.
    TimedBytes incoming;
    void queue(const std::vector<uint8_t>& bytes, std::chrono::microseconds delay = {},
               std::chrono::microseconds gap = {});
};

class FakePort : public SerialPort {
  public:
    explicit FakePort(std::shared_ptr<FakeLine> line);
    bool setBaud(uint32_t baud) override;
    uint32_t baud() const override { return baud_; }
    bool acceptTimeouts() override { return !line_->refuseTimeouts; }
    bool purge() override;
    bool setBreak(bool on) override;
    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) override;
    long readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) override;
    void close() override;
    bool isOpen() const override { return open_; }
    Clock::time_point now() const override { return line_->incoming.clock().now(); }

  private:
    std::shared_ptr<FakeLine> line_;
    uint32_t baud_ = 10400;
    bool open_ = true;
};

}  // namespace cs::serial
