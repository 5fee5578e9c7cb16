#pragma once
// The ECU model named by the type byte (the first byte of the software version).
#include <cstdint>
#include <string>

namespace cs::model {

constexpr uint8_t kTypeVKA310 = 0x74;
constexpr uint8_t kTypeVKB310 = 0x93;

inline std::string ecuModelName(uint8_t type) {
    switch (type) {
        case kTypeVKA310:
            return "VKA310";
        case kTypeVKB310:
            return "VKB310";
        default:
            return "";
    }
}

}  // namespace cs::model
