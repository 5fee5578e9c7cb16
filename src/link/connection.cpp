#include "link/connection.h"

#include "link/frame_reader.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace cs::link {

using namespace std::chrono_literals;

namespace {

// Service identifiers and their positive responses (request + 0x40).
constexpr uint8_t kStartComm = 0x81, kStartCommOk = 0xC1;
constexpr uint8_t kStopComm = 0x82;
constexpr uint8_t kDiagSession = 0x10, kDiagSessionOk = 0x50;
constexpr uint8_t kDiagModeDealer = 0x93;  // diagnostic mode of the main program
constexpr uint8_t kSpeedRequest = 0xA2, kSpeedOk = 0xE2;
constexpr uint8_t kSpeedFast = 0x81;  // speed request/answer byte for 57600 baud
constexpr uint8_t kReadLocalId = 0x21, kReadLocalIdOk = 0x61;
constexpr uint8_t kEmptyProbeId = 0x80;  // answered only by an ECU without software
constexpr uint8_t kIdentId = 0x9A;
constexpr uint8_t kLiveRecordId = 0xE0;  // dynamically defined local identifier
constexpr uint8_t kDefineLocalId = 0x2C, kDefineLocalIdOk = 0x6C;
constexpr uint8_t kDefineByAddress = 0xD0, kClearRecord = 0x04;
constexpr uint8_t kWriteMemory = 0x3D, kWriteMemoryOk = 0x7D;
constexpr uint8_t kReadMemory = 0x23, kReadMemoryOk = 0x63;
constexpr uint8_t kNegative = 0x7F;
constexpr uint8_t kNrcBusyOrRefused = 0x11;  // 7F 81 11 also counts as woken up

// Largest response lengths passed to the exchange.
constexpr size_t kShortAnswer = 10;
constexpr size_t kIdentAnswer = 100;
constexpr size_t kDefineAnswer = 7;
constexpr size_t kLiveAnswer = 35;
constexpr size_t kWriteAnswer = 5;
constexpr size_t kReadOverhead = 5;

// Frames passed over before an echo or an answer: the late echoes and answers of the earlier
// attempts of a repeated request.
constexpr int kMaxStaleFrames = 4;
// A repetition waits the least time ISO 14230-2 puts between an ECU's answer and the tester's
// next request (P3min): an answer that is only late has then arrived, and is discarded before
// the request goes out again.
constexpr auto kRepeatPause = 55ms;

constexpr int kWakeUpAttempts = 3;
constexpr auto kWakeUpRetryDelay = 25000us;
constexpr auto kWakeUpSettle = 200ms;
constexpr auto kBreakLow = 24500us;   // fast initialisation: about 25 ms low ...
constexpr auto kBreakHigh = 24500us;  // ... and 25 ms high
constexpr auto kEmptyEcuPause = 500ms;

// Identification record positions in the response record.
constexpr size_t kIdentEcuId = 12;
constexpr size_t kIdentVersion = 28;
constexpr size_t kIdentVersionAlt = 31;  // used when the first position holds 0xFF
constexpr size_t kLiveDataStart = 5;     // after 61 E0

void busyWait(std::chrono::microseconds us) {
    const auto end = serial::Clock::now() + us;
    while (serial::Clock::now() < end) {
    }
}

void addressBytes(uint8_t* out, uint32_t address) {
    out[0] = 0x00;
    out[1] = static_cast<uint8_t>(address >> 16);
    out[2] = static_cast<uint8_t>(address >> 8);
    out[3] = static_cast<uint8_t>(address);
}

}  // namespace

LinkTiming realTiming() {
    return {[](std::chrono::microseconds us) { std::this_thread::sleep_for(us); }, busyWait};
}

Connection::Connection(PortOpener opener, LinkTiming timing)
    : opener_(std::move(opener)), timing_(std::move(timing)) {}

Connection::~Connection() {
    closePort();
}

bool Connection::openPort(const std::string& device) {
    closePort();
    if (!opener_) return false;
    return adoptPort(opener_(device));
}

bool Connection::adoptPort(std::unique_ptr<serial::SerialPort> port) {
    closePort();
    if (!port) return false;
    port_ = std::move(port);
    // No pending-transfer cancel on this platform: the step is skipped.
    if (!setTimeoutProfile(0)) {
        closePort();
        return false;
    }
    (void)port_->setBaud(kBaudSlow);  // a failure of this write is not looked at
    return true;
}

void Connection::closePort() {
    if (port_) port_->close();
    port_.reset();
}

bool Connection::setTimeoutProfile(int profile) {
    if (!port_ || !port_->acceptTimeouts()) return false;
    if (const ReadTimeouts* t = timeoutProfile(profile)) timeouts_ = t;
    return true;
}

bool Connection::setLineSpeed(uint32_t baud) {
    return port_ && port_->setBaud(baud);
}

bool Connection::breakOn() {
    return port_ && port_->setBreak(true);
}
bool Connection::breakOff() {
    return port_ && port_->setBreak(false);
}
bool Connection::purge() {
    return port_ && port_->purge();
}

int Connection::exchange(Message& msg, size_t maxResponse) {
    if (!port_) return 1;
    const auto start = health_.now();
    const int failed = exchangeFrames(msg, maxResponse);
    if (failed == 0)
        health_.noteExchange(
            std::chrono::duration_cast<std::chrono::microseconds>(health_.now() - start));
    return failed;
}

int Connection::exchangeFrames(Message& msg, size_t maxResponse) {
    if (!timeouts_) timeouts_ = timeoutProfile(0);
    // Stale bytes that cannot be discarded fail the echo check below; nothing to do here.
    (void)port_->discardInput();
    const std::vector<uint8_t> request = msg.wire();
    msg.bytes[0] = 0;  // until an answer is in, the record never looks like a message
    if (!port_->write(request.data(), request.size(), writeTimeout(request.size()))) return 1;

    // When an answer came late (a stalled line) and the request was sent again, the late echo
    // and answer arrive before this attempt's echo: whole, valid frames that are passed over.
    // A damaged echo fails the exchange.
    FrameReader reader(*port_, *timeouts_);
    for (int frames = 0;; ++frames) {
        if (frames > kMaxStaleFrames || !reader.next(request.size())) return 1;
        if (reader.is(request)) break;
        if (!reader.wholeAndValid()) return 1;
        reader.drop();
    }
    reader.drop();
    // Two attempts of the same request may reach the ECU together: the second echo then comes
    // between the first echo and the answer. Both answers are the same, so either will do.
    for (int frames = 0;; ++frames) {
        if (frames > kMaxStaleFrames || !reader.next(maxResponse)) return 1;
        if (!reader.is(request)) break;
        reader.drop();
    }
    return checkReceived(msg, reader.frame(), reader.size(), maxResponse) ? 0 : 1;
}

void Connection::setSpeed(uint32_t baud) {
    setLineSpeed(baud);
    speedText_ = baud == kBaudFast ? "57k6" : "10k4";
}

int Connection::request(const uint8_t* data, size_t len, size_t maxResponse, uint8_t positive,
                        Repeat repeat) {
    const int attempts = repeat == Repeat::WhenLost ? 1 + kRequestRepeats : 1;
    int failed = 1;
    for (int attempt = 0; attempt < attempts && failed != 0; ++attempt) {
        if (attempt > 0) {
            health_.noteRetry();
            timing_.sleep(kRepeatPause);
        }
        buildMessage(response_, kEcuAddress, kTesterAddress, len, data);
        failed = exchange(response_, maxResponse);
    }
    if (failed != 0) return 1;
    return response_.serviceId() == positive ? 0 : 1;
}

int Connection::request(std::initializer_list<uint8_t> data, size_t maxResponse, uint8_t positive,
                        Repeat repeat) {
    return request(data.begin(), data.size(), maxResponse, positive, repeat);
}

int Connection::openConnection(const std::string& device) {
    if (!openPort(device)) return kNoEcu;
    int result = connect();
    if (result == kConnected) {
        health_.noteConnection();
        return kConnected;
    }
    if (result == kEmptyEcu) {
        endConnection();
        timing_.sleep(kEmptyEcuPause);
        return kEmptyEcu;
    }
    closePort();
    return kNoEcu;
}

int Connection::connect() {
    // An ECU still in diagnostic mode answers at either speed without a wake-up.
    setTimeoutProfile(2);
    setSpeed(kBaudFast);
    purge();
    const uint8_t diag[2] = {kDiagSession, kDiagModeDealer};
    buildMessage(response_, kEcuAddress, kTesterAddress, sizeof diag, diag);
    int failed = exchange(response_, kShortAnswer);
    if (failed != 0) {
        purge();
        setSpeed(kBaudSlow);
        buildMessage(response_, kEcuAddress, kTesterAddress, sizeof diag, diag);
        failed = exchange(response_, kShortAnswer);
    }
    if (failed == 0 && response_.serviceId() == kDiagSessionOk) return kConnected;

    for (int attempt = 0; attempt < kWakeUpAttempts; ++attempt) {
        int result = wakeUp();
        if (result != kNoEcu) return result;
        timing_.delay(kWakeUpRetryDelay);
    }
    return kNoEcu;
}

int Connection::wakeUp() {
    setSpeed(kBaudSlow);
    setTimeoutProfile(1);
    timing_.sleep(kWakeUpSettle);
    breakOn();
    timing_.delay(kBreakLow);
    breakOff();
    timing_.delay(kBreakHigh);
    purge();
    setTimeoutProfile(3);

    buildMessage(response_, kEcuAddress, kTesterAddress, 1, &kStartComm);
    if (exchange(response_, kShortAnswer) != 0) return kNoEcu;
    const uint8_t* d = response_.data();
    bool started = response_.length() >= 3 &&
                   ((d[0] == kStartCommOk && d[1] == 0xD0 && d[2] == 0x8F) ||
                    (d[0] == kNegative && d[1] == kStartComm && d[2] == kNrcBusyOrRefused));
    if (!started) return kNoEcu;

    setTimeoutProfile(2);
    if (request({kReadLocalId, kEmptyProbeId}, kShortAnswer, kReadLocalIdOk) == 0 &&
        response_.data()[1] == kEmptyProbeId)
        return kEmptyEcu;

    buildMessage(response_, kEcuAddress, kTesterAddress, 2,
                 std::array<uint8_t, 2>{kDiagSession, kDiagModeDealer}.data());
    if (exchange(response_, kShortAnswer) != 0) return kNoEcu;
    if (response_.serviceId() == kDiagSessionOk) changeLineSpeed();
    return kConnected;
}

void Connection::changeLineSpeed() {
    if (request({kSpeedRequest, kSpeedFast}, kShortAnswer, kSpeedOk) != 0) return;
    setSpeed(response_.data()[1] == kSpeedFast ? kBaudFast : kBaudSlow);
}

const Identification* Connection::readIdentification() {
    if (request({kReadLocalId, kIdentId}, kIdentAnswer, kReadLocalIdOk, Repeat::WhenLost) != 0)
        return nullptr;
    const auto& r = response_.bytes;
    char text[32];
    std::snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X", r[kIdentEcuId], r[kIdentEcuId + 1],
                  r[kIdentEcuId + 2], r[kIdentEcuId + 3], r[kIdentEcuId + 4]);
    ident_.ecuId = text;
    size_t v = r[kIdentVersion] == 0xFF ? kIdentVersionAlt : kIdentVersion;
    std::snprintf(text, sizeof text, "%02X.%02X.%02X", r[v], r[v + 1], r[v + 2]);
    ident_.software = text;
    ident_.type = r[v];
    return &ident_;
}

int Connection::clearLiveData() {
    return request({kDefineLocalId, kLiveRecordId, kClearRecord}, kDefineAnswer, kDefineLocalIdOk,
                   Repeat::WhenLost);
}

int Connection::defineLiveEntry(int position, uint8_t size, uint32_t address) {
    if (position < 1 || position > kLiveEntries) return 1;
    liveSizes_[position - 1] = size;
    uint8_t req[9] = {kDefineLocalId, kLiveRecordId, kDefineByAddress,
                      static_cast<uint8_t>(position), size};
    addressBytes(req + 5, address);
    return request(req, sizeof req, kDefineAnswer, kDefineLocalIdOk, Repeat::WhenLost);
}

int Connection::readLiveData(std::array<uint32_t, kLiveEntries>& values) {
    if (request({kReadLocalId, kLiveRecordId}, kLiveAnswer, kReadLocalIdOk, Repeat::WhenLost) != 0)
        return 1;
    size_t pos = kLiveDataStart;
    for (int i = 0; i < kLiveEntries; ++i) {
        const size_t size = liveSizes_[i];
        // Sizes come from the description; never read past the record whatever they say.
        if (pos + size > kChecksumIndex) return 1;
        uint32_t value = 0;
        for (size_t b = 0; b < std::min<size_t>(size, 4); ++b)
            value |= static_cast<uint32_t>(response_.bytes[pos + b]) << (8 * b);
        values[i] = value;
        pos += size;
    }
    return 0;
}

int Connection::writeMemory(uint32_t address, const uint8_t* bytes, size_t count) {
    if (count > kMaxWriteBytes) return 1;
    uint8_t req[kMaxData];
    req[0] = kWriteMemory;
    addressBytes(req + 1, address);
    req[5] = static_cast<uint8_t>(count);
    std::copy(bytes, bytes + count, req + 6);
    return request(req, 6 + count, kWriteAnswer, kWriteMemoryOk, Repeat::WhenLost);
}

int Connection::writeMemoryPieces(uint32_t address, const uint8_t* bytes, size_t count) {
    if (count == 0) return 1;
    int result = 0;
    for (size_t done = 0; done < count; done += kPieceBytes) {
        size_t n = std::min(kPieceBytes, count - done);
        if (writeMemory(address + static_cast<uint32_t>(done), bytes + done, n) != 0) result = 1;
    }
    return result;
}

int Connection::readMemory(uint32_t address, uint8_t* buffer, size_t count) {
    if (count > kMaxReadBytes) return 1;
    uint8_t req[6] = {kReadMemory};
    addressBytes(req + 1, address);
    req[5] = static_cast<uint8_t>(count);
    if (request(req, sizeof req, count + kReadOverhead, kReadMemoryOk, Repeat::WhenLost) != 0)
        return 1;
    std::copy(response_.data() + 1, response_.data() + 1 + count, buffer);
    return 0;
}

int Connection::readMemoryPieces(uint32_t address, uint8_t* buffer, size_t count) {
    if (count == 0) return 1;
    int result = 0;
    for (size_t done = 0; done < count; done += kPieceBytes) {
        size_t n = std::min(kPieceBytes, count - done);
        if (readMemory(address + static_cast<uint32_t>(done), buffer + done, n) != 0) result = 1;
    }
    return result;
}

void Connection::endConnection() {
    if (!port_) return;
    (void)request({kStopComm}, kShortAnswer, 0);  // the port closes whatever the answer
    closePort();
}

}  // namespace cs::link
