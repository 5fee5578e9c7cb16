/*
 * Turns the program's arguments into a CommandLine and finds the device to open for a port name.
 * Parsing stops at the first error, and a --port-map entry wins over the main ini.
 */
#include "app/command_line.h"

#include "link/port_names.h"

namespace cs::app {

namespace {

// Accepts "NAME=DEVICE" only when DEVICE is non-empty and NAME's port number lies in the port
// range. The key is the port's short name, the same key portDevice looks up, so a repeated port
// overwrites the earlier device.
bool addPortMapping(CommandLine& cl, const std::string& mapping) {
    const auto eq = mapping.find('=');
    if (eq == std::string::npos || eq + 1 == mapping.size()) return false;
    const int number = link::portNumber(mapping.substr(0, eq));
    if (number < link::kFirstPort || number > link::kLastPort) return false;
    cl.portMap[link::portShortName(number)] = mapping.substr(eq + 1);
    return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    // The loop ends at the first error; --help sets its flag and parsing goes on.
    for (size_t i = 0; i < args.size() && cl.error.empty(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last falls through to the final branch and is
        // reported as incomplete.
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--program-dir" && hasValue) {
            cl.programDir = args[++i];
        } else if (a == "--port-map" && hasValue) {
            if (!addPortMapping(cl, args[++i]))
                cl.error = "bad --port-map (COMn=DEVICE): " + args[i];
        } else {
            cl.error = "unknown or incomplete argument: " + a;
        }
    }
    return cl;
}

std::string usageText() {
    return "usage: calstation [--program-dir DIR] [--port-map COMn=DEVICE]... [--help]\n"
           "  --program-dir DIR       installation folder (calstation.ini, language.ini,\n"
           "                          software/, klcalibs/, data/); default: the program's folder\n"
           "  --port-map COMn=DEVICE  open DEVICE for port COMn (n = 1..15); may be repeated\n";
}

std::string portDevice(const std::string& name, const std::map<std::string, std::string>& portMap,
                       const IniFile& mainIni) {
    const int number = link::portNumber(name);
    // Only names that give a port number above 0 are looked up in the map; other names go straight
    // to devicePathFor.
    if (number > 0) {
        auto it = portMap.find(link::portShortName(number));
        if (it != portMap.end()) return it->second;
    }
    return link::devicePathFor(name, mainIni);
}

}  // namespace cs::app
