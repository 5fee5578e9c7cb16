// calstation-cli klc diff on two calibration files: exactly the differing parameters, by name
// with a description, and a read failure as a failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/software.h"
#include "model/version.h"
#include "support/json_output.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace {

using ::testing::ElementsAre;

TEST(KlcDiffCli, ListsExactlyTheParametersThatDiffer) {
    testsupport::TempDir dir("klc-diff");
    cs::model::t_version a("Demo", "93.04.13");
    a.setValue(1093, 250);
    a.setValue(1238, 333);
    a.setValue(1666, 80);
    a.setTable(1525, {10, 20, 30});
    // b starts as a copy of a, so only the three setters below make it differ, and 1238 stays
    // equal on both sides.
    cs::model::t_version b = a;
    b.setValue(1093, 260);
    b.setValue(1666, 90);
    b.setTableElement(1525, 2, 35);
    ASSERT_EQ(a.write(dir.file("a.klc")), 0);
    ASSERT_EQ(b.write(dir.file("b.klc")), 0);
    cs::model::t_software sw;
    sw.identification = "93.04.13";
    cs::model::ParameterDescription p;
    p.id = 1093;
    p.name = "DeadTime";
    p.kind = cs::model::kKindValue;
    p.conversion = cs::model::kConversionLinear;
    p.factor = 0.01f;
    p.unit = "ms";
    sw.parameters.insert(p);
    // Only 1093 has a description, which is where the name DeadTime comes from and why values[0]
    // can be checked by name. With factor 0.01 the right value 260 is shown as 260 × 0.01 = 2.6.
    ASSERT_EQ(sw.write(dir.file("sw.kld")), 0);

    auto run =
        testsupport::runTool("calstation-cli", {"--json", "klc", "diff", dir.file("a.klc"),
                                                dir.file("b.klc"), "--kld", dir.file("sw.kld")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto j = testsupport::lastJson(run.out);
    EXPECT_EQ(j["differing_ids"], nlohmann::json({1093, 1525, 1666}));
    EXPECT_FALSE(j["identical"].get<bool>());
    EXPECT_EQ(j["values"][0]["name"], "DeadTime");
    EXPECT_NEAR(j["values"][0]["right_shown"].get<double>(), 2.6, 1e-5);
    // Table 1525 changed only at index 2 (30 → 35), so exactly one element entry is expected.
    EXPECT_EQ(j["tables"][0]["elements"],
              nlohmann::json::parse(R"([{"index":2,"left":30,"right":35}])"));

    // A file compared with itself, without --kld, must report identical.
    auto same = testsupport::runTool(
        "calstation-cli", {"--json", "klc", "diff", dir.file("a.klc"), dir.file("a.klc")});
    EXPECT_TRUE(testsupport::lastJson(same.out)["identical"].get<bool>());

    // A right file that does not exist must give exit status 1 and also result 1 in the JSON.
    auto missing = testsupport::runTool(
        "calstation-cli", {"--json", "klc", "diff", dir.file("a.klc"), dir.file("none.klc")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(testsupport::lastJson(missing.out)["result"], 1);
}

}  // namespace
