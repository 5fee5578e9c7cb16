// The whole analysis on recorded measurements: synthetic datalogs with a known wall film,
// measurements without usable data, the result file, warnings and progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "analysis/analysis_plot.h"
#include "analysis/synthetic.h"
#include "analysis/transient_analysis.h"
#include "common/dialogs.h"
#include "support/temp_dir.h"

namespace cs::analysis {
using namespace cs::measurement;

namespace {

using testsupport::readAll;
using testsupport::TempDir;

// Keeps every reported position per bar in call order, so a test can check the final value or the
// whole sequence.
struct RecordedProgress : AnalysisProgress {
    std::map<AnalysisBar, std::vector<int>> positions;
    void setPosition(AnalysisBar bar, int position) override { positions[bar].push_back(position); }
};

class AnalysisRun : public ::testing::Test {
  protected:
    // The data folder is created before the environment is built on the scratch folder. dialogs
    // and progress are members, so the pointers stored in env stay valid for the whole test.
    void SetUp() override {
        std::filesystem::create_directory(dir.file("data"));
        env = installationEnvironment(dir.str(), dir.file("calstation.ini"));
        env.dialogs = &dialogs;
        env.progress = &progress;
    }
    // dir is declared first, so it is destroyed after the other members.
    TempDir dir;
    ScriptedDialogs dialogs;
    RecordedProgress progress;
    AnalysisEnvironment env;
};

// Splits on newlines and drops any text after the last one, so size checks count only terminated
// lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t eol; (eol = text.find('\n', start)) != std::string::npos; start = eol + 1)
        out.push_back(text.substr(start, eol - start));
    return out;
}

TEST_F(AnalysisRun, SyntheticDatalogGivesTheFilmItWasMadeWith) {
    SyntheticConfig config;
    // A film of x 0.7 and tau 800 must come back within 0.02 and 10 percent at every fitted point.
    config.x = 0.7f;
    config.tau = 800.0f;
    const t_meetdata recorded = recordSamples(generateSyntheticSamples(config));
    const AnalysisResult r = runTransientAnalysis(recorded, env);
    ASSERT_EQ(r.result, kAnalysisOk);
    EXPECT_NEAR(r.warmTemperature, 90.0f, 0.5f);
    // Every step up and every step down, and the start (a load change is assumed at time 0).
    EXPECT_EQ(r.segments, 2 * config.cycles + 1);
    EXPECT_EQ(r.accepted, config.cycles);  // the steps down are rejected
    EXPECT_EQ(r.fitted, config.cycles);
    for (const auto& p : r.fittedPoints) {
        EXPECT_NEAR(p.x, config.x, 0.02f) << p.temperature;
        EXPECT_NEAR(p.tau, config.tau, 0.1f * config.tau) << p.temperature;
    }
    EXPECT_NEAR(r.xMap[12], config.x, 0.02f);  // 80 degC
    EXPECT_GT(r.modelPointEvaluations, 0u);
    EXPECT_TRUE(dialogs.log.empty());

    const auto result = lines(readAll(env.resultPath));
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].rfind("Delaytime_factor", 0), 0u);
    EXPECT_EQ(result[1].rfind("Ww_x_map", 0), 0u);
    EXPECT_EQ(result[2].rfind("Ww_tau_map", 0), 0u);
    // The returned result text must equal the written file byte for byte.
    EXPECT_EQ(readAll(env.resultPath), r.resultText);
    const std::string log = readAll(env.diagnosticsPath);
    // The diagnostics log has one line per segment, with both accepted and rejected segments
    // present.
    EXPECT_EQ(lines(log).size(), size_t(r.segments));
    EXPECT_NE(log.find("Accepted"), std::string::npos);
    EXPECT_NE(log.find("Rejected"), std::string::npos);

    // Prepare ends full (7 of 5 shows a full bar), dynamic ends at 1 of 1, static stays 0.
    EXPECT_EQ(progress.positions[AnalysisBar::Prepare].back(), 100);
    EXPECT_EQ(progress.positions[AnalysisBar::Dynamic].back(), 100);
    EXPECT_EQ(progress.positions[AnalysisBar::Static], std::vector<int>{0});

    // Only the SVG's framing is checked: the XML header, a polyline, a circle and the closing tag.
    const std::string svg = renderAnalysisSvg(r);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    EXPECT_NE(svg.find("<circle"), std::string::npos);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

TEST_F(AnalysisRun, NoSteadyPetrolDataGivesDefaultsAndTheBuiltInMaps) {
    SyntheticConfig config;
    config.cycles = 3;
    auto samples = generateSyntheticSamples(config);
    // Every sample is marked with fuelGas 1, so no data counts as steady petrol.
    for (auto& s : samples) s.fuelGas = 1;
    env.textFewTransients = "Few!";
    const AnalysisResult r = runTransientAnalysis(recordSamples(samples), env);
    ASSERT_EQ(r.result, kAnalysisOk);
    // These default values are compared exactly, not within a tolerance.
    EXPECT_EQ(r.warmTemperature, 100.0f);
    EXPECT_EQ(r.delaytimeFactor, 20.0f);
    EXPECT_EQ(r.segments, 0);
    // Exactly one info dialog appears, carrying the text set in env.textFewTransients.
    EXPECT_EQ(dialogs.texts(ScriptedDialogs::Kind::Info), std::vector<std::string>{"Few!"});
    // Built-in points only: x = 0.650 + 0.00277 T, tau = 1250.3 - 11.11 T, up to 100 degC.
    EXPECT_NEAR(r.xMap[4], 0.650f, 0.001f);  // 0 degC
    EXPECT_NEAR(r.xMap[16], 0.650f + 0.00277f * 100.0f, 0.002f);
    EXPECT_NEAR(r.tauMap[0], 1250.3f, 0.5f);
    EXPECT_NEAR(r.tauMap[16], 1250.3f - 11.11f * 100.0f, 1.0f);
    const auto result = lines(readAll(env.resultPath));
    ASSERT_EQ(result.size(), 3u);
    // The result line holds the padded name, a tab, the value with three decimals, a tab and the
    // unit.
    EXPECT_EQ(result[0], "Delaytime_factor                \t20.000\tms/bar");
}

TEST_F(AnalysisRun, ReferenceFileAndLimitsTakePart) {
    // Two reference rows and two limits are given, with no measurements at all.
    dir.write("stdww.txt", "T x tau err\n-20 0.5 2000 1\n110 0.95 150 1\n");
    dir.write("calstation.ini", "[Defaults]\nAXMAX=0.001\nBTMAX=1100\n");
    const AnalysisResult r = runTransientAnalysis(t_meetdata(), env);
    ASSERT_EQ(r.result, kAnalysisOk);
    ASSERT_EQ(r.referencePoints.size(), 12u);
    // The raw x slope exceeds AXMAX while the one used equals it; tau's b and the first tau map
    // entry both equal BTMAX.
    EXPECT_GT(r.xLineRaw.a, 0.001f);
    EXPECT_EQ(r.xLine.a, 0.001f);
    EXPECT_EQ(r.tauLine.b, 1100.0f);
    EXPECT_EQ(r.tauMap[0], 1100.0f);
}

TEST_F(AnalysisRun, ResultFileThatCannotBeCreatedStopsEverything) {
    // The folder in this path does not exist, so the result file cannot be created.
    env.resultPath = dir.file("missing/result.txt");
    const AnalysisResult r = runTransientAnalysis(recordSamples(generateSyntheticSamples({})), env);
    EXPECT_EQ(r.result, kAnalysisNoResultFile);
    EXPECT_EQ(dialogs.texts(ScriptedDialogs::Kind::Error),
              std::vector<std::string>{"Error creating result"});
    // Exactly one dialog, the error, appears, with no segments and no diagnostics file: the run
    // ends before any analysis.
    EXPECT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(r.segments, 0);
    EXPECT_FALSE(std::filesystem::exists(env.diagnosticsPath));
}

TEST_F(AnalysisRun, EngineSpeedZeroNodesAreLeftOutAndTheInputStaysUntouched) {
    SyntheticConfig config;
    config.cycles = 4;
    config.warmupCycles = 1;
    t_meetdata recorded = recordSamples(generateSyntheticSamples(config));
    const AnalysisResult plain = runTransientAnalysis(recorded, env);
    t_meetdata withStops = recorded;
    // The appended node copies node 10 with the engine speed set to 0.
    t_sample stopped = recorded.node(10).sample;
    stopped.engineSpeed = 0;
    withStops.appendPlain(stopped);  // appended at the end: only the copy would be changed
    const size_t before = withStops.count();
    const AnalysisResult r = runTransientAnalysis(withStops, env);
    // The input must keep its node count, and its first node must stay unclassified; the result
    // must match the run without the appended node.
    EXPECT_EQ(withStops.count(), before);
    EXPECT_EQ(withStops.node(0).nodeClass, kClassUnset);
    EXPECT_EQ(r.resultText, plain.resultText);
}

}  // namespace
}  // namespace cs::analysis
