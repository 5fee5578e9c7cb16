#pragma once
// Port names: the user sees COM1..COM15; from COM10 on the device name carries the "\\.\"
// prefix. A COM name maps to /dev/ttyUSB(n-1) on Linux and to \\.\COMn on Windows unless
// section [Ports] of the main ini names another device (COM3=/dev/pts/4); a name that is
// already a path is used as it is.
#include <string>

namespace cs {
class IniFile;
}

namespace cs::link {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 15;

std::string portShortName(int number);   // "COM7"
std::string portDeviceName(int number);  // "COM7", "\\.\COM12"
// Port number of a short or device name, 0 when it is not one.
int portNumber(const std::string& name);
// The platform path to open for a short name, device name or path.
std::string devicePathFor(const std::string& name, const IniFile& mainIni);

}  // namespace cs::link
