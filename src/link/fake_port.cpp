/*
 * Simulates the serial line for tests. Each FakePort shares one FakeLine, which records opens,
 * baud changes, purges, breaks and writes, and holds incoming bytes, each stamped with the time it
 * arrives. A write queues its own echo when echo is set, then the responder's answer after
 * answerDelay with byteGap between bytes. Reads hand out only bytes whose time has come.
 */
#include "link/fake_port.h"

#include <thread>

namespace cs::link {

void FakeLine::queue(const std::vector<uint8_t>& bytes, std::chrono::microseconds delay,
                     std::chrono::microseconds gap) {
    auto at = Clock::now() + delay;
    // A byte is never stamped earlier than the last one queued, so an answer queued with no delay
    // still follows the echo; purge and readSome rely on this order when they stop at the first
    // byte not yet due.
    if (!incoming.empty() && incoming.back().at > at) at = incoming.back().at;
    for (uint8_t b : bytes) {
        incoming.push_back({at, b});
        at += gap;
    }
}

FakePort::FakePort(std::shared_ptr<FakeLine> line) : line_(std::move(line)) {
    ++line_->opens;
}

bool FakePort::setBaud(uint32_t baud) {
    baud_ = baud;
    line_->bauds.push_back(baud);
    return open_;
}

bool FakePort::purge() {
    ++line_->purges;
    // Only what has already arrived is discarded; bytes still on their way come later.
    const auto now = Clock::now();
    while (!line_->incoming.empty() && line_->incoming.front().at <= now)
        line_->incoming.pop_front();
    return open_;
}

bool FakePort::setBreak(bool on) {
    line_->breaks.push_back(on);
    return open_;
}

bool FakePort::write(const uint8_t* data, size_t size, std::chrono::milliseconds) {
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
    auto& in = line_->incoming;
    // With nothing due by the deadline, it waits the whole deadline, as a port that times out
    // would. Otherwise it wakes at the first byte's time and returns every byte due by then, up to
    // max.
    if (in.empty() || in.front().at > deadline) {
        std::this_thread::sleep_until(deadline);
        return 0;
    }
    std::this_thread::sleep_until(in.front().at);
    const auto now = Clock::now();
    size_t n = 0;
    while (n < max && !in.empty() && in.front().at <= now) {
        buffer[n++] = in.front().byte;
        in.pop_front();
    }
    return static_cast<long>(n);
}

void FakePort::close() {
    open_ = false;
    line_->closed = true;
}

}  // namespace cs::link
