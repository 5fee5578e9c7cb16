#pragma once
// Section "Settings" of the main ini file: what the main window reads at start-up and writes back
// when it closes. Plain values, so the rules (which keys go at start, which at close, which are
// kept) are tested without a window; the window copies them to and from its controls.
#include <array>
#include <string>
#include <vector>

#include "common/ini_file.h"

namespace cs::app {

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr const char* kDefaultsSection = "Defaults";

// The seven kit components: catalogue section, key in "Settings", and the combo box offering
// the catalogue's key names.
struct ComponentSlot {
    const char* section;
    const char* key;
    const char* control;
};
inline constexpr int kComponentCount = 7;
extern const std::array<ComponentSlot, kComponentCount> kComponents;

// What the settings page shows; defaults are those of a fresh installation.
struct VehicleFormValues {
    std::string softwareId = "--.--.--";
    std::string calibId = "Kalo-ZIZ";
    std::string displacement = "1800";
    std::string enginePower = "100";
    int fuel = 0;  // RGFuel: 0 LPG, 1 CNG
    int ppc = 0;
    int egr = 0;
    int seq = 0;
    int pga = 2;  // "0%"
    int maf = 0;
    int sf = 1;  // RGSplitFuel
    int o2 = 0;  // CB02sensor
    std::array<std::string, kComponentCount> components{};
    int cngType = 0;
    int noc = 3;  // four cylinders
    int disunit = 0;
    int powunit = 0;
    bool loose = false;
};

// Switches of the program read from "Settings" that the window never writes back.
struct ProgramSwitches {
    bool splitFuelOn = true;  // "SF_enabled" non-zero turns split fuel off
    bool newStyle = true;     // "NCM"
    bool enableScope = true;  // "EnableScope"
};

// The colour bands of the two bar gauges of the datalog page (mbar and 1/min). One key sets
// both readings of a doubly read key; only without it do the two get different defaults.
struct GaugeBands {
    float mapLow = 400, mapHigh = 850;   // MAP_DYNAMIC_LOW / _HIGH
    float rpmLow = 750, rpmHigh = 1500;  // the same keys, read a second time
};

// The main ini file of an installation: "calstation.ini" in the program folder (found without
// regard to letter case; the exact name when there is none yet).
std::string mainIniPath(const std::string& programDir);

// Start-up: CNG is disabled at every start, so "Fuel" and "CNGtype" go; "Sf" goes when split
// fuel is off. The caller writes the file back.
ProgramSwitches prepareAtStart(IniFile& ini);
// The values of the settings page, in the order the window applies them. "Sf" is read only
// while split fuel is on (else item 1).
VehicleFormValues readVehicleForm(const IniFile& ini, bool splitFuelOn);
// Close: every key the window keeps, "Fuel"/"CNGtype" only with CNG enabled, "Sf" only with split
// fuel on, "Mode" only in loose mode, and never "02". Untouched keys stay as they were.
void writeAtClose(IniFile& ini, const VehicleFormValues& values, bool cngEnabled, bool splitFuelOn);
// The language menu's choice, written at once.
void writeLanguage(IniFile& ini, int index);
int readLanguage(const IniFile& ini);

GaugeBands readGaugeBands(const IniFile& ini);
// Key names of a component's catalogue section, in file order.
std::vector<std::string> catalogueItems(const IniFile& ini, int component);
// Position of text among items; -1 when absent (the combo box then has no selection).
int indexOfItem(const std::vector<std::string>& items, const std::string& text);
// A stored index that is not one of count items gives no selection (-1).
int itemOrNone(int index, int count);

}  // namespace cs::app
