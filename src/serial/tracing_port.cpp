/*
 * Wraps another SerialPort, passes each call through, and writes one timestamped line per event or
 * byte block to a TraceLog that several ports may share. Calls whose outcome matters (baud, write)
 * are logged after the inner call so the line can say it failed; purge and break are logged
 * before. Read timeouts leave no line.
 */
#include "serial/tracing_port.h"

#include <cstdio>

namespace cs::serial {

// Direction marks of the trace lines.
constexpr char kOut = '>';
constexpr char kIn = '<';
constexpr char kEvent = '*';  // line settings, break, purge, failures

// Each byte becomes two uppercase hex digits, high nibble first, with single spaces between:
// {0x81, 0x0F} gives "81 0F". An empty block gives an empty string.
std::string hexBytes(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        if (i) text += ' ';
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

TraceLog::TraceLog(std::ostream& out) : out_(&out) {}

TraceLog::TraceLog(const std::string& path) : file_(path, std::ios::app), out_(&file_) {}

bool TraceLog::isOpen() const {
    // A log built on a stream never points at file_, so it always counts as open.
    return out_ != &file_ || file_.is_open();
}

void TraceLog::line(const std::string& label, char direction, const std::string& text) {
    // The time is taken before the lock, so two threads' lines may land slightly out of time
    // order.
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    std::lock_guard lock(mutex_);
    // Flushed line by line: the trace is read when something went wrong, often after a crash.
    *out_ << time << ' ' << label << ' ' << direction << ' ' << text << std::endl;
}

TracingPort::TracingPort(std::unique_ptr<SerialPort> inner, std::shared_ptr<TraceLog> log,
                         std::string label)
    : inner_(std::move(inner)), log_(std::move(log)), label_(std::move(label)) {
    log_->line(label_, kEvent, "open");
}

bool TracingPort::setBaud(uint32_t baud) {
    const bool ok = inner_->setBaud(baud);
    log_->line(label_, kEvent, "baud " + std::to_string(baud) + (ok ? "" : " refused"));
    return ok;
}

bool TracingPort::purge() {
    log_->line(label_, kEvent, "purge");
    return inner_->purge();
}

bool TracingPort::setBreak(bool on) {
    log_->line(label_, kEvent, on ? "break on" : "break off");
    return inner_->setBreak(on);
}

bool TracingPort::write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) {
    const bool ok = inner_->write(data, size, timeout);
    log_->line(label_, kOut, hexBytes(data, size) + (ok ? "" : "  (write failed)"));
    return ok;
}

long TracingPort::readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) {
    // A return of 0 (deadline reached) writes nothing; -1 becomes an event line.
    const long n = inner_->readSome(buffer, max, deadline);
    if (n > 0) log_->line(label_, kIn, hexBytes(buffer, static_cast<size_t>(n)));
    if (n < 0) log_->line(label_, kEvent, "read failed");
    return n;
}

void TracingPort::close() {
    // Only an open port logs "close", so closing twice writes one line.
    if (inner_->isOpen()) log_->line(label_, kEvent, "close");
    inner_->close();
}

std::unique_ptr<SerialPort> traced(std::unique_ptr<SerialPort> port,
                                   const std::shared_ptr<TraceLog>& log, const std::string& label) {
    // A null port or a null log comes back unwrapped.
    if (!port || !log) return port;
    return std::make_unique<TracingPort>(std::move(port), log, label);
}

}  // namespace cs::serial
