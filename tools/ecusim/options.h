#pragma once
// Command-line set-up of the virtual ECU, shared by the executable and the tests that start it.
#include <string>
#include <vector>

#include "ecusim/ecu.h"

namespace ecusim {

// "93.04.13" -> {0x93, 0x04, 0x13}; false when the text is not three hex pairs.
bool parseSoftware(const std::string& text, std::array<uint8_t, 3>& out);
// "no-answer:0.05", "bad-checksum:0.1", "bad-echo:0.1", "negative:0.1", "disconnect:40".
bool parseFault(const std::string& text, Faults& faults);

}  // namespace ecusim
