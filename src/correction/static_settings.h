#pragma once
// What the static gain correction is configured with: the thresholds of the main settings file
// (section "Defaults"), the correction-target switch, and the texts it shows.
#include <string>

namespace cs {
class IniFile;
}

namespace cs::correction {

// A MAP window in mbar; a value belongs to it when it lies strictly between lo and hi.
struct MapWindow {
    float lo = 0;
    float hi = 0;
    bool holdsStrictly(float map) const { return map > lo && map < hi; }
};

// An engine-speed band shown on the speed gauge, 1/min.
struct RpmBand {
    float low = 0;
    float high = 0;
};

struct StaticSettings {
    int holdFirstMs = 3250;                                 // HPS1: hold time of stages 0 and 1
    int holdSecondMs = 4000;                                // HPS2: hold time of stages 2 and 3
    MapWindow gainWindow{825, 925};                         // GF_MAP_MIN/MAX, replaced at run time
    MapWindow deadTimeWindow{175, 350};                     // DTPC_MAP_MIN/MAX
    float gainPercMin = 0.96f, gainPercMax = 1.05f;         // GF_PERC_MIN/MAX
    float deadTimePercMin = 0.95f, deadTimePercMax = 1.1f;  // DTPC_PERC_MIN/MAX
    RpmBand gainRpm{2250, 3000};                            // RPM_STATIC_GF_LOW/HIGH, first reading
    RpmBand deadTimeRpm{3000, 4000};                        // the same keys read a second time
    bool newStyleFactor = true;  // "NCM": correct the gain of the petrol injectors
    bool cng = false;            // the vehicle's fuel names the meter caption
    bool extraMode = false;      // captions also show the current value
};

// The settings from the main settings file; absent keys keep their defaults. One key sets
// both readings of a doubly read key; only without it do the two readings differ.
StaticSettings readStaticSettings(const IniFile& mainIni);

// Texts of the static page, English unless the language file says otherwise.
struct StaticTexts {
    std::string start = "Start";    // "bst"
    std::string retry = "Retry";    // "brt"
    std::string repeat = "Repeat";  // "brp"
    std::string ready = "Ready!";   // "rdy"
    std::string lpg = "LPG";
    std::string cng = "CNG";
    std::string gain = "Gain";
    std::string offset = "Offset";
};

// Button captions carry the shortcut.
inline std::string withShortcut(const std::string& caption) {
    return caption + " (F2)";
}

}  // namespace cs::correction
