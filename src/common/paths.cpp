/*
 * Finds the running program's path with the platform's own query, and resolves names within the
 * installation without regard to letter case. resolveNoCase walks a relative path part by part
 * through findNoCase. findNoCase tries the exact name before it scans the folder, and each part it
 * finds becomes the folder for the next part.
 */
#include "common/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace cs {

#ifdef _WIN32
std::string executablePath() {
    // The module of the process (null handle), not of a library that asks; the buffer grows
    // until the whole path fits.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // Zero means failure. An n equal to the buffer size means the path was cut off, so the
        // buffer doubles and the call is repeated.
        if (n == 0) return {};
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}
#else
std::string executablePath() {
    std::error_code ec;
    // On Linux, /proc/self/exe is a link to the running executable; any error gives an empty path.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}
#endif

std::string executableDir() {
    const std::string self = executablePath();
    // Without a program path, the current folder is used instead.
    if (self.empty()) return fs::current_path().string();
    return fs::path(self).parent_path().string();
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    // tolower in the C locale folds only ASCII letters, and the byte lengths must match.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::optional<std::string> findNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::exists(exact, ec)) return exact.string();
    // With the error_code form, a missing or unreadable folder ends the loop, giving nullopt
    // instead of throwing. When several entries differ only in case, the first one the iterator
    // yields wins.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (equalsNoCase(it->path().filename().string(), name)) return it->path().string();
    }
    return std::nullopt;
}

std::string resolveNoCase(const std::string& folder, const std::string& relative) {
    std::string current = folder;
    size_t start = 0;
    // "Data//Maps/x.klc" splits into "Data", "", "Maps" and "x.klc", and the empty part is
    // skipped. Once a part is not found, findNoCase finds nothing inside the missing folder, so
    // the later parts are joined as given.
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        std::string part =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            auto found = findNoCase(current, part);
            current = found ? *found : (fs::path(current) / part).string();
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return current;
}

}  // namespace cs
