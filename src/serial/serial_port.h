#pragma once
// The byte pipe under the K-line layer. Backends: POSIX termios (real ttys and
// pseudo-terminals), the Win32 communications API (COM ports), the in-memory FakePort of the
// tests, and ecusim's in-process port.
//
// Time-outs are not the backend's business beyond one primitive: readSome() waits for at least
// one byte until a deadline. The read time-out profiles (interval, per byte, constant) are built
// on top of it in timed_read.h, identically for every backend.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cs::serial {

using Clock = std::chrono::steady_clock;

class SerialPort {
  public:
    virtual ~SerialPort() = default;

    // Line speed with 8 data bits, no parity, one stop bit; other settings stay as they are.
    [[nodiscard]] virtual bool setBaud(uint32_t baud) = 0;
    virtual uint32_t baud() const = 0;
    // Accepts (or refuses) a read/write time-out configuration. Backends that time reads
    // themselves only record it; a refusal makes opening fail, as a driver's refusal would.
    [[nodiscard]] virtual bool acceptTimeouts() { return true; }
    // Discards the receive and transmit buffers and pending transfers.
    [[nodiscard]] virtual bool purge() = 0;
    // Discards only what has been received and not read yet.
    [[nodiscard]] virtual bool discardInput() { return purge(); }
    [[nodiscard]] virtual bool setBreak(bool on) = 0;
    // Writes all bytes or fails; the timeout bounds the whole write.
    [[nodiscard]] virtual bool write(const uint8_t* data, size_t size,
                                     std::chrono::milliseconds timeout) = 0;
    // Waits until at least one byte can be read or the deadline passes, then reads up to max
    // bytes. Returns the count (0 at the deadline), or -1 when the port failed (cable gone).
    [[nodiscard]] virtual long readSome(uint8_t* buffer, size_t max,
                                        Clock::time_point deadline) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The time that readSome's deadlines are measured in: the steady clock, unless an
    // in-memory line runs on a clock of its own.
    virtual Clock::time_point now() const { return Clock::now(); }
};

// Opens a device by its platform path ("/dev/ttyUSB0", "/dev/pts/4", "\\.\COM3") with the
// platform's backend, exclusively, raw, 8N1 at 10400 baud. nullptr when it cannot be opened or
// locked; openPortDetailed (port_opening.h) also says why.
[[nodiscard]] std::unique_ptr<SerialPort> openPort(const std::string& devicePath);

#ifndef _WIN32
// The POSIX backend by name; openPort is the same on POSIX systems.
[[nodiscard]] std::unique_ptr<SerialPort> openPosixPort(const std::string& devicePath);
// Puts a terminal descriptor into raw mode, 8N1, no flow control, at any baud rate. Also
// used by the virtual ECU for both sides of its pseudo-terminal.
[[nodiscard]] bool configureRawLine(int fd, uint32_t baud);
#endif

}  // namespace cs::serial
