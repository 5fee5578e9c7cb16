#pragma once
// Bounds-checked reading of the binary model files. The whole file is never trusted: every
// read says how many bytes it needs, and a count from the file can be checked against what
// the file still holds before anything is allocated for it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace cs::model {

class FileReader {
  public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens path for binary reading; on failure returns the system's error number (never 0).
    [[nodiscard]] int open(const std::string& path);
    // Bytes between the read position and the end of the file.
    uint64_t remaining() const { return size_ - position_; }
    // Last write of the open file (from the same status call that gives the size).
    std::time_t modified() const { return modified_; }
    // Reads exactly size bytes; false (and the position at the end of the file) when fewer
    // remain.
    [[nodiscard]] bool read(void* out, size_t size);
    bool readInt32(int32_t& value);
    [[nodiscard]] bool readByte(uint8_t& value);
    // True when count records of recordSize bytes fit into what remains.
    bool holds(int64_t count, uint64_t recordSize) const {
        return count >= 0 &&
               (recordSize == 0 || static_cast<uint64_t>(count) <= remaining() / recordSize);
    }

  private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    std::time_t modified_ = 0;
};

// Little-endian fields of a record buffer.
int32_t getInt32(const uint8_t* p);
float getFloat(const uint8_t* p);
void putInt32(uint8_t* p, int32_t value);
void putFloat(uint8_t* p, float value);

}  // namespace cs::model
