#pragma once
// The lines the static page adds to the results file when it is left: the corrected gain and
// dead-time correction read back from the ECU, and the switch-over values that the calibration
// builder put aside.
#include <string>
#include <vector>

namespace cs::correction {

struct StaticResultValues {
    bool newStyleFactor = true;  // the gain is that of the petrol injectors, else the gain factor
    float gain = 0;
    float deadTime = 0;  // ms
    // Put aside by the calibration builder.
    double soRpmMin = 0;                 // 1/min
    double soPressionCollecteurMax = 0;  // mbar
    double tempoMaxiPwrl = 0;            // s
    double tempoMiniPwrl = 0;            // s
    double soSwitchdelayToLpgDelay = 0;  // s
};

// Seven lines, each ending in a line break: the name left-aligned in 32 characters, a tab, the
// value, a tab and the unit.
std::vector<std::string> staticResultLines(const StaticResultValues& values);

// Appends the lines to the results file (created when missing). The file is rewritten through
// a temporary file, so a failed write leaves the previous contents. False on failure.
bool appendStaticResults(const std::string& resultFile, const StaticResultValues& values);

}  // namespace cs::correction
