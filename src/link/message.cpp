/*
 * Builds, serializes and checks K-line messages kept in a fixed 64-byte record. The checksum
 * always sits at index 63 in the record, not right after the data, so wire() and checkReceived
 * move it between that slot and its place on the wire after the len data bytes. While a frame
 * arrives, frameComplete tells the reader when to stop; checkReceived then validates the whole
 * block.
 */
#include "link/message.h"

#include <algorithm>
#include <cstring>

namespace cs::link {

std::vector<uint8_t> Message::wire() const {
    size_t len = length();
    // For len 2 this copies bytes 0..4 (format, target, source, two data bytes); the checksum from
    // index 63 then becomes the sixth byte.
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + kHeaderSize + len);
    out.push_back(checksum());
    return out;
}

uint8_t checksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    // Example: 0x82 + 0x79 + 0xF1 = 0x1EC, so the checksum is 0xEC.
    return static_cast<uint8_t>(sum & 0xFF);
}

void buildMessage(Message& msg, uint8_t target, uint8_t source, size_t len, const uint8_t* data) {
    len = std::min(len, kMaxData);
    msg.bytes[0] = static_cast<uint8_t>(kAddressBit | len);
    msg.bytes[1] = target;
    msg.bytes[2] = source;
    if (len > 0) std::memcpy(msg.data(), data, len);
    msg.bytes[kChecksumIndex] = checksum(msg.bytes.data(), kHeaderSize + len);
}

bool checkReceived(Message& msg, const uint8_t* block, size_t received, size_t capacity) {
    msg.bytes[0] = 0;
    if (received == 0 || received > capacity) return false;
    // The read buffer is zeroed beyond what arrived, so a short frame fails on its checksum
    // rather than on a length comparison.
    auto at = [&](size_t i) -> uint8_t { return i < received ? block[i] : 0; };
    const uint8_t format = at(0);
    const size_t len = format & kLengthMask;
    // The capacity test keeps the read from indexing past a frame that could never have fit in the
    // read buffer.
    if (len > kMaxData || kFrameOverhead + len > capacity) return false;
    for (size_t i = 0; i < kHeaderSize + len; ++i) msg.bytes[i] = at(i);
    msg.bytes[kChecksumIndex] = at(kHeaderSize + len);
    if (!(format & kAddressBit)) return false;
    return checksum(msg.bytes.data(), kHeaderSize + len) == msg.bytes[kChecksumIndex];
}

bool frameComplete(const uint8_t* block, size_t received) {
    if (received == 0 || !(block[0] & kAddressBit)) return false;
    // Format byte 0x82 announces two data bytes, so six bytes (3 header, 2 data, 1 checksum) are
    // needed.
    return received >= kFrameOverhead + (block[0] & kLengthMask);
}

}  // namespace cs::link
