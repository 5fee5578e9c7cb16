#include "ecusim/options.h"

#include <cstdlib>

namespace ecusim {

bool parseSoftware(const std::string& text, std::array<uint8_t, 3>& out) {
    if (text.size() != 8 || text[2] != '.' || text[5] != '.') return false;
    for (int i = 0; i < 3; ++i) {
        std::string pair = text.substr(static_cast<size_t>(i) * 3, 2);
        char* end = nullptr;
        long v = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return true;
}

bool parseFault(const std::string& text, Faults& faults) {
    auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = text.substr(0, colon);
    char* end = nullptr;
    double value = std::strtod(text.c_str() + colon + 1, &end);
    if (end == text.c_str() + colon + 1 || *end != '\0') return false;
    if (kind == "no-answer")
        faults.noAnswer = value;
    else if (kind == "bad-checksum")
        faults.badChecksum = value;
    else if (kind == "bad-echo")
        faults.badEcho = value;
    else if (kind == "negative")
        faults.negative = value;
    else if (kind == "stall")
        faults.stall = value;
    else if (kind == "stall-ms")
        faults.stallMs = static_cast<int>(value);
    else if (kind == "disconnect")
        faults.disconnectAfter = static_cast<int>(value);
    else
        return false;
    return true;
}

}  // namespace ecusim
