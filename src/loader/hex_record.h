#pragma once
// One line of a software image file (Motorola S-records). The digit rule is that of the ECU
// maker's own tools: a character's value is its code minus '0' up to '9', else its code minus
// 55, so upper-case hex reads as usual and anything else reads as some byte whose checksum test
// decides whether the line is reported.
#include <cstdint>
#include <string_view>
#include <vector>

namespace cs::loader {

// Longest line the reader takes in one piece, line end included; the rest of a longer line is
// read as the next line.
constexpr size_t kMaxLineChars = 1022;

struct THexRecord {
    uint8_t dataLength = 0;  // count minus address bytes minus the checksum byte, 8-bit
    uint32_t address = 0;    // load address of the first data byte
    std::vector<uint8_t> data;
    uint8_t checksum = 0;     // as stored in the line
    uint8_t addressSize = 0;  // 0 for a non-data line, else 2, 3 or 4
    uint8_t count = 0;        // the count byte, part of the checksum
    // False when the line ends before the last digit its count promises; such a line is never
    // taken as valid, whatever its digits sum to.
    bool complete = true;

    bool isData() const { return addressSize != 0; }
};

// Value of one hex digit under the digit rule (may be out of 0..15 for other characters).
int hexDigitValue(char c);
// Two digits to a byte under the digit rule, kept to 8 bits.
uint8_t hexByte(char high, char low);

// Parses one line as read from the file (line end included when there was one).
THexRecord parseLine(std::string_view line);
// True for a non-data record or a complete data record whose checksum matches.
bool verifyRecord(const THexRecord& record);
// One's complement of the low byte of the sum of count, address bytes and data bytes.
uint8_t recordChecksum(const THexRecord& record);

}  // namespace cs::loader
