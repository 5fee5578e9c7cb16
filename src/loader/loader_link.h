#pragma once
// The loader's side of the K-line: its time-out sets, the receive step that scans for a format
// byte, the exchange (echo, then response), the wake-ups and the reconnection of a programmed
// ECU. Differs from the main program's link in timing and in how it finds a frame's start.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "loader/loader_frame.h"
#include "loader/sleeper.h"
#include "serial/serial_port.h"

namespace cs::loader {

constexpr uint32_t kSlowBaud = 10400;
constexpr uint32_t kFastBaud = 57600;

// Read time-out of a set: multiplier x requested bytes + constant. The read interval is not
// used by any set.
struct TimeoutSet {
    int readMultiplierMs;
    int readConstantMs;
};
constexpr int kTimeoutSetCount = 5;
// Sets 0 to 4; any other number gives set 0.
TimeoutSet timeoutSet(int set);
// Every set: 10 ms per written byte plus 10 ms.
std::chrono::milliseconds loaderWriteTimeout(size_t bytes);

// Scan limits of the responses (how many single bytes may pass before the format byte).
namespace scan {
constexpr int kStartComm = 2;
constexpr int kDiagnosticMode = 2;
constexpr int kSpeedRequest = 10;
constexpr int kIdentifyEmpty = 100;
constexpr int kIdentifyProgrammed = 100;
constexpr int kHardwareSoftwareId = 5;
constexpr int kSecurity = 10;
constexpr int kRoutine = 10;  // erase and self check, start and status
constexpr int kProgrammingMode = 10;
constexpr int kWriteData = 8;  // chunk writes and the historic-zone record
constexpr int kStop = 10;
}  // namespace scan

class LoaderLink {
  public:
    LoaderLink(serial::SerialPort& port, uint8_t target, Sleeper& sleeper);

    void applyTimeouts(int set);
    bool setBaud(uint32_t baud);
    void purge();

    // Writes the request and reads echo and response; nullopt when the write or either read
    // fails.
    std::optional<Response> exchange(const std::vector<uint8_t>& data, int scanLimit);
    // Whether the last exchange got its request's echo back: without it the line itself is
    // gone (cable, adapter), not just an answer.
    bool echoSeen() const { return echoSeen_; }
    // Scans at most scanLimit single bytes for a format byte, then reads the rest of the frame
    // and checks it.
    std::optional<Response> receive(int scanLimit);

    // Break pattern at 10400 baud and start communication.
    bool wakeUp();
    // Shorter break, start communication (a "not supported" answer counts), diagnostic mode
    // and the speed request.
    bool fastWakeUp();
    // Finds a programmed ECU again after identification: diagnostic mode at 57600 baud, then
    // at 10400 baud, then up to five fast wake-ups.
    void reconnect();

  private:
    // Reads up to count bytes within the current read time-out; returns how many arrived, or
    // -1 when the port failed.
    long timedRead(uint8_t* buffer, size_t count);
    bool breakPulse(std::chrono::milliseconds length);
    bool enterDiagnosticMode();

    serial::SerialPort& port_;
    uint8_t target_;
    Sleeper& sleeper_;
    TimeoutSet timeouts_ = timeoutSet(0);
    bool echoSeen_ = false;
};

}  // namespace cs::loader
