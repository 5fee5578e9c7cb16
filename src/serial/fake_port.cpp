/*
 * Test double for a serial port: FakePort records each setting and each accepted write in a shared
 * FakeLine, and it answers reads from the line's timed incoming queue. Written bytes can be echoed
 * and passed to a responder, and both results are queued with timestamps, so reads see them arrive
 * over time. Flags on the line make writes fail or simulate a disconnect.
 */
#include "serial/fake_port.h"

#include <algorithm>

namespace cs::serial {

void FakeLine::queue(const std::vector<uint8_t>& bytes, std::chrono::microseconds delay,
                     std::chrono::microseconds gap) {
    // New bytes never come before bytes already queued. With delay 0 and a gap of 100 µs, three
    // bytes arrive at t, t+100 and t+200 µs.
    auto at = std::max(incoming.clock().now() + delay, incoming.lastTime());
    for (uint8_t b : bytes) {
        incoming.push(at, b);
        at += gap;
    }
}

FakePort::FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {
    ++line_->opens;
}

// Settings are recorded even on a closed port; the result reports only whether the port is open.
bool FakePort::setBaud(uint32_t baud) {
    baud_ = baud;
    line_->bauds.push_back(baud);
    return open_;
}

bool FakePort::purge() {
    ++line_->purges;
    line_->incoming.dropArrived();
    return open_;
}

bool FakePort::setBreak(bool on) {
    line_->breaks.push_back(on);
    return open_;
}

bool FakePort::write(const uint8_t* data, size_t size, std::chrono::milliseconds) {
    // A rejected write records nothing and queues no answer.
    if (!open_ || line_->failWrites || line_->disconnected) return false;
    std::vector<uint8_t> written(data, data + size);
    line_->writes.push_back(written);
    if (line_->echo) line_->queue(written);
    if (line_->responder) {
        auto answer = line_->responder(written);
        if (!answer.empty()) line_->queue(answer, line_->answerDelay, line_->byteGap);
    }
    return true;
}

long FakePort::readSome(uint8_t* buffer, size_t max, Clock::time_point deadline) {
    if (!open_ || line_->disconnected) return -1;
    return line_->incoming.read(buffer, max, deadline);
}

void FakePort::close() {
    open_ = false;
    line_->closed = true;
}

}  // namespace cs::serial
