#pragma once
// The loader's own copy of the K-line message frame: format byte (0x80 | data count), target,
// source, data, checksum (sum of all preceding bytes, low byte).
//
// Why a copy and not the main program's link layer: the loader library is delivered and loaded
// on its own (the main program opens it by file name only when an ECU needs software, and the
// library's own window runs without the main program). It links nothing of calstation but the
// serial layer and the ini reader, so it must not depend on the link layer's frame, time-outs
// or services; its receive step also finds a frame's start differently (it scans for a format
// byte), and its time-out sets are its own.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace cs::loader {

constexpr uint8_t kTesterAddress = 0xF1;     // source of every request
constexpr uint8_t kFormatAddressBit = 0x80;  // format byte: header with target and source
constexpr uint8_t kFormatCountMask = 0x3F;   // format byte: number of data bytes
constexpr uint8_t kFormatReadMask = 0x7F;    // format byte bits that size the frame read
constexpr size_t kMaxRequestData = 63;
constexpr uint8_t kNegativeResponse = 0x7F;

uint8_t frameChecksum(const uint8_t* bytes, size_t count);
// The frame of a request; data longer than kMaxRequestData is cut there.
std::vector<uint8_t> buildRequestFrame(uint8_t target, const std::vector<uint8_t>& data);

// CRC-16 of the write requests: reflected polynomial 0x8408, initial 0xFFFF, final one's
// complement (the X.25 CRC, check value 0x906E for "123456789").
uint16_t crc16X25(const uint8_t* data, size_t count);

// A received frame.
struct Response {
    std::vector<uint8_t> frame;  // format byte, target, source, data, checksum
    std::vector<uint8_t> data;   // response identifier first

    // True when the data start with the given bytes.
    bool startsWith(std::initializer_list<uint8_t> prefix) const;
    // Data byte i, or nullopt when the response is shorter.
    std::optional<uint8_t> dataAt(size_t i) const;
};

}  // namespace cs::loader
