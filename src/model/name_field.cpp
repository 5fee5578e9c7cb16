/*
 * Converts between strings and the fixed-width, zero-terminated byte fields of the files,
 * including the self-inverse scrambling and the 35-character name comparison.
 */
#include "model/name_field.h"

#include <algorithm>
#include <cstring>

namespace cs::model {

std::string fieldText(const uint8_t* field, size_t width, size_t maxLength) {
    size_t n = 0;
    const size_t limit = std::min(width, maxLength);
    while (n < limit && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void putFieldText(std::string_view text, uint8_t* field, size_t width) {
    std::memset(field, 0, width);
    if (width == 0) return;
    // Cutting to width - 1 keeps at least one zero terminator: 12 characters put into the 11-byte
    // unit field keep 10.
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
}

void scrambleField(uint8_t* field, size_t width) {
    // A non-zero byte never becomes 0 (0x41 becomes 0xBF), so the terminator stays where it is and
    // a second pass restores the text.
    for (size_t i = 0; i < width && field[i] != 0; ++i) {
        field[i] = static_cast<uint8_t>(256 - field[i]);
    }
}

int compareNames(std::string_view a, std::string_view b) {
    for (size_t i = 0; i < kNameLength; ++i) {
        // A shorter name reads as zero-padded, so "ab" sorts before "abc".
        const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const int cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

std::string cutText(std::string_view text, size_t maxLength) {
    const size_t zero = text.find('\0');
    return std::string(text.substr(0, std::min({zero, text.size(), maxLength})));
}

std::string normalizedName(std::string_view name) {
    return cutText(name, kNameLength);
}

}  // namespace cs::model
