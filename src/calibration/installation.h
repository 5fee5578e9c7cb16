#pragma once
// Where an installation keeps what the builder reads: per software version a folder below
// "software" with the basic calibrations and one sub-folder per kind of component, and the
// component catalogue of the main ini file that names the component files.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace cs {
class IniFile;
}

namespace cs::calibration {

enum class Component { Injectors, Regulator, IatSensor, MapSensor, GasSensor, EctSensor, Switch };
constexpr size_t kComponentKinds = 7;

struct ComponentKind {
    Component component;
    std::string_view section;      // catalogue section of the main ini
    std::string_view subFolder;    // below the software folder
    std::string_view settingsKey;  // key of the last choice in section "Settings"
};
const std::array<ComponentKind, kComponentKinds>& componentKinds();
const ComponentKind& componentKind(Component c);

// "93.04.13" -> "930413". An identification without points at positions 2 and 5 is returned as
// it stands (it names no folder of a real installation, but never reads past the text).
std::string softwareFolderName(const std::string& identification);
// <programDir>/software/<folder name>, letter case resolved against what exists.
std::string softwareFolder(const std::string& programDir, const std::string& identification);
// <programDir>/klcalibs/<folder name>.
std::string libraryFolder(const std::string& programDir, const std::string& identification);
// A file in a folder, its name's letter case resolved against what exists.
std::string fileIn(const std::string& folder, const std::string& relative);
// The file name without its folder (either kind of separator).
std::string baseName(const std::string& path);

// The component names the catalogue offers for a kind (key names in file order).
std::vector<std::string> catalogueChoices(const IniFile& ini, Component c);
// Component file of a choice; empty when the catalogue has none.
std::string componentFileName(const IniFile& ini, Component c, const std::string& choice);

}  // namespace cs::calibration
