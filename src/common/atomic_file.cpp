/*
 * Replaces a file's contents in one rename. The bytes go to a new temporary file in the target's
 * folder and are forced to disk, and only then is the temporary moved over the target. On any
 * failure the temporary is removed and the old file stays. The Windows branch makes its own
 * temporary names, the other uses mkstemp, and readFileBytes reads a whole file back with a size
 * cap.
 */
#include "common/atomic_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace cs {

#ifdef _WIN32
namespace {

// A file of our own beside the target: a name no other writer uses, created, never opened.
HANDLE createTemporaryBeside(const std::string& path, std::string& tmp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp =
            path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only an existing name is retried with the next counter value, up to 100 times; success
        // or any other error returns at once.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE h, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        // WriteFile takes a DWORD count, so writes go in pieces of at most 1 GiB; a zero-byte
        // write counts as failure so the loop cannot spin.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &n, nullptr) || n == 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

// Written under a temporary name, flushed, then moved over the target in one step, so a
// reader sees the old file or the new one and never a part.
bool writeFileAtomic(const std::string& path, std::string_view bytes) {
    std::string tmp;
    HANDLE h = createTemporaryBeside(path, tmp);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAll(h, bytes) && FlushFileBuffers(h);
    // The handle is closed even after a failed write, and a failed close fails the whole write.
    ok = CloseHandle(h) && ok;
    ok = ok &&
         MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(tmp.c_str());
    return ok;
}
#else
bool writeFileAtomic(const std::string& path, std::string_view bytes) {
    std::string tmp = path + ".tmpXXXXXX";
    // mkstemp fills in the six X characters and creates the file readable only by its owner, which
    // fchmod widens to 0644 before the rename.
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
    return ok;
}
#endif

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path, size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    // The size is checked before the buffer is allocated; an empty file gives an empty vector
    // without a read.
    if (size < 0 || static_cast<size_t>(size) > maxBytes) return std::nullopt;
    in.seekg(0);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) return std::nullopt;
    return data;
}

}  // namespace cs
