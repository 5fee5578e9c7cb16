/*
 * Builds K-line request frames with their additive checksum, computes the CRC of the write
 * requests and reads received responses.
 */
#include "loader/loader_frame.h"

#include <algorithm>

namespace cs::loader {

uint8_t frameChecksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    // This is the low byte of a plain sum, with no complement. The frame 0x81 0x79 0xF1 0x81 sums
    // to 0x26C, which gives 0x6C.
    return static_cast<uint8_t>(sum);
}

std::vector<uint8_t> buildRequestFrame(uint8_t target, const std::vector<uint8_t>& data) {
    const size_t n = std::min(data.size(), kMaxRequestData);
    std::vector<uint8_t> frame;
    frame.reserve(n + 4);
    // n is at most 63, so the count fits in the low six bits under the 0x80 flag.
    frame.push_back(static_cast<uint8_t>(kFormatAddressBit | n));
    frame.push_back(target);
    frame.push_back(kTesterAddress);
    frame.insert(frame.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(n));
    frame.push_back(frameChecksum(frame.data(), frame.size()));
    return frame;
}

uint16_t crc16X25(const uint8_t* data, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        // The bits are processed least significant first, so the reflected polynomial shifts
        // right.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1;
    }
    return static_cast<uint16_t>(~crc);
}

bool Response::startsWith(std::initializer_list<uint8_t> prefix) const {
    // An empty prefix always matches.
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

std::optional<uint8_t> Response::dataAt(size_t i) const {
    if (i >= data.size()) return std::nullopt;
    return data[i];
}

}  // namespace cs::loader
