#pragma once
// How calstation-cli opens serial ports: a port that does not open is reported once with what
// the user can do about it ("COM3 (/dev/ttyUSB2): permission denied - is the user in group
// dialout?"), and with --trace every port carries the frame trace.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "serial/port_opening.h"
#include "serial/tracing_port.h"

namespace cs::cli {

class CliPorts {
  public:
    // --trace [FILE]: an empty file traces to standard error; a bare file name lies in the
    // program folder's data/, a path is taken as given. False when the file cannot be opened.
    bool startTrace(const std::string& file, const std::string& programDir);

    // Opens the device of a port name. A missing device is only reported when asked for: a
    // search over all port names meets many ports that are not there.
    std::unique_ptr<serial::SerialPort> open(const std::string& name, const std::string& device,
                                             bool reportMissing = true);

  private:
    void report(const std::string& name, const std::string& device,
                const serial::OpenFailure& failure);

    std::mutex mutex_;  // the communication thread opens ports too
    std::set<std::pair<std::string, serial::OpenFailureKind>> reported_;
    std::shared_ptr<serial::TraceLog> trace_;
};

// "COM3 (/dev/ttyUSB2): permission denied - is the user in group dialout?"; the device alone
// when the name is the device.
std::string portFailureText(const std::string& name, const std::string& device,
                            const serial::OpenFailure& failure);

}  // namespace cs::cli
