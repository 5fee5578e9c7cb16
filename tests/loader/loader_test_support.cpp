/*
 * Builds test inputs for the loader: S-record image text, repeatable pseudo-random bytes and files
 * in fresh temporary folders. ScriptedPort stands in for a serial port. Each frame written to it
 * is logged in its shared ScriptedEcu, then answered through that ECU's silent and answer hooks or
 * the built-in empty-ECU table. The reply frame is queued for readSome to hand back. Tests hold
 * the same ScriptedEcu through a shared_ptr, so they can examine the logged requests afterwards
 * with requestsStartingWith.
 */
#include "loader/loader_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace cs::loader::test {

// The record type follows the address width: 2 bytes give S1, 3 give S2, anything else S3. count
// covers address, data and checksum, and the checksum is the ones' complement of the sum's low
// byte. For 0x1000, {1,2,3} and 2 address bytes: count 6, sum 6+0x10+0+1+2+3 = 0x1C, giving
// "S1061000010203E3".
std::string srecLine(int addressBytes, uint32_t address, const Bytes& data) {
    const char type = addressBytes == 2 ? '1' : addressBytes == 3 ? '2' : '3';
    const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    unsigned sum = count;
    char hex[3];
    std::string line = "S";
    line.push_back(type);
    std::snprintf(hex, sizeof hex, "%02X", count);
    line += hex;
    // Address bytes are written most significant first.
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    for (uint8_t b : data) {
        sum += b;
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    std::snprintf(hex, sizeof hex, "%02X", (~sum) & 0xFF);
    line += hex;
    return line;
}

std::string srecImage(uint32_t address, const Bytes& data, int addressBytes) {
    std::string text = "S00600004844521B\n";
    // Data is cut into records of at most 16 bytes, each addressed at its offset from address,
    // between a fixed header record and a fixed end record.
    for (size_t at = 0; at < data.size(); at += 16) {
        const size_t n = std::min<size_t>(16, data.size() - at);
        text += srecLine(addressBytes, address + static_cast<uint32_t>(at),
                         Bytes(data.begin() + at, data.begin() + at + n)) +
                "\n";
    }
    text += "S9030000FC\n";
    return text;
}

Bytes patternBytes(size_t count, uint8_t seed) {
    Bytes out(count);
    // Uses wrapping 32-bit arithmetic. The seed is spread once by multiplication, then each step
    // is a linear congruential update whose bits 16 to 23 become the byte, so the same seed always
    // gives the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

std::string writeTempFile(const std::string& name, const std::string& content) {
    // The process id plus a process-wide counter make a new folder on every call, so tests that
    // reuse a name such as "calstation.ini" never overwrite each other's files.
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("loader-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// Requests are matched by prefix in the order written, so the first match wins, and any request
// starting with 0x34 gets the same answer whatever follows. Anything unmatched returns nullopt,
// and the port then sends no reply.
std::optional<Bytes> ScriptedEcu::healthyEmptyEcu(const Bytes& r) {
    auto is = [&](std::initializer_list<uint8_t> p) {
        return r.size() >= p.size() && std::equal(p.begin(), p.end(), r.begin());
    };
    if (is({0x81})) return Bytes{0xC1, 0xD0, 0x8F};
    if (is({0x21, 0x80})) return Bytes{0x61, 0x80};
    if (is({0x21, 0xFE})) {
        Bytes a{0x61, 0xFE};
        a.resize(26, 0x00);
        return a;
    }
    if (is({0x10, 0x93})) return Bytes{0x50};
    if (is({0xA2, 0x81})) return Bytes{0xE2, 0x81};
    if (is({0x21, 0x9A})) {
        Bytes a(31, 0x20);
        a[0] = 0x61;
        a[1] = 0x9A;
        return a;
    }
    if (is({0x27, 0x81})) return Bytes{0x67, 0x81, 0x11, 0x22, 0x33, 0x44};
    if (is({0x27, 0x82})) return Bytes{0x67, 0x82};
    if (is({0x31, 0x81, 0x82})) return Bytes{0x71, 0x81};
    if (is({0x31, 0x81, 0x01})) return Bytes{0x71, 0x81, 0x02};
    if (is({0x10, 0x96})) return Bytes{0x50};
    if (is({0x34})) return Bytes{0x74, 0x02};
    if (is({0x31, 0x82, 0x00})) return Bytes{0x71, 0x82, 0x01};
    if (is({0x31, 0x82, 0x01})) return Bytes{0x71, 0x82, 0x02};
    if (is({0x82})) return Bytes{0xC2};
    return std::nullopt;
}

std::vector<Bytes> ScriptedEcu::requestsStartingWith(const Bytes& prefix) const {
    std::vector<Bytes> out;
    for (const auto& s : seen)
        if (s.data.size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), s.data.begin()))
            out.push_back(s.data);
    return out;
}

bool ScriptedPort::write(const uint8_t* data, size_t size, std::chrono::milliseconds) {
    if (!open_) return false;
    const Bytes frame(data, data + size);
    // With echo on, the written bytes are queued first, so the reader sees its own frame ahead of
    // the answer.
    if (ecu_->echo) incoming_.insert(incoming_.end(), frame.begin(), frame.end());
    // Frames too short to hold the three header bytes and a checksum are neither logged nor
    // answered.
    if (size < 4) return true;
    // The request is the data between the three header bytes and the checksum. It is logged with
    // the current baud and the target byte.
    const Bytes request(frame.begin() + 3, frame.end() - 1);
    ecu_->seen.push_back({request, baud_, frame[1]});
    // A silenced request is logged but left unanswered. The answer hook is tried before the
    // built-in table.
    if (ecu_->silent && ecu_->silent(request)) return true;
    std::optional<Bytes> answer;
    if (ecu_->answer) answer = ecu_->answer(request);
    if (!answer) answer = ScriptedEcu::healthyEmptyEcu(request);
    if (!answer) return true;
    // The reply is built as a frame to the tester. Its address bytes are then set to the tester
    // and the ECU address, and the checksum is recomputed over the changed header.
    const Bytes reply = buildRequestFrame(kTesterAddress, *answer);
    // The answer comes from the ECU: swap in its address as source.
    Bytes out = reply;
    out[1] = kTesterAddress;
    out[2] = ecu_->address;
    out.back() = frameChecksum(out.data(), out.size() - 1);
    incoming_.insert(incoming_.end(), out.begin(), out.end());
    return true;
}

// Ignores the deadline and returns whatever is queued at once: 0 when nothing is, and -1 once the
// port is closed.
long ScriptedPort::readSome(uint8_t* buffer, size_t max, serial::Clock::time_point) {
    if (!open_) return -1;
    size_t n = 0;
    while (n < max && !incoming_.empty()) {
        buffer[n++] = incoming_.front();
        incoming_.pop_front();
    }
    return static_cast<long>(n);
}

}  // namespace cs::loader::test
