#include "loader/hex_record.h"

namespace cs::loader {

namespace {

// Characters before the address: 'S', the type digit and the two count digits.
constexpr size_t kHeaderChars = 4;

uint8_t addressBytesOfType(char type) {
    switch (type) {
        case '1':
            return 2;
        case '2':
            return 3;
        case '3':
            return 4;
        default:
            return 0;
    }
}

// A line of three characters or fewer, line end included, carries no record.
bool tooShortForRecord(std::string_view line) {
    return line.size() <= 3;
}

// Characters that can hold digits: everything before the line end.
size_t digitChars(std::string_view line) {
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    return n;
}

}  // namespace

int hexDigitValue(char c) {
    const int code = static_cast<unsigned char>(c);
    return code <= '9' ? code - 48 : code - 55;
}

uint8_t hexByte(char high, char low) {
    const unsigned value = (static_cast<unsigned>(hexDigitValue(high)) << 4) |
                           static_cast<unsigned>(hexDigitValue(low));
    return static_cast<uint8_t>(value);
}

THexRecord parseLine(std::string_view line) {
    THexRecord record;
    if (tooShortForRecord(line) || line[0] != 'S') return record;
    const uint8_t addressSize = addressBytesOfType(line[1]);
    if (addressSize == 0) return record;

    record.addressSize = addressSize;
    record.count = hexByte(line[2], line[3]);
    record.dataLength = static_cast<uint8_t>(record.count - addressSize - 1);

    const size_t needed = kHeaderChars + 2u * (addressSize + record.dataLength + 1u);
    if (digitChars(line) < needed) {
        // The count promises more than the line holds: reading on would take characters that
        // are not part of this line.
        record.complete = false;
        record.dataLength = 0;
        return record;
    }
    size_t pos = kHeaderChars;
    for (uint8_t i = 0; i < addressSize; ++i, pos += 2)
        record.address = (record.address << 8) | hexByte(line[pos], line[pos + 1]);
    record.data.reserve(record.dataLength);
    for (unsigned i = 0; i < record.dataLength; ++i, pos += 2)
        record.data.push_back(hexByte(line[pos], line[pos + 1]));
    record.checksum = hexByte(line[pos], line[pos + 1]);
    return record;
}

uint8_t recordChecksum(const THexRecord& record) {
    unsigned sum = record.count;
    for (int shift = 0; shift < 32; shift += 8) sum += (record.address >> shift) & 0xFF;
    for (uint8_t b : record.data) sum += b;
    return static_cast<uint8_t>(~sum);
}

bool verifyRecord(const THexRecord& record) {
    if (!record.isData()) return true;
    if (!record.complete) return false;
    return recordChecksum(record) == record.checksum;
}

}  // namespace cs::loader
