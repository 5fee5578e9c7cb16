#pragma once
// Files are written to a temporary name in the target's folder and renamed over the target, so
// a failed or interrupted write never destroys the previous file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cs {

[[nodiscard]] bool writeFileAtomic(const std::string& path, std::string_view bytes);
inline bool writeFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// Whole file; nullopt when it cannot be read or is larger than maxBytes.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path,
                                                  size_t maxBytes = size_t(1) << 31);

}  // namespace cs
