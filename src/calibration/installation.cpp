/*
 * Describes each component kind's catalogue section, sub-folder and settings key, and builds the
 * paths of the software and library folders and of files within them. Folder names come from
 * softwareFolderName, and each path goes through resolveNoCase; the catalogue functions read names
 * from the main ini.
 */
#include "calibration/installation.h"

#include "common/ini_file.h"
#include "common/paths.h"

namespace cs::calibration {

namespace {

constexpr const char* kSoftwareFolder = "software";
constexpr const char* kLibraryFolder = "klcalibs";

}  // namespace

const std::array<ComponentKind, kComponentKinds>& componentKinds() {
    static const std::array<ComponentKind, kComponentKinds> kinds = {{
        {Component::Injectors, "Injectors", "injector", "Injectors"},
        {Component::Regulator, "Regulator", "regulator", "Regulator"},
        {Component::IatSensor, "IAT sensor", "iatsens", "Iatsensor"},
        {Component::MapSensor, "MAP sensor", "mapsens", "Mapsensor"},
        {Component::GasSensor, "GAS sensor", "gassens", "Gassensor"},
        {Component::EctSensor, "ECT sensor", "ectsens", "Ectsensor"},
        {Component::Switch, "Switch", "switch", "Switch"},
    }};
    return kinds;
}

const ComponentKind& componentKind(Component c) {
    // The enum value is used as the index, so componentKinds must list the kinds in the enum's
    // order.
    return componentKinds()[static_cast<size_t>(c)];
}

std::string softwareFolderName(const std::string& id) {
    // Shorter texts return before the index checks, so id[5] is never read past the end;
    // "93.04.13" keeps characters 0-1, 3-4 and 6-7.
    if (id.size() < 8 || id[2] != '.' || id[5] != '.') return id;
    return id.substr(0, 2) + id.substr(3, 2) + id.substr(6, 2);
}

std::string softwareFolder(const std::string& programDir, const std::string& identification) {
    return resolveNoCase(programDir,
                         std::string(kSoftwareFolder) + "/" + softwareFolderName(identification));
}

std::string libraryFolder(const std::string& programDir, const std::string& identification) {
    return resolveNoCase(programDir,
                         std::string(kLibraryFolder) + "/" + softwareFolderName(identification));
}

std::string fileIn(const std::string& folder, const std::string& relative) {
    std::string rel = relative;
    for (char& c : rel)
        if (c == '\\') c = '/';
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    return resolveNoCase(folder, rel);
}

std::string baseName(const std::string& path) {
    auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::vector<std::string> catalogueChoices(const IniFile& ini, Component c) {
    return ini.keys(std::string(componentKind(c).section));
}

std::string componentFileName(const IniFile& ini, Component c, const std::string& choice) {
    // An empty choice gives an empty name without a catalogue lookup.
    if (choice.empty()) return {};
    return ini.getString(std::string(componentKind(c).section), choice);
}

}  // namespace cs::calibration
