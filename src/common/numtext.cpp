/*
 * Converts between numbers and text with std::from_chars and std::to_chars, which never consult
 * the locale. The parsers trim blanks, allow one leading '+', and accept a value only when the
 * rest of the text is consumed. cformat covers printf layouts on the locale assumption stated
 * above it.
 */
#include "common/numtext.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace cs {

static std::string_view trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    // A trailing '\r' is dropped too, so a value from a file with CRLF line ends still parses.
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
        t.remove_suffix(1);
    return t;
}

std::optional<long> parseLong(std::string_view text) {
    text = trim(text);
    // from_chars rejects a leading '+', so one is removed here; "+-5" still fails.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // " 42 " gives 42. "42x" stops at 'x', and "99999999999999999999" gives result_out_of_range;
    // both give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string formatDouble(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // 64 bytes holds the shortest text of any double.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string formatFixed(double value, int decimals) {
    // With fixed notation, a very large value with many decimals can exceed 512 bytes, and then
    // the result is "0".
    char buf[512];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The project never calls setlocale() for LC_NUMERIC, so the C library stays in the "C" locale
// and printf's '.' is reliable; the Qt GUI keeps it that way (Qt leaves LC_NUMERIC alone).
std::string cformat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures and uses a copy, because a va_list can be used only once. n
    // excludes the terminating null.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    // An n of zero (empty output) or a negative n (encoding error) leaves out empty.
    if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, args);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

}  // namespace cs
