#pragma once
// Fixed-width text fields of the description and calibration files, and the name scrambling
// of the description file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cs::model {

constexpr size_t kNameFieldSize = 36;  // bytes on file
constexpr size_t kNameLength = 35;     // characters that count
constexpr size_t kUnitFieldSize = 11;

// Text of a zero-terminated field: the bytes before the first zero, at most maxLength.
std::string fieldText(const uint8_t* field, size_t width, size_t maxLength);
// Writes text (cut to width - 1 characters) and zero padding into a field of width bytes.
void putFieldText(std::string_view text, uint8_t* field, size_t width);
// Scrambling of file texts: every byte before the terminating zero becomes its negation modulo
// 256; the terminator and the padding stay. Applying it twice gives the original.
void scrambleField(uint8_t* field, size_t width);
// Names compare on their first 35 characters, byte by byte as unsigned values, ending at a
// zero byte (strncmp).
int compareNames(std::string_view a, std::string_view b);
// Text as a field of maxLength characters holds it: cut at the first zero byte and to maxLength.
std::string cutText(std::string_view text, size_t maxLength);
// A name as a field holds it: cut to 35 characters and at the first zero byte.
std::string normalizedName(std::string_view name);

}  // namespace cs::model
