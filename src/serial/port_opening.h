#pragma once
// Why a serial port did not open, in terms a user can act on, with the operating system's own
// message beside it.
//
//   serial::PortOpening opening = serial::openPosixPortDetailed("/dev/ttyUSB2");
//   if (!opening) std::cerr << "COM3 (/dev/ttyUSB2): " << describe(opening.failure) << "\n";
//   // "COM3 (/dev/ttyUSB2): permission denied - is the user in group dialout?"
#include <memory>
#include <string>

#include "serial/serial_port.h"

namespace cs::serial {

enum class OpenFailureKind {
    None,          // the port opened
    Missing,       // no such device: adapter unplugged, wrong name
    Busy,          // another program holds the port
    NoPermission,  // the user may not open the device
    NotSerial,     // the device is no serial line (no terminal settings)
    Other,         // anything else; the system message says what
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::None;
    int systemError = 0;        // errno of the failing step
    std::string systemMessage;  // the operating system's text for it
};

// The outcome of opening a port: the port, or why there is none.
struct PortOpening {
    std::unique_ptr<SerialPort> port;
    OpenFailure failure;
    explicit operator bool() const { return port != nullptr; }
};

// The kind that an errno of opening or locking a device stands for.
OpenFailureKind openFailureKind(int systemError);
OpenFailure openFailure(int systemError);

// "permission denied - is the user in group dialout?", "busy (Resource temporarily
// unavailable) - is another program using the port?", ...
std::string describe(const OpenFailure& failure);

// openPort with the reason of a failure.
[[nodiscard]] PortOpening openPortDetailed(const std::string& devicePath);
#ifdef _WIN32
// The kind and text of a Win32 error code (GetLastError) of opening or setting up a port.
OpenFailure openFailureFromWin32(unsigned long win32Error);
#else
// openPosixPort with the reason of a failure.
[[nodiscard]] PortOpening openPosixPortDetailed(const std::string& devicePath);
#endif

}  // namespace cs::serial
