/*
 * Converts text between Windows code page 1252 bytes and UTF-8. Bytes outside 0x80..0x9F map to
 * the code point of the same number, those inside go through a 32-entry table, and the reverse
 * direction searches the same table. A strict UTF-8 decoder backs both the validity check and the
 * conversion to code page bytes. textToUtf8 uses that check to decide whether a text already is
 * UTF-8.
 */
#include "common/cp1252.h"

#include <array>
#include <cstdint>

namespace cs {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1. The
// undefined bytes carry their own number (a C1 control).
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char32_t codePointOf(uint8_t byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char32_t(byte);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes up to U+07FF and three above: U+00E9 gives 0xC3 0xA9, and U+0800 gives 0xE0
        // 0xA0 0x80.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {  // the code page has nothing above the basic plane
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. None for a malformed, overlong or
// surrogate sequence, or one beyond U+10FFFF.
std::optional<char32_t> nextCodePoint(std::string_view text, size_t& pos) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    // The caller keeps pos below text.size(); the lead byte is read unchecked.
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t length;
    char32_t c;
    char32_t smallest;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text fails; pos moves only on success.
    if (text.size() - pos < length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // Rejects overlong forms (0xC0 0x80 gives 0, below the two-byte smallest 0x80), surrogates,
    // and values past U+10FFFF such as 0xF4 0x90 0x80 0x80.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    pos += length;
    return c;
}

std::optional<uint8_t> cp1252ByteOf(char32_t c) {
    // ASCII and 0xA0..0xFF map to themselves; anything else must be in the table, so U+0100 has no
    // byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) return static_cast<uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

}  // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Every byte has a code point, so this conversion cannot fail.
    for (char b : bytes) appendUtf8(out, codePointOf(static_cast<uint8_t>(b)));
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        if (!nextCodePoint(text, pos)) return false;
    }
    return true;
}

std::string textToUtf8(std::string_view bytes) {
    // Valid UTF-8 is kept unchanged, and only text that fails the check is read as code page
    // bytes; a code page text that also happens to be valid UTF-8 therefore stays as it is.
    return isValidUtf8(bytes) ? std::string(bytes) : cp1252ToUtf8(bytes);
}

std::optional<std::string> utf8ToCp1252(std::string_view utf8) {
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        const auto c = nextCodePoint(utf8, pos);
        // The conversion is all or nothing: one malformed sequence or unmapped code point gives
        // nullopt for the whole text.
        if (!c) return std::nullopt;
        const auto b = cp1252ByteOf(*c);
        if (!b) return std::nullopt;
        out += static_cast<char>(*b);
    }
    return out;
}

}  // namespace cs
