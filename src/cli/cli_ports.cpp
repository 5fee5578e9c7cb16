/*
 * Opens serial ports for the command line through serial::openPortDetailed and wraps each opened
 * port with the trace log that startTrace set up. A failure to open is written to standard error
 * at most once for each name, device and kind of failure. One mutex guards both the trace log and
 * the record of reports. open hands each port the trace log that is current at that moment, so
 * startTrace must come before the ports it should trace are opened.
 */
#include "cli/cli_ports.h"

#include <filesystem>
#include <iostream>

namespace cs::cli {

namespace {
constexpr const char* kDataFolder = "data";
}

std::string portFailureText(const std::string& name, const std::string& device,
                            const serial::OpenFailure& failure) {
    // A name that differs from the device is shown with the device in brackets: "COM3" on
    // "/dev/ttyUSB2" gives "COM3 (/dev/ttyUSB2)". An empty name, or one equal to the device, gives
    // the device alone.
    const std::string where = name == device || name.empty() ? device : name + " (" + device + ")";
    return where + ": " + serial::describe(failure);
}

bool CliPorts::startTrace(const std::string& file, const std::string& programDir) {
    namespace fs = std::filesystem;
    std::lock_guard lock(mutex_);
    if (file.empty()) {
        trace_ = std::make_shared<serial::TraceLog>(std::cerr);
        return true;
    }
    fs::path path(file);
    if (!path.has_parent_path()) {
        std::error_code ec;
        // The error code is dropped on purpose: if the folder cannot be made, the TraceLog below
        // does not open and the method returns false.
        fs::create_directories(fs::path(programDir) / kDataFolder, ec);
        path = fs::path(programDir) / kDataFolder / path;
    }
    trace_ = std::make_shared<serial::TraceLog>(path.string());
    if (trace_->isOpen()) return true;
    // The log that did not open is dropped, so ports opened later are not handed it.
    trace_.reset();
    return false;
}

std::unique_ptr<serial::SerialPort> CliPorts::open(const std::string& name,
                                                   const std::string& device, bool reportMissing) {
    // The device is opened before the lock is taken, so a slow open does not hold up the other
    // thread's calls.
    serial::PortOpening opening = serial::openPortDetailed(device);
    std::lock_guard lock(mutex_);
    if (!opening) {
        if (reportMissing || opening.failure.kind != serial::OpenFailureKind::Missing)
            report(name, device, opening.failure);
        return nullptr;
    }
    return serial::traced(std::move(opening.port), trace_, name.empty() ? device : name);
}

void CliPorts::report(const std::string& name, const std::string& device,
                      const serial::OpenFailure& failure) {
    // The search tries a port again and again; once is enough to say why it does not open.
    if (!reported_.emplace(name + '\n' + device, failure.kind).second) return;
    std::cerr << portFailureText(name, device, failure) << "\n";
}

}  // namespace cs::cli
