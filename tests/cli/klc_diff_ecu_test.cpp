// klc diff --ecu against ecusim on a pseudo-terminal: the calibration against the values the
// ECU holds after an upload and a single-parameter write.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ecusim/demo/demo.h"
#include "support/json_output.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using testsupport::lastJson;
using testsupport::runTool;
using testsupport::SimProcess;

namespace {

class KlcDiffEcu : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(ecusim::demo::writeDemoInstallation(demo_.str(), &error)) << error;
    }
    testsupport::CommandResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--program-dir", demo_.str(), "--json"});
        return runTool("calstation-cli", args);
    }
    // The diff's JSON after checking that it ran.
    nlohmann::json diff(const std::string& port, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"klc", "diff", klc(), "--ecu", "--port", port};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = cli(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return lastJson(r.out);
    }
    std::string klc() const { return demo_.str() + "/software/930413/basic.klc"; }

    testsupport::TempDir demo_{"calstation-klc-diff-ecu"};
};

TEST_F(KlcDiffEcu, ShowsExactlyTheParameterWrittenSinceTheUpload) {
    SimProcess sim({"--program-dir", demo_.str()});
    ASSERT_EQ(cli({"upload", "--port", sim.device(), klc()}).status, 0);
    auto j = diff(sim.device());
    EXPECT_EQ(j["b"], "ECU working copy");
    EXPECT_EQ(j["identical"], true) << j.dump();
    EXPECT_EQ(j["differing_ids"], nlohmann::json::array());

    const auto w = cli({"write", "--port", sim.device(), "--id", "1238", "3.0"});
    ASSERT_EQ(w.status, 0) << w.err;
    j = diff(sim.device());
    EXPECT_EQ(j["identical"], false);
    EXPECT_EQ(j["differing_ids"], nlohmann::json::array({1238})) << j.dump();
    ASSERT_EQ(j["values"].size(), 1u);
    EXPECT_EQ(j["values"][0]["right"], lastJson(w.out)["raw"]);
    EXPECT_NEAR(j["values"][0]["right_shown"].get<double>(), 3.0, 0.001);

    // The write changed the working copy only; the stored copy still holds the file's value.
    j = diff(sim.device(), {"--stored"});
    EXPECT_EQ(j["b"], "ECU stored copy");
    EXPECT_EQ(j["identical"], true) << j.dump();

    ASSERT_EQ(cli({"upload", "--port", sim.device(), klc()}).status, 0);
    j = diff(sim.device());
    EXPECT_EQ(j["identical"], true) << j.dump();
}

TEST_F(KlcDiffEcu, WithoutAnEcuNothingIsCompared) {
    const auto r = cli(
        {"--connect-timeout", "1", "klc", "diff", klc(), "--ecu", "--port", "/dev/null-no-ecu"});
    EXPECT_NE(r.status, 0);
    const auto j = lastJson(r.out);
    EXPECT_EQ(j["ok"], false) << r.out;
    EXPECT_FALSE(j.contains("identical")) << r.out;

    // A second calibration and --ecu together are refused before any connection.
    const auto both = cli({"klc", "diff", klc(), klc(), "--ecu"});
    EXPECT_EQ(both.status, 2) << both.out << both.err;
}

}  // namespace
