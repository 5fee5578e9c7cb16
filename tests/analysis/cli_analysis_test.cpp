// The command-line contract of dat dump, dat export and analyze (skipped when the CLI has not
// been built in this build tree).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "analysis/synthetic.h"
#include "support/json_output.h"
#include "support/temp_dir.h"

namespace cs::analysis {
using namespace cs::measurement;

namespace {

using testsupport::readAll;
using testsupport::TempDir;

// exit stays -1 until pclose's status is read; json() hands the whole captured stdout to lastJson.
struct CliRun {
    int exit = -1;
    std::string out;
    nlohmann::json json() const { return testsupport::lastJson(out); }
};

class CliAnalysis : public ::testing::Test {
  protected:
    void SetUp() override {
        // CALSTATION_BIN names the folder holding the binary, falling back to the current folder.
        // Without the binary, every test of this fixture is skipped.
        const char* bin = std::getenv("CALSTATION_BIN");
        cli = std::string(bin ? bin : ".") + "/calstation-cli";
        if (!std::filesystem::exists(cli)) GTEST_SKIP() << "calstation-cli not built";
        std::filesystem::create_directory(dir.file("data"));
    }
    // Runs the CLI through the shell with the scratch folder as program dir and stderr discarded,
    // so out holds only stdout. The exit code is decoded from pclose's wait status.
    CliRun run(const std::string& args) {
        CliRun r;
        FILE* pipe =
            popen((cli + " --program-dir " + dir.str() + " " + args + " 2>/dev/null").c_str(), "r");
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
        r.exit = WEXITSTATUS(pclose(pipe));
        return r;
    }
    TempDir dir;
    std::string cli;
};

TEST_F(CliAnalysis, AnalyzeWritesResultJsonAndPlot) {
    ASSERT_EQ(recordSamples(generateSyntheticSamples({})).save(dir.file("log.dat")), 0);
    // The expected exit codes are 0 on success, 1 for a missing input file and 2 for a missing
    // argument.
    const CliRun r = run("--json analyze " + dir.file("log.dat") + " --plot " + dir.file("p.svg"));
    ASSERT_EQ(r.exit, 0) << r.out;
    const auto j = r.json();
    EXPECT_EQ(j["result"], 0);
    for (const char* key : {"delaytime_factor", "segments", "accepted", "fitted",
                            "warm_temperature", "fitted_points"})
        EXPECT_TRUE(j.contains(key)) << key;
    // Both maps have 17 entries, and the fitted count must equal the number of fitted points
    // listed.
    EXPECT_EQ(j["x_map"].size(), 17u);
    EXPECT_EQ(j["tau_map"].size(), 17u);
    EXPECT_EQ(j["fitted"], j["fitted_points"].size());
    // Without --out, the result goes to data/result.txt under the program dir.
    EXPECT_EQ(readAll(dir.file("data/result.txt")).rfind("Delaytime_factor", 0), 0u);
    EXPECT_NE(readAll(dir.file("p.svg")).find("</svg>"), std::string::npos);

    EXPECT_EQ(run("--json analyze " + dir.file("log.dat") + " --out " + dir.file("r.txt")).exit, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("r.txt")));
    EXPECT_EQ(run("analyze " + dir.file("missing.dat")).exit, 1);
    EXPECT_EQ(run("analyze").exit, 2);
}

TEST_F(CliAnalysis, DumpAndExport) {
    t_meetdata m;
    // A single sample is written; the dump must give one row of 11 values, with 0.1f printed as
    // 0.1.
    t_sample s;
    s.time = 10;
    s.engineSpeed = 2500;
    s.petrolTime = 0.1f;
    s.fuelGas = 1;
    m.appendPlain(s);
    ASSERT_EQ(m.save(dir.file("one.dat")), 0);
    const CliRun dump = run("--json dat dump " + dir.file("one.dat"));
    ASSERT_EQ(dump.exit, 0);
    const auto j = dump.json();
    EXPECT_EQ(j["result"], 0);
    ASSERT_EQ(j["samples"].size(), 1u);
    EXPECT_EQ(j["samples"][0].size(), 11u);
    EXPECT_EQ(j["samples"][0][2].dump(), "0.1");
    EXPECT_EQ(j["samples"][0][10], 1);
    EXPECT_EQ(run("dat export " + dir.file("one.dat") + " " + dir.file("one.csv")).exit, 0);
    // The sample's row must follow a newline in the CSV and begin with time, speed and petrol
    // time.
    EXPECT_NE(readAll(dir.file("one.csv")).find("\n10,2500,0.1,"), std::string::npos);
}

}  // namespace
}  // namespace cs::analysis
