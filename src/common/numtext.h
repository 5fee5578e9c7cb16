#pragma once
// Locale-independent number texts: a '.' is the decimal point whatever the user's locale says.
#include <optional>
#include <string>
#include <string_view>

namespace cs {

// Whole text must be a number, leading and trailing blanks allowed.
std::optional<long> parseLong(std::string_view text);
std::optional<double> parseDouble(std::string_view text);
// Shortest text that reads back as the same double.
std::string formatDouble(double value);
// Fixed notation with the given number of decimals ("%.*f").
std::string formatFixed(double value, int decimals);
// printf-style formatting with the C locale's decimal point, e.g. cformat("%8.3f", x).
std::string cformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cs
