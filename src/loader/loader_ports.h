#pragma once
// Port names of the loader. The user names ports COM1, COM2, ...; a COM name is looked up in
// section [Ports] of the main settings file (COM3=/dev/pts/4) and otherwise maps to
// /dev/ttyUSB(n-1) on Linux and to the device \\.\COMn on Windows. A device path is used as
// it is. Kept inside the loader so the library stands alone.
#include <memory>
#include <string>

#include "serial/serial_port.h"

namespace cs {
class IniFile;
}

namespace cs::loader {

// Number of a COM name ("COM7", "\\.\COM12", any letter case), 0 when it is not one.
int comPortNumber(const std::string& name);
std::string loaderDevicePath(const std::string& name, const IniFile& mainIni);
// The main settings file of the running program: its executable's path with ".ini".
std::string mainSettingsPath();
// Opens a port by user name or path, mapping COM names through the main settings file.
std::unique_ptr<serial::SerialPort> openLoaderPort(const std::string& name);

}  // namespace cs::loader
