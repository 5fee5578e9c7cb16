/*
 * Converts between port numbers and COM names and resolves the path to open. devicePathFor uses
 * portNumber to recognise a COM name. It then lets the [Ports] section of the main ini override
 * the path, and otherwise falls back to the platform default.
 */
#include "link/port_names.h"

#include <cctype>

#include "common/ini_file.h"

namespace cs::link {

namespace {
constexpr const char* kLongNamePrefix = "\\\\.\\";  // the Win32 device namespace, "\\.\"
constexpr int kFirstPrefixedPort = 10;
}  // namespace

std::string portShortName(int number) {
    return "COM" + std::to_string(number);
}

std::string portDeviceName(int number) {
    std::string shortName = portShortName(number);
    return number >= kFirstPrefixedPort ? kLongNamePrefix + shortName : shortName;
}

int portNumber(const std::string& name) {
    std::string s = name;
    // Drops the four-character prefix so "\\.\COM12" parses like "COM12".
    if (s.rfind(kLongNamePrefix, 0) == 0) s = s.substr(4);
    // "COM" plus one to three digits makes 4 to 6 characters; any other length is no port.
    if (s.size() < 4 || s.size() > 6) return 0;
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != "COM"[i]) return 0;
    int n = 0;
    for (size_t i = 3; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return 0;
        n = n * 10 + (s[i] - '0');
    }
    return n;
}

std::string devicePathFor(const std::string& name, const IniFile& mainIni) {
    int n = portNumber(name);
    // Anything that is not a COM name, such as a path, is returned unchanged, as is "COM0", which
    // also yields 0.
    if (n <= 0) return name;
    std::string configured = mainIni.getString("Ports", portShortName(n));
    if (!configured.empty()) return configured;
#ifdef _WIN32
    // Every COM port by its device name: "COM3" alone is a DOS name that only COM1..COM9 have.
    return kLongNamePrefix + portShortName(n);
#else
    // COM1 maps to /dev/ttyUSB0, COM3 to /dev/ttyUSB2.
    return "/dev/ttyUSB" + std::to_string(n - 1);
#endif
}

}  // namespace cs::link
