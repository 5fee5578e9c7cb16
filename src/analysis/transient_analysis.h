#pragma once
// The transient wall-film analysis of a measurement: delay-time factor and the x and tau maps
// over coolant temperature, written as the first three lines of the result file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis_progress.h"
#include "analysis/transient_steps.h"
#include "analysis/transient_types.h"
#include "lang/language.h"
#include "measurement/meetdata.h"

namespace cs {
class Dialogs;
class IniFile;
}  // namespace cs

namespace cs::analysis {

// Map points: coolant temperatures -40, -30, ..., 120 degC.
constexpr int kMapPoints = 17;
constexpr float kMapFirstTemperature = -40.0f, kMapTemperatureStep = 10.0f;

// Limits of the weighted lines (section "Defaults" of the program's ini file).
struct LineLimits {
    float axMin = 0.0f, axMax = 0.01f;
    float bxMin = 0.3f, bxMax = 0.8f;
    float atMin = -50.0f, atMax = 0.0f;
    float btMin = 750.0f, btMax = 2500.0f;
};
LineLimits readLineLimits(const IniFile& ini);

struct AnalysisEnvironment {
    std::string resultPath;        // data/result.txt
    std::string diagnosticsPath;   // where the acceptance lines go; empty: nowhere
    std::string referencePath;     // stdww.txt; empty or missing: built-in points only
    std::string iniPath;           // the line limits are read from it at the end of each run
    float mapDynamicLow = 400.0f;  // MAP band left out of the steady data, mbar
    float mapDynamicHigh = 850.0f;
    // Message texts of the current language (the built-in English ones unless set).
    std::string textErrorCreatingResult{defaultMessage(Msg::ErrorCreatingResult)};
    std::string textFewTransients{defaultMessage(Msg::FewTransients)};
    Dialogs* dialogs = nullptr;
    AnalysisProgress* progress = nullptr;
};

// The environment of an installation: data/result.txt, data/analysis.log, stdww.txt and the
// ini file in programDir, and the MAP band from its section "Defaults".
AnalysisEnvironment installationEnvironment(const std::string& programDir,
                                            const std::string& iniPath);

// Analysis codes.
constexpr int kAnalysisOk = 0;
constexpr int kAnalysisNoResultFile = 1;

struct AnalysisResult {
    int result = kAnalysisOk;
    float delaytimeFactor = 0;
    std::array<float, kMapPoints> xMap{};
    std::array<float, kMapPoints> tauMap{};
    int segments = 0;  // transient segments found
    int accepted = 0;  // segments that passed the acceptance rules
    int fitted = 0;    // transients whose fit succeeded
    float warmTemperature = kInitialWarmTemperature;
    std::vector<ResultEntry> fittedPoints;     // in transient order
    std::vector<ResultEntry> referencePoints;  // file points, then built-in points
    WeightedLine xLine, tauLine;               // after clamping
    WeightedLine xLineRaw, tauLineRaw;         // before clamping
    std::vector<std::string> diagnostics;      // one line per segment
    std::string resultText;                    // the three result lines
    uint64_t modelPointEvaluations = 0;        // (trial, point) evaluations of all fits
};

// Runs on a private copy of the measurement (nodes with engine speed 0 are left out) and never
// changes it. On result kAnalysisNoResultFile the error box has been shown and nothing else
// was done.
AnalysisResult runTransientAnalysis(const measurement::t_meetdata& measurement,
                                    const AnalysisEnvironment& env);

// The three result lines.
std::string formatResultLines(float delaytimeFactor, const std::array<float, kMapPoints>& xMap,
                              const std::array<float, kMapPoints>& tauMap);
std::array<float, kMapPoints> xMapOf(const WeightedLine& line, float warmTemperature);
std::array<float, kMapPoints> tauMapOf(const WeightedLine& line, float warmTemperature);
WeightedLine clampLine(WeightedLine line, float aMin, float aMax, float bMin, float bMax);

}  // namespace cs::analysis
