#include "loader/loader_link.h"

#include <array>

namespace cs::loader {

namespace {

constexpr std::array<TimeoutSet, kTimeoutSetCount> kTimeoutSets{{
    {3, 50},  // 0: after opening
    {3, 50},  // 1: before the break pattern
    {3, 50},  // 2: normal requests at 10400 baud
    {1, 20},  // 3: 57600 baud
    {6, 50},  // 4: start communication right after the break
}};

// Requests and positive answers of the connection set-up.
const std::vector<uint8_t> kStartCommunication{0x81};
constexpr std::initializer_list<uint8_t> kStartCommAccepted{0xC1, 0xD0, 0x8F};
constexpr std::initializer_list<uint8_t> kStartCommNotSupported{0x7F, 0x81, 0x11};
const std::vector<uint8_t> kDiagnosticMode{0x10, 0x93};
constexpr uint8_t kDiagnosticModeAccepted = 0x50;
const std::vector<uint8_t> kSpeedRequest{0xA2, 0x81};
constexpr uint8_t kSpeedAnswer = 0xE2;
constexpr uint8_t kSpeedHigh = 0x81;

constexpr int kFastWakeUpAttempts = 5;
constexpr std::chrono::milliseconds kFastWakeUpPause{50};

}  // namespace

TimeoutSet timeoutSet(int set) {
    if (set < 0 || set >= kTimeoutSetCount) return kTimeoutSets[0];
    return kTimeoutSets[static_cast<size_t>(set)];
}

std::chrono::milliseconds loaderWriteTimeout(size_t bytes) {
    return std::chrono::milliseconds(10 * static_cast<long>(bytes) + 10);
}

LoaderLink::LoaderLink(serial::SerialPort& port, uint8_t target, Sleeper& sleeper)
    : port_(port), target_(target), sleeper_(sleeper) {}

void LoaderLink::applyTimeouts(int set) {
    timeouts_ = timeoutSet(set);
    (void)port_.acceptTimeouts();  // the reads time themselves with the set just taken
}

bool LoaderLink::setBaud(uint32_t baud) {
    return port_.setBaud(baud);
}

void LoaderLink::purge() {
    (void)port_.purge();  // what cannot be discarded fails the next frame's checks
}

long LoaderLink::timedRead(uint8_t* buffer, size_t count) {
    const auto total = std::chrono::milliseconds(
        timeouts_.readMultiplierMs * static_cast<long>(count) + timeouts_.readConstantMs);
    const auto deadline = serial::Clock::now() + total;
    size_t got = 0;
    while (got < count) {
        const long n = port_.readSome(buffer + got, count - got, deadline);
        if (n < 0) return got > 0 ? static_cast<long>(got) : -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

std::optional<Response> LoaderLink::receive(int scanLimit) {
    uint8_t format = 0;
    bool found = false;
    for (int i = 0; i < scanLimit && !found; ++i) {
        uint8_t byte = 0;
        const long n = timedRead(&byte, 1);
        if (n < 0) return std::nullopt;  // the port is gone; waiting on is pointless
        if (n == 1 && (byte & kFormatAddressBit)) {
            format = byte;
            found = true;
        }
    }
    if (!found) return std::nullopt;

    // The frame read is sized by the format byte's low seven bits, as the ECU's tools do; the
    // buffer holds the largest such read, and the frame must have arrived complete.
    const size_t toRead = static_cast<size_t>(format & kFormatReadMask) + 3;
    const size_t dataCount = format & kFormatCountMask;
    std::array<uint8_t, 1 + kFormatReadMask + 3> buffer{};
    buffer[0] = format;
    const long got = timedRead(buffer.data() + 1, toRead);
    if (got < static_cast<long>(dataCount + 3)) return std::nullopt;

    const size_t checksumAt = 3 + dataCount;
    if (frameChecksum(buffer.data(), checksumAt) != buffer[checksumAt]) return std::nullopt;
    Response response;
    response.frame.assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(checksumAt + 1));
    response.data.assign(buffer.begin() + 3, buffer.begin() + static_cast<ptrdiff_t>(checksumAt));
    return response;
}

std::optional<Response> LoaderLink::exchange(const std::vector<uint8_t>& data, int scanLimit) {
    const std::vector<uint8_t> frame = buildRequestFrame(target_, data);
    // The receive buffer only: clearing the output too can drop bytes of the previous request
    // still on their way (on a pseudo-terminal it clears the other side's input as well).
    (void)port_.discardInput();  // stale bytes fail the echo check
    echoSeen_ = false;
    if (!port_.write(frame.data(), frame.size(), loaderWriteTimeout(frame.size())))
        return std::nullopt;
    if (!receive(static_cast<int>(frame.size()))) return std::nullopt;  // the echo
    echoSeen_ = true;
    return receive(scanLimit);
}

bool LoaderLink::breakPulse(std::chrono::milliseconds length) {
    const bool on = port_.setBreak(true);
    sleeper_.sleep(length);
    const bool off = port_.setBreak(false);
    sleeper_.sleep(length);
    return on && off;
}

bool LoaderLink::wakeUp() {
    applyTimeouts(1);
    sleeper_.sleep(std::chrono::milliseconds(200));
    breakPulse(std::chrono::milliseconds(25));
    purge();
    applyTimeouts(4);
    const auto answer = exchange(kStartCommunication, scan::kStartComm);
    const bool started = answer && answer->startsWith(kStartCommAccepted);
    applyTimeouts(2);
    return started;
}

bool LoaderLink::fastWakeUp() {
    setBaud(kSlowBaud);
    applyTimeouts(1);
    breakPulse(std::chrono::milliseconds(24));
    purge();
    applyTimeouts(4);
    const auto start = exchange(kStartCommunication, scan::kStartComm);
    if (!start ||
        !(start->startsWith(kStartCommAccepted) || start->startsWith(kStartCommNotSupported)))
        return false;

    applyTimeouts(2);
    const auto diagnostic = exchange(kDiagnosticMode, scan::kDiagnosticMode);
    if (!diagnostic) return false;
    if (!diagnostic->startsWith({kDiagnosticModeAccepted})) return true;

    const auto speed = exchange(kSpeedRequest, scan::kSpeedRequest);
    if (speed && speed->startsWith({kSpeedAnswer, kSpeedHigh})) {
        applyTimeouts(3);
        setBaud(kFastBaud);
    } else if (speed && speed->startsWith({kSpeedAnswer})) {
        applyTimeouts(2);
    }
    return true;
}

bool LoaderLink::enterDiagnosticMode() {
    const auto answer = exchange(kDiagnosticMode, scan::kDiagnosticMode);
    return answer && answer->startsWith({kDiagnosticModeAccepted});
}

void LoaderLink::reconnect() {
    applyTimeouts(3);
    setBaud(kFastBaud);
    purge();
    if (enterDiagnosticMode()) return;

    purge();
    applyTimeouts(2);
    setBaud(kSlowBaud);
    if (enterDiagnosticMode()) return;

    for (int attempt = 0; attempt < kFastWakeUpAttempts; ++attempt) {
        if (attempt > 0) sleeper_.sleep(kFastWakeUpPause);
        if (fastWakeUp()) return;
    }
}

}  // namespace cs::loader
