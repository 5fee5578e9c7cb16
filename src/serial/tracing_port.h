#pragma once
// A frame trace a user can switch on: a SerialPort that passes everything to the port it wraps
// and writes each block of bytes that goes out or comes in, with its time, as hex to a log.
// The link code never knows: the trace is put around the port where it is opened.
//
//   auto log = std::make_shared<serial::TraceLog>(std::cerr);
//   auto port = serial::traced(serial::openPosixPort(path), log, "COM3");
//   // 0.012345 COM3 > 81 79 F1 81 6C
//   // 0.019871 COM3 < 81 79 F1 81 6C
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "serial/serial_port.h"

namespace cs::serial {

// Where the lines go; shared by all ports of one trace. Lines of two ports never interleave.
class TraceLog {
  public:
    explicit TraceLog(std::ostream& out);
    // Appends to the file; check isOpen().
    explicit TraceLog(const std::string& path);
    bool isOpen() const;
    // One line: seconds since the log was made, the port's label, the direction, the text.
    void line(const std::string& label, char direction, const std::string& text);

  private:
    std::ofstream file_;
    std::ostream* out_;
    std::mutex mutex_;
    Clock::time_point start_ = Clock::now();
};

class TracingPort : public SerialPort {
  public:
    TracingPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<TraceLog> log,
                std::string label);

    bool setBaud(uint32_t baud) override;
    uint32_t baud() const override { return inner_->baud(); }
    bool acceptTimeouts() override { return inner_->acceptTimeouts(); }
    bool purge() override;
    bool discardInput() override { return inner_->discardInput(); }
    bool setBreak(bool on) override;
    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) override;
    long readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) override;
    void close() override;
    bool isOpen() const override { return inner_->isOpen(); }

  private:
    std::unique_ptr<SerialPort> inner_;
    std::shared_ptr<TraceLog> log_;
    std::string label_;
};

// The port wrapped in a trace; the port itself (null included) when there is no log.
std::unique_ptr<SerialPort> traced(std::unique_ptr<SerialPort> port,
                                   const std::shared_ptr<TraceLog>& log, const std::string& label);

// "81 79 F1"
std::string hexBytes(const uint8_t* data, size_t size);

}  // namespace cs::serial
