/*
 * Turns a user's port name into a device path and opens it. A COM name's number is parsed, looked
 * up under [Ports] in the settings file beside the executable, and otherwise mapped to the
 * platform's default device; any other name passes through. openLoaderPort reads the settings file
 * again on every call.
 */
#include "loader/loader_ports.h"

#include <cctype>
#include <climits>
#include <filesystem>

#include "common/ini_file.h"
#include "common/paths.h"

namespace cs::loader {

namespace {
constexpr std::string_view kDevicePrefix = "\\\\.\\";
constexpr std::string_view kPortsSection = "Ports";
}  // namespace

int comPortNumber(const std::string& name) {
    std::string_view n(name);
    if (n.substr(0, kDevicePrefix.size()) == kDevicePrefix) n.remove_prefix(kDevicePrefix.size());
    // After the prefix, 4 to 6 characters means COM plus one to three digits: "COM" alone or
    // "COM1234" gives 0.
    if (n.size() < 4 || n.size() > 6) return 0;
    if (std::toupper(static_cast<unsigned char>(n[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(n[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(n[2])) != 'M')
        return 0;
    int number = 0;
    for (char c : n.substr(3)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string loaderDevicePath(const std::string& name, const IniFile& mainIni) {
    const int number = comPortNumber(name);
    // Names that are not COM names, and COM0, come back unchanged.
    if (number <= 0) return name;
    // The key is rebuilt from the number, so "com07" looks up COM7.
    const std::string key = "COM" + std::to_string(number);
    const std::string mapped = mainIni.getString(std::string(kPortsSection), key);
    if (!mapped.empty()) return mapped;
#ifdef _WIN32
    return std::string(kDevicePrefix) + key;
#else
    // COM1 maps to /dev/ttyUSB0.
    return "/dev/ttyUSB" + std::to_string(number - 1);
#endif
}

std::string mainSettingsPath() {
    const std::string exe = executablePath();
    if (exe.empty()) return {};
    return std::filesystem::path(exe).replace_extension(".ini").string();
}

std::unique_ptr<serial::SerialPort> openLoaderPort(const std::string& name) {
    if (name.empty()) return nullptr;
    IniFile ini;
    ini.load(mainSettingsPath());
    return serial::openPort(loaderDevicePath(name, ini));
}

}  // namespace cs::loader
