#pragma once
// The K-line message: a 64-byte record in memory, len + 4 bytes on the wire.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cs::link {

constexpr uint8_t kEcuAddress = 0x79;     // target of every request of the main program
constexpr uint8_t kTesterAddress = 0xF1;  // source of every request of the main program
constexpr uint8_t kAddressBit = 0x80;     // format byte: header carries target and source
constexpr uint8_t kLengthMask = 0x3F;     // format byte: number of data bytes (6 bits)
constexpr size_t kRecordSize = 64;
constexpr size_t kMaxData = 60;  // data bytes the record can hold
constexpr size_t kChecksumIndex = 63;
constexpr size_t kHeaderSize = 3;     // format, target, source
constexpr size_t kFrameOverhead = 4;  // header plus checksum

struct Message {
    std::array<uint8_t, kRecordSize> bytes{};

    uint8_t format() const { return bytes[0]; }
    size_t length() const { return bytes[0] & kLengthMask; }
    uint8_t* data() { return bytes.data() + kHeaderSize; }
    const uint8_t* data() const { return bytes.data() + kHeaderSize; }
    // Response identifier of a received message (first data byte).
    uint8_t serviceId() const { return bytes[kHeaderSize]; }
    uint8_t checksum() const { return bytes[kChecksumIndex]; }
    // The len + 4 bytes as they go on the wire.
    std::vector<uint8_t> wire() const;
};

// Sum of the bytes modulo 256.
uint8_t checksum(const uint8_t* bytes, size_t count);

// Fills the record: format byte 0x80 | len, target, source, data, checksum at index 63.
// len is cut to the 60 data bytes the record holds.
void buildMessage(Message& msg, uint8_t target, uint8_t source, size_t len, const uint8_t* data);

// Checks a received block of `received` bytes (read with a buffer of `capacity` bytes) as a
// message and copies it into the record. The record's format byte is cleared first, so a
// failed check never leaves an old message looking valid. Fails when the address bit is
// missing, the checksum differs, or the format byte claims more data than the record or the
// read can hold.
bool checkReceived(Message& msg, const uint8_t* block, size_t received, size_t capacity);

// True when a block that starts with a format byte holds the whole frame it announces.
bool frameComplete(const uint8_t* block, size_t received);

}  // namespace cs::link
