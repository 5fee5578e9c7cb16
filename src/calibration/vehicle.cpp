/*
 * Builds a VehicleSettings from the "Settings" section of a loaded ini file. It starts from a
 * default-constructed value and passes each field's own initial value as the fallback of its
 * lookup.
 */
#include "calibration/vehicle.h"

#include "common/ini_file.h"

namespace cs::calibration {

namespace {
constexpr const char* kSettings = "Settings";
}

VehicleSettings readVehicleSettings(const IniFile& ini) {
    VehicleSettings v;
    v.calibId = ini.getString(kSettings, "CalibId", v.calibId);
    v.displacement = ini.getString(kSettings, "Displacement", v.displacement);
    v.displacementUnit = static_cast<int>(ini.getInt(kSettings, "disunit", v.displacementUnit));
    // The cylinder list holds "1" to "4"; its item index is what the settings keep.
    v.cylinders = static_cast<int>(ini.getInt(kSettings, "noc", 3)) + 1;
    v.fuel = static_cast<int>(ini.getInt(kSettings, "Fuel", v.fuel));
    v.ppc = static_cast<int>(ini.getInt(kSettings, "Ppc", v.ppc));
    v.seq = static_cast<int>(ini.getInt(kSettings, "Seq", v.seq));
    v.maf = static_cast<int>(ini.getInt(kSettings, "Maf", v.maf));
    v.splitFuel = static_cast<int>(ini.getInt(kSettings, "Sf", v.splitFuel));
    v.petrolGainAdjust = static_cast<int>(ini.getInt(kSettings, "Pga", v.petrolGainAdjust));
    v.cngComposition = static_cast<int>(ini.getInt(kSettings, "CNGtype", v.cngComposition));
    // Component names are read under each kind's own settings key, and no fallback is passed here.
    for (const auto& kind : componentKinds())
        v.component(kind.component) = ini.getString(kSettings, std::string(kind.settingsKey));
    return v;
}

}  // namespace cs::calibration
