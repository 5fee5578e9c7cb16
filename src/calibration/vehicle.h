#pragma once
// The description of a vehicle and its kit as the settings pages hold it: what the builder turns
// into a calibration. Choices are the item indices of the pages' lists and radio groups.
#include <array>
#include <string>

#include "calibration/installation.h"

namespace cs {
class IniFile;
}

namespace cs::calibration {

enum Fuel : int { kFuelLpg = 0, kFuelCng = 1 };
enum DisplacementUnit : int { kCubicCentimetres = 0, kCubicInches = 1 };
// Yes/no radio groups: item 0 is yes, item 1 is no.
enum YesNo : int { kYes = 0, kNo = 1 };
enum Injection : int { kSequential = 0, kSemiSequential = 1 };

struct VehicleSettings {
    std::string calibId = "Kalo-ZIZ";   // identification of the new calibration
    std::string displacement = "1800";  // as typed; read as a number when needed
    int displacementUnit = kCubicCentimetres;
    int cylinders = 4;  // text of the cylinder list ("1" .. "4")
    int fuel = kFuelLpg;
    int ppc = kYes;  // petrol system vacuum referenced
    int seq = kSequential;
    int maf = kYes;  // the engine has an air-mass meter
    int splitFuel = kNo;
    int petrolGainAdjust = 2;  // -50 %, -25 %, 0 %, 25 %, 50 %; -1: none chosen
    int cngComposition = 0;    // L-, M-, H-gas, user-defined; -1: none chosen
    std::array<std::string, kComponentKinds> components;  // chosen names, by Component

    std::string& component(Component c) { return components[static_cast<size_t>(c)]; }
    const std::string& component(Component c) const { return components[static_cast<size_t>(c)]; }
};

// Reads the choices from section "Settings" with the keys (and defaults) under which the main
// window keeps them: "CalibId", "Displacement", "disunit", "noc" (list item, 3 = four cylinders),
// "Fuel", "Ppc", "Seq", "Maf", "Sf", "Pga", "CNGtype" and the component keys.
VehicleSettings readVehicleSettings(const IniFile& ini);

}  // namespace cs::calibration
