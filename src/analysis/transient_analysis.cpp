/*
 * Runs the transient wall-film analysis from a measurement to the three result lines. It first
 * checks that the result file can be created. It then prepares a private copy whose node values
 * have the warm value-over-MAP intercept removed, and cuts it into transient segments. Accepted
 * segments are resampled and fitted one by one. Their x and tau, together with reference points,
 * feed weighted lines over coolant temperature. Those lines are clamped by the ini limits, sampled
 * into 17-point maps and written in one piece. Progress goes to the Prepare and Dynamic bars, and
 * the acceptance lines go to the diagnostics file.
 */
#include "analysis/transient_analysis.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "analysis/reference_points.h"
#include "analysis/wallfilm_model.h"
#include "common/atomic_file.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/numtext.h"
#include "common/paths.h"
#include "measurement/current_measurement.h"

namespace cs::analysis {

namespace {

constexpr const char* kDefaults = "Defaults";
// Every x map point ends up in [0.3, 0.99]. Tau map points only get a lower bound of 100 ms.
constexpr float kMapXMin = 0.3f, kMapXMax = 0.99f;
constexpr float kMapTauMin = 100.0f;
// Compared against the fitted transients alone: reference points are inserted only after this
// check, so they never suppress the message.
constexpr int kFewTransients = 3;

// Every ini value of this file is read from section "Defaults", with the caller's current default
// passed as the fallback.
float readFloat(const IniFile& ini, const char* key, float fallback) {
    return static_cast<float>(ini.getDouble(kDefaults, key, fallback));
}

// The result file is written in one piece at the end; this finds out at the start whether it
// can be created at all (a file of our own in its folder).
bool canCreateBeside(const std::string& path) {
    // mkstemp replaces the trailing XXXXXX in place, which is why the writable buffer of the
    // string is passed. It creates a new file of its own. Removing it right away leaves the folder
    // as it was.
    std::string probe = path + ".probeXXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    std::remove(probe.c_str());
    return true;
}

// k = 0 gives -40 degC and k = 16 gives 120 degC, matching kMapPoints entries.
float mapTemperature(int k) {
    return kMapFirstTemperature + kMapTemperatureStep * float(k);
}

// copy holds every node of the measurement and steady its steady subset. After prepare, both have
// the warm intercept subtracted from their node values.
struct Prepared {
    measurement::t_meetdata copy, steady;
    float warmTemperature = 0;
    float delaytimeFactor = 0;
};

// The order matters: steadySubset needs the classes and values, the warm temperature needs the
// steady subset, and the delay-time factor and value line need the warm subset. The intercept is
// subtracted last, from copy and steady only, because the warm subset is a local that is discarded
// afterwards.
Prepared prepare(const measurement::t_meetdata& measurement, const AnalysisEnvironment& env) {
    Prepared p;
    p.copy = measurement::copyForAnalysis(measurement);
    reportProgress(env.progress, AnalysisBar::Prepare, 0, 5);
    classifyNodes(p.copy);
    computeNodeValues(p.copy);
    reportProgress(env.progress, AnalysisBar::Prepare, 1, 5);
    p.steady = steadySubset(p.copy, env.mapDynamicLow, env.mapDynamicHigh);
    p.warmTemperature = warmTemperatureOf(p.steady);
    reportProgress(env.progress, AnalysisBar::Prepare, 2, 5);
    const measurement::t_meetdata warm = warmSubset(p.steady, p.warmTemperature);
    p.delaytimeFactor = delaytimeFactorOf(warm);
    reportProgress(env.progress, AnalysisBar::Prepare, 3, 5);
    const ValueLine line = fitValueOverMap(warm);
    reportProgress(env.progress, AnalysisBar::Prepare, 4, 5);
    subtractFromValues(p.copy, line.intercept);
    subtractFromValues(p.steady, line.intercept);
    reportProgress(env.progress, AnalysisBar::Prepare, 5, 5);
    reportProgress(env.progress, AnalysisBar::Prepare, 7, 5);
    return p;
}

// Every segment adds one diagnostic line whether or not it passes. r.segments counts all segments
// and r.accepted only the resampled ones.
t_analizedatalist acceptTransients(const measurement::t_meetdata& copy, AnalysisResult& r) {
    const measurement::t_meetdatalist segments = transientSegments(copy);
    r.segments = static_cast<int>(segments.count());
    t_analizedatalist accepted;
    for (const auto& seg : segments) {
        const SegmentCheck check = checkSegment(seg);
        r.diagnostics.push_back(segmentDiagnostic(check));
        if (check.accepted) accepted.push_back(resampleSegment(seg));
    }
    r.accepted = static_cast<int>(accepted.size());
    return accepted;
}

// tw is the warm temperature handed to each fit. A failed fit is skipped, but its point
// evaluations are still added to the total. Passing fits go both into the sorted t_result and, in
// transient order, into r.fittedPoints.
void fitTransients(const t_analizedatalist& transients, float tw, const AnalysisEnvironment& env,
                   t_result& results, AnalysisResult& r) {
    const long n = static_cast<long>(transients.size());
    reportProgress(env.progress, AnalysisBar::Dynamic, 0, n);
    for (long k = 0; k < n; ++k) {
        reportProgress(env.progress, AnalysisBar::Dynamic, k + 1, n);
        const t_analizedata& t = transients[static_cast<size_t>(k)];
        const WallFilmFit fit = fitWallFilm(t, tw);
        r.modelPointEvaluations += fit.pointEvaluations;
        if (!fit.ok) continue;
        const ResultEntry entry{t.temperature.get(), fit.x, fit.tau, fit.error};
        results.insert(entry);
        r.fittedPoints.push_back(entry);
    }
    r.fitted = static_cast<int>(r.fittedPoints.size());
}

// segmentDiagnostic ends each line with a newline, so plain concatenation gives one line per
// segment. The write result is discarded.
void writeDiagnostics(const AnalysisEnvironment& env, const AnalysisResult& r) {
    if (env.diagnosticsPath.empty()) return;
    std::string text;
    for (const auto& line : r.diagnostics) text += line;
    (void)writeFileAtomic(env.diagnosticsPath, text);  // best effort: nobody is told about it
}

}  // namespace

// A key that is absent keeps the LineLimits default, for example bx between 0.3 and 0.8.
LineLimits readLineLimits(const IniFile& ini) {
    LineLimits l;
    l.axMin = readFloat(ini, "AXMIN", l.axMin);
    l.axMax = readFloat(ini, "AXMAX", l.axMax);
    l.bxMin = readFloat(ini, "BXMIN", l.bxMin);
    l.bxMax = readFloat(ini, "BXMAX", l.bxMax);
    l.atMin = readFloat(ini, "ATMIN", l.atMin);
    l.atMax = readFloat(ini, "ATMAX", l.atMax);
    l.btMin = readFloat(ini, "BTMIN", l.btMin);
    l.btMax = readFloat(ini, "BTMAX", l.btMax);
    return l;
}

// Only the MAP band is read here. The line limits are read from iniPath again at the end of each
// run.
AnalysisEnvironment installationEnvironment(const std::string& programDir,
                                            const std::string& iniPath) {
    AnalysisEnvironment env;
    const std::string data = resolveNoCase(programDir, "data");
    env.resultPath = resolveNoCase(data, "result.txt");
    env.diagnosticsPath = resolveNoCase(data, "analysis.log");
    env.referencePath = resolveNoCase(programDir, "stdww.txt");
    env.iniPath = iniPath;
    IniFile ini;
    ini.load(iniPath);
    env.mapDynamicLow = readFloat(ini, "MAP_DYNAMIC_LOW", env.mapDynamicLow);
    env.mapDynamicHigh = readFloat(ini, "MAP_DYNAMIC_HIGH", env.mapDynamicHigh);
    return env;
}

// Slope a and intercept b are clamped independently. The minimum is applied before the maximum, so
// if a minimum exceeds its maximum the maximum wins.
WeightedLine clampLine(WeightedLine line, float aMin, float aMax, float bMin, float bMax) {
    if (line.a < aMin) line.a = aMin;
    if (line.a > aMax) line.a = aMax;
    if (line.b < bMin) line.b = bMin;
    if (line.b > bMax) line.b = bMax;
    return line;
}

// Below 0 degC x stays at the intercept b, above tw it stays at the value reached at tw, and in
// between it follows the line. With a = 0.005, b = 0.4 and tw = 90: -40 degC gives 0.4, 20 degC
// gives 0.5, and 110 degC gives 0.4 + 0.45 = 0.85. Each result is then clamped to [0.3, 0.99].
std::array<float, kMapPoints> xMapOf(const WeightedLine& line, float tw) {
    std::array<float, kMapPoints> map{};
    for (int k = 0; k < kMapPoints; ++k) {
        const float t = mapTemperature(k);
        float x;
        if (t < 0.0f)
            x = line.b;
        else if (t > tw)
            x = line.b + line.a * tw;
        else
            x = line.b + line.a * t;
        map[size_t(k)] = std::clamp(x, kMapXMin, kMapXMax);
    }
    return map;
}

// Tau has the same shape as x, with a floor of 100 and no ceiling. With a = -20, b = 1500 and tw =
// 90: 20 degC gives 1100. 120 degC uses t = 90 and gives -300, which becomes 100.
std::array<float, kMapPoints> tauMapOf(const WeightedLine& line, float tw) {
    std::array<float, kMapPoints> map{};
    for (int k = 0; k < kMapPoints; ++k) {
        const float t = mapTemperature(k);
        float tau = t < 0.0f ? line.b : line.b + line.a * std::min(t, tw);
        map[size_t(k)] = tau < kMapTauMin ? kMapTauMin : tau;
    }
    return map;
}

// Each label is left-justified to 32 characters and followed by a tab. The values come with 3, 2
// and 0 decimals, and each line ends with an extra tab and its unit.
std::string formatResultLines(float delaytimeFactor, const std::array<float, kMapPoints>& xMap,
                              const std::array<float, kMapPoints>& tauMap) {
    std::string out = cformat("%-32s\t%.3f\tms/bar\n", "Delaytime_factor", double(delaytimeFactor));
    out += cformat("%-32s\t", "Ww_x_map");
    for (float x : xMap) out += cformat("%.2f\t", double(x));
    out += "\t-\n";
    out += cformat("%-32s\t", "Ww_tau_map");
    for (float tau : tauMap) out += cformat("%.0f\t", double(tau));
    out += "\tms\n";
    return out;
}

// The sequence is: reset the three bars, probe the result folder (on failure show the error box
// and return before any analysis), prepare, fit the transients, add the reference points, fit and
// clamp the lines, build the maps and write. A failed final write is reported like a failed probe,
// but r still carries all computed results.
AnalysisResult runTransientAnalysis(const measurement::t_meetdata& measurement,
                                    const AnalysisEnvironment& env) {
    AnalysisResult r;
    for (auto bar : {AnalysisBar::Prepare, AnalysisBar::Dynamic, AnalysisBar::Static})
        reportProgress(env.progress, bar, 0, 100);
    if (!canCreateBeside(env.resultPath)) {
        if (env.dialogs) env.dialogs->error(env.textErrorCreatingResult);
        r.result = kAnalysisNoResultFile;
        return r;
    }
    const Prepared p = prepare(measurement, env);
    r.warmTemperature = p.warmTemperature;
    r.delaytimeFactor = p.delaytimeFactor;

    const t_analizedatalist transients = acceptTransients(p.copy, r);
    reportProgress(env.progress, AnalysisBar::Dynamic, 0, 0);
    t_result results;
    fitTransients(transients, r.warmTemperature, env, results, r);
    writeDiagnostics(env, r);

    if (static_cast<int>(results.count()) < kFewTransients && env.dialogs)
        env.dialogs->info(env.textFewTransients);

    // File points come first, then built-in points. All of them are inserted into results and so
    // weight the x and tau lines alongside the fitted transients.
    if (!env.referencePath.empty()) r.referencePoints = loadReferencePoints(env.referencePath);
    for (const auto& e : builtInReferencePoints()) r.referencePoints.push_back(e);
    for (const auto& e : r.referencePoints) results.insert(e);

    r.xLineRaw = results.fitX();
    r.tauLineRaw = results.fitTau();
    IniFile ini;
    // Without an ini path the IniFile stays unloaded, so readLineLimits passes on its fallbacks.
    if (!env.iniPath.empty()) ini.load(env.iniPath);
    const LineLimits l = readLineLimits(ini);
    r.xLine = clampLine(r.xLineRaw, l.axMin, l.axMax, l.bxMin, l.bxMax);
    r.tauLine = clampLine(r.tauLineRaw, l.atMin, l.atMax, l.btMin, l.btMax);
    r.xMap = xMapOf(r.xLine, r.warmTemperature);
    r.tauMap = tauMapOf(r.tauLine, r.warmTemperature);
    r.resultText = formatResultLines(r.delaytimeFactor, r.xMap, r.tauMap);
    reportProgress(env.progress, AnalysisBar::Dynamic, 1, 1);

    if (!writeFileAtomic(env.resultPath, r.resultText)) {
        if (env.dialogs) env.dialogs->error(env.textErrorCreatingResult);
        r.result = kAnalysisNoResultFile;
    }
    return r;
}

}  // namespace cs::analysis
