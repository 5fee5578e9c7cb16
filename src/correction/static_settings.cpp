/*
 * Reads the static-correction thresholds from section Defaults and the correction-target switch
 * from section Settings, starting from the defaults that StaticSettings declares.
 */
#include "correction/static_settings.h"

#include "common/ini_file.h"

namespace cs::correction {

namespace {
constexpr const char* kDefaults = "Defaults";
constexpr const char* kSettings = "Settings";

// Reads the key as a double and narrows it to float; the float fallback is widened for the call
// and narrowed back with the result.
float readFloat(const IniFile& ini, const char* key, float fallback) {
    return static_cast<float>(ini.getDouble(kDefaults, key, fallback));
}
}  // namespace

StaticSettings readStaticSettings(const IniFile& ini) {
    StaticSettings s;
    // Every read passes the field's current default as its fallback, so an absent key leaves that
    // field as it was.
    s.holdFirstMs = static_cast<int>(ini.getInt(kDefaults, "HPS1", s.holdFirstMs));
    s.holdSecondMs = static_cast<int>(ini.getInt(kDefaults, "HPS2", s.holdSecondMs));
    s.gainWindow = {readFloat(ini, "GF_MAP_MIN", s.gainWindow.lo),
                    readFloat(ini, "GF_MAP_MAX", s.gainWindow.hi)};
    s.deadTimeWindow = {readFloat(ini, "DTPC_MAP_MIN", s.deadTimeWindow.lo),
                        readFloat(ini, "DTPC_MAP_MAX", s.deadTimeWindow.hi)};
    s.gainPercMin = readFloat(ini, "GF_PERC_MIN", s.gainPercMin);
    s.gainPercMax = readFloat(ini, "GF_PERC_MAX", s.gainPercMax);
    s.deadTimePercMin = readFloat(ini, "DTPC_PERC_MIN", s.deadTimePercMin);
    s.deadTimePercMax = readFloat(ini, "DTPC_PERC_MAX", s.deadTimePercMax);
    s.gainRpm = {readFloat(ini, "RPM_STATIC_GF_LOW", s.gainRpm.low),
                 readFloat(ini, "RPM_STATIC_GF_HIGH", s.gainRpm.high)};
    // deadTimeRpm reads the same two keys as gainRpm, but with its own fallbacks: 3000 and 4000
    // against 2250 and 3000.
    s.deadTimeRpm = {readFloat(ini, "RPM_STATIC_GF_LOW", s.deadTimeRpm.low),
                     readFloat(ini, "RPM_STATIC_GF_HIGH", s.deadTimeRpm.high)};
    s.newStyleFactor = ini.getBool(kSettings, "NCM", s.newStyleFactor);
    return s;
}

}  // namespace cs::correction
