#pragma once
// SHA-256, enough to fingerprint image blocks in reports.
#include <cstddef>
#include <cstdint>
#include <string>

namespace cs::loader {

// Lower-case hex digest of the bytes.
std::string sha256Hex(const uint8_t* data, size_t size);

}  // namespace cs::loader
