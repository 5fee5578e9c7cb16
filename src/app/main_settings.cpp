/*
 * Maps the main window's settings to and from the settings section of the program's ini file.
 * prepareAtStart() runs at start-up and removes some keys before readVehicleForm() fills the form,
 * so it must run first. writeAtClose() writes the form back when the window closes. kComponents
 * ties each component to the key its chosen item is stored under and to the ini section whose keys
 * make up its catalogue. The language index and the gauge bands are read and written separately,
 * and the gauge bands come from the defaults section.
 */
#include "app/main_settings.h"

#include <algorithm>

#include "common/paths.h"

namespace cs::app {

namespace {
constexpr const char* kModeKey = "Mode";
// Only this exact text reads as loose mode. Any other value, including "loose", reads as strict.
// Strict mode is stored by deleting the key.
constexpr const char* kLooseMode = "LOOSE";  // exactly this text, same case

// Returns the fallback when the key is missing, and narrows the stored integer to int.
int readInt(const IniFile& ini, const char* key, int fallback) {
    return static_cast<int>(ini.getInt(kSettingsSection, key, fallback));
}
}  // namespace

// The position of each entry is the component index used by VehicleFormValues::components and by
// catalogueItems().
const std::array<ComponentSlot, kComponentCount> kComponents = {{
    {"Injectors", "Injectors", "CBInjectors"},
    {"MAP sensor", "Mapsensor", "CBMapsensor"},
    {"GAS sensor", "Gassensor", "CBGassensor"},
    {"ECT sensor", "Ectsensor", "CBEctsensor"},
    {"Switch", "Switch", "CBSwitch"},
    {"Regulator", "Regulator", "CBRegulator"},
    {"IAT sensor", "Iatsensor", "CBAirTempsensor"},
}};

// An existing file whose name matches regardless of case is preferred. Otherwise the lower-case
// name is returned even if no such file exists.
std::string mainIniPath(const std::string& programDir) {
    if (auto found = findNoCase(programDir, "calstation.ini")) return *found;
    return programDir + "/calstation.ini";
}

// Fuel and CNGtype are removed at every start, so readVehicleForm() then gets their struct
// defaults. writeAtClose() stores them again only when CNG is enabled.
ProgramSwitches prepareAtStart(IniFile& ini) {
    ProgramSwitches s;
    ini.deleteKey(kSettingsSection, "Fuel");
    ini.deleteKey(kSettingsSection, "CNGtype");
    s.splitFuelOn = ini.getInt(kSettingsSection, "SF_enabled", 0) == 0;
    if (!s.splitFuelOn) ini.deleteKey(kSettingsSection, "Sf");
    // NCM and EnableScope both count as on when the key is absent.
    s.newStyle = ini.getBool(kSettingsSection, "NCM", true);
    s.enableScope = ini.getBool(kSettingsSection, "EnableScope", true);
    return s;
}

VehicleFormValues readVehicleForm(const IniFile& ini, bool splitFuelOn) {
    VehicleFormValues v;
    // Every field falls back to the default already held in the new struct, so a missing key
    // leaves that default in place.
    auto text = [&](const char* key, const std::string& fallback) {
        return ini.getString(kSettingsSection, key, fallback);
    };
    v.softwareId = text("SoftwareId", v.softwareId);
    v.calibId = text("CalibId", v.calibId);
    v.displacement = text("Displacement", v.displacement);
    v.enginePower = text("EnginePower", v.enginePower);
    v.fuel = readInt(ini, "Fuel", v.fuel);
    v.ppc = readInt(ini, "Ppc", v.ppc);
    v.egr = readInt(ini, "Egr", v.egr);
    v.seq = readInt(ini, "Seq", v.seq);
    v.pga = readInt(ini, "Pga", v.pga);
    v.maf = readInt(ini, "Maf", v.maf);
    // With split fuel off, Sf is not read and is fixed at 1.
    v.sf = splitFuelOn ? readInt(ini, "Sf", v.sf) : 1;
    v.o2 = readInt(ini, "02", v.o2);
    // A component with no stored key gets an empty string.
    for (int i = 0; i < kComponentCount; ++i)
        v.components[static_cast<size_t>(i)] = text(kComponents[static_cast<size_t>(i)].key, "");
    v.cngType = readInt(ini, "CNGtype", v.cngType);
    v.noc = readInt(ini, "noc", v.noc);
    v.disunit = readInt(ini, "disunit", v.disunit);
    v.powunit = readInt(ini, "powunit", v.powunit);
    v.loose = text(kModeKey, "") == kLooseMode;
    return v;
}

void writeAtClose(IniFile& ini, const VehicleFormValues& v, bool cngEnabled, bool splitFuelOn) {
    const char* s = kSettingsSection;
    ini.setString(s, "SoftwareId", v.softwareId);
    ini.setString(s, "CalibId", v.calibId);
    ini.setString(s, "Displacement", v.displacement);
    ini.setString(s, "EnginePower", v.enginePower);
    // The fuel and CNG type are written only when CNG is enabled. Sf (below) is written only when
    // split fuel is on.
    if (cngEnabled) {
        ini.setInt(s, "Fuel", v.fuel);
        ini.setInt(s, "CNGtype", v.cngType);
    }
    ini.setInt(s, "Ppc", v.ppc);
    ini.setInt(s, "Egr", v.egr);
    ini.setInt(s, "Seq", v.seq);
    ini.setInt(s, "Maf", v.maf);
    ini.setInt(s, "Pga", v.pga);
    ini.setInt(s, "noc", v.noc);
    ini.setInt(s, "disunit", v.disunit);
    ini.setInt(s, "powunit", v.powunit);
    if (splitFuelOn) ini.setInt(s, "Sf", v.sf);
    for (int i = 0; i < kComponentCount; ++i)
        ini.setString(s, kComponents[static_cast<size_t>(i)].key,
                      v.components[static_cast<size_t>(i)]);
    if (v.loose)
        ini.setString(s, kModeKey, kLooseMode);
    else
        ini.deleteKey(s, kModeKey);
    ini.deleteKey(s, "02");
}

void writeLanguage(IniFile& ini, int index) {
    ini.setInt(kSettingsSection, "Language", index);
}

int readLanguage(const IniFile& ini) {
    return readInt(ini, "Language", 0);
}

GaugeBands readGaugeBands(const IniFile& ini) {
    GaugeBands b;
    auto get = [&](const char* key, float fallback) {
        return static_cast<float>(ini.getDouble(kDefaultsSection, key, fallback));
    };
    b.mapHigh = get("MAP_DYNAMIC_HIGH", b.mapHigh);
    b.mapLow = get("MAP_DYNAMIC_LOW", b.mapLow);
    b.rpmHigh = get("MAP_DYNAMIC_HIGH", b.rpmHigh);
    b.rpmLow = get("MAP_DYNAMIC_LOW", b.rpmLow);
    return b;
}

std::vector<std::string> catalogueItems(const IniFile& ini, int component) {
    return ini.keys(kComponents[static_cast<size_t>(component)].section);
}

// Returns the index of the first exact match, or -1. For example, items {"A","B"} with "B" give 1,
// and with "C" give -1.
int indexOfItem(const std::vector<std::string>& items, const std::string& text) {
    auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Keeps an index only in the range 0 to count-1. For example, (3, 3) gives -1 and (2, 3) gives 2.
int itemOrNone(int index, int count) {
    return index >= 0 && index < count ? index : -1;
}

}  // namespace cs::app
