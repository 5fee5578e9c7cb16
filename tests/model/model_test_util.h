#pragma once
// Temporary folders and raw file bytes for the model tests.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace cs::model::test {

// The tests' one temporary-folder helper, with the path as a function.
class TempDir {
  public:
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::filesystem::path& path() const { return dir_.path; }

  private:
    testsupport::TempDir dir_{"calstation-model"};
};

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                       size_t length = SIZE_MAX) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(std::min(length, bytes.size())));
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Little-endian building of hand-made files.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& i32(int32_t v) {
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& u8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    // A field of width bytes: text, zero, zero padding.
    Bytes& field(const std::string& text, size_t width) {
        for (size_t i = 0; i < width; ++i) data.push_back(i < text.size() ? text[i] : 0);
        return *this;
    }
    // A scrambled 36-byte name field.
    Bytes& scrambledName(const std::string& text) {
        for (size_t i = 0; i < 36; ++i) {
            data.push_back(i < text.size() ? static_cast<uint8_t>(256 - uint8_t(text[i])) : 0);
        }
        return *this;
    }
};

}  // namespace cs::model::test
