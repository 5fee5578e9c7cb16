/*
 * Reads a regular file through stdio while tracking its size and position, and packs or unpacks
 * little-endian 32-bit integers and floats. open records size and modification time from fstat.
 * read refuses any request larger than remaining(), which lets callers check counts against the
 * file length.
 */
#include "model/file_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace cs::model {

FileReader::~FileReader() {
    if (file_) std::fclose(file_);
}

int FileReader::open(const std::string& path) {
    // Cleared so that a failed fopen which leaves errno unset is reported as EIO.
    errno = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) return errno != 0 ? errno : EIO;
    struct stat st {};
    int err = 0;
    if (::fstat(fileno(file_), &st) != 0)
        err = errno != 0 ? errno : EIO;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;  // no size to check counts against
    // On any error the stream is closed and file_ is reset, so the destructor and read see no open
    // file.
    if (err != 0) {
        std::fclose(file_);
        file_ = nullptr;
        return err;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    modified_ = st.st_mtime;
    return 0;
}

bool FileReader::read(void* out, size_t size) {
    if (!file_ || size > remaining()) {
        // Moving position_ to size_ after a failure leaves the reader at its end.
        position_ = size_;
        return false;
    }
    // A zero-length read succeeds without touching the stream.
    if (size == 0) return true;
    if (std::fread(out, 1, size, file_) != size) {
        position_ = size_;
        return false;
    }
    position_ += size;
    return true;
}

bool FileReader::readInt32(int32_t& value) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    // value is left unchanged when the read fails.
    value = getInt32(b);
    return true;
}

bool FileReader::readByte(uint8_t& value) {
    return read(&value, 1);
}

int32_t getInt32(const uint8_t* p) {
    const uint32_t u =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(u);
}

float getFloat(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(getInt32(p));
    float f;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy(&f, &u, 4);
    return f;
}

void putInt32(uint8_t* p, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void putFloat(uint8_t* p, float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    putInt32(p, static_cast<int32_t>(u));
}

}  // namespace cs::model
