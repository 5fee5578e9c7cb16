/*
 * Connects a tester to the Ecu within one process. Each write is fed straight into the Ecu, and
 * the Ecu's output is moved into a timed queue on write, purge and read.
 */
#include "ecusim/sim_port.h"

namespace ecusim {

Clock::duration byteTime(uint32_t baud) {
    // At 10400 baud, one byte takes 10e9 / 10400 = 961538 ns, about 0.96 ms; a baud of 0 is
    // treated as 1.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(10ull * 1000000000ull / (baud ? baud : 1)));
}

SimPort::SimPort(std::shared_ptr<Ecu> ecu, bool byteTiming)
    : ecu_(std::move(ecu)), byteTiming_(byteTiming) {}

bool SimPort::setBaud(uint32_t baud) {
    baud_ = baud;
    return open_;
}

bool SimPort::purge() {
    // Pending output is collected first so that it is queued before the arrived bytes are dropped.
    collect();
    incoming_.dropArrived();
    return open_;
}

bool SimPort::setBreak(bool on) {
    ecu_->breakCondition(on);
    return open_;
}

bool SimPort::write(const uint8_t* data, size_t size, std::chrono::milliseconds) {
    if (!open_) return false;
    // The current speed is passed before each write so the Ecu sees any change made since the last
    // one.
    ecu_->setTesterBaud(baud_);
    ecu_->receive(data, size);
    collect();
    return true;
}

void SimPort::collect() {
    for (auto& chunk : ecu_->takeOutput()) {
        // Bytes sent at another speed than the tester listens at arrive as framing errors,
        // which the driver drops.
        if (chunk.baud != baud_) continue;
        // With byte timing, a chunk cannot start before the previous one has left the wire.
        // Without it, all bytes arrive together at notBefore.
        auto at = std::max(chunk.notBefore, byteTiming_ ? lineFree_ : Clock::time_point{});
        for (uint8_t b : chunk.bytes) {
            if (byteTiming_) at += byteTime(chunk.baud);
            incoming_.push(at, b);
        }
        lineFree_ = at;
    }
}

long SimPort::readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) {
    if (!open_) return -1;
    collect();
    return incoming_.read(buffer, max, deadline);
}

}  // namespace ecusim
