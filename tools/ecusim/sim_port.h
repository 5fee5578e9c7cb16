#pragma once
// The virtual ECU behind the SerialPort interface, in the tester's own process: what the
// tester writes goes straight into the Ecu, and the Ecu's echo and answers become readable at
// the times the wire would deliver them (immediately, or paced at the line speed).
#include <memory>

#include "ecusim/ecu.h"
#include "serial/serial_port.h"
#include "serial/timed_bytes.h"

namespace ecusim {

class SimPort : public cs::serial::SerialPort {
  public:
    explicit SimPort(std::shared_ptr<Ecu> ecu, bool byteTiming = false);
    bool setBaud(uint32_t baud) override;
    uint32_t baud() const override { return baud_; }
    bool purge() override;
    bool setBreak(bool on) override;
    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) override;
    long readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

  private:
    void collect();

    std::shared_ptr<Ecu> ecu_;
    bool byteTiming_;
    uint32_t baud_ = 10400;
    bool open_ = true;
    cs::serial::TimedBytes incoming_;
    Clock::time_point lineFree_{};  // when the last scheduled byte has left the wire
};

// Time of one byte on the wire (start bit, 8 data bits, stop bit).
Clock::duration byteTime(uint32_t baud);

}  // namespace ecusim
