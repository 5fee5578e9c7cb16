#pragma once
// calstation [--program-dir DIR] [--port-map COMn=DEVICE]... [--help]
#include <map>
#include <string>
#include <vector>

namespace cs {
class IniFile;
}

namespace cs::app {

struct CommandLine {
    std::string programDir;                      // empty: the executable's folder
    std::map<std::string, std::string> portMap;  // "COM1" -> "/dev/pts/4"
    bool help = false;
    std::string error;  // set when the arguments cannot be used
};

// Arguments without the program name (Qt's own options already taken out).
CommandLine parseCommandLine(const std::vector<std::string>& args);
std::string usageText();

// The device to open for a port name of the search: a --port-map entry first, then section
// [Ports] of the main ini, then the platform's own name.
std::string portDevice(const std::string& name, const std::map<std::string, std::string>& portMap,
                       const IniFile& mainIni);

}  // namespace cs::app
