// Datalogs against ecusim on a poor line (5 % of the answers missing or corrupt) for a bounded
// time: every run ends within its time plus the reconnection limit, and every file a run says
// it saved is a readable datalog with the nodes it reported.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/tool_run.h"
#include "ecusim/demo/demo.h"
#include "measurement/datalog_file.h"
#include "support/json_output.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using testsupport::lastJson;
using testsupport::SimProcess;
using testsupport::TempDir;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 4;
constexpr const char* kRunSeconds = "6";
constexpr const char* kConnectSeconds = "8";
// Seconds of recording plus a reconnection that gives up, with room for a slow machine.
constexpr auto kHangLimit = 40s;

}  // namespace

TEST(CliSoak, DatalogsOnAPoorLineKeepEveryRecording) {
    TempDir demo("calstation-soak-demo");
    std::string error;
    ASSERT_TRUE(ecusim::demo::writeDemoInstallation(demo.str(), &error)) << error;
    int hangs = 0, saved = 0;
    long nodes = 0;
    for (int run = 0; run < kRuns; ++run) {
        SimProcess sim({"--program-dir", demo.str(), "--seed", std::to_string(run + 1), "--fault",
                        "no-answer:0.025", "--fault", "bad-checksum:0.025"});
        const std::string dat = demo.file("soak-" + std::to_string(run) + ".dat");
        clitest::ToolRun tool(
            "calstation-cli",
            {"--program-dir", demo.str(), "--json", "--connect-timeout", kConnectSeconds, "datalog",
             "--port", sim.device(), "--seconds", kRunSeconds, dat});
        const auto r = tool.finish(kHangLimit);
        if (r.hung) {
            ++hangs;
            continue;
        }
        const auto j = lastJson(r.out);
        ASSERT_TRUE(j.is_object()) << "run " << run << ": " << r.out << r.err;
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "run " << run << r.err;
        if (!j.value("saved", false)) {
            ADD_FAILURE() << "run " << run << " kept nothing: " << j.dump() << r.err;
            continue;
        }
        ++saved;
        cs::measurement::t_meetdata m;
        EXPECT_EQ(m.load(dat), cs::measurement::kDatalogOk) << "run " << run;
        EXPECT_EQ(static_cast<long>(m.count()), j["nodes"].get<long>()) << "run " << run;
        nodes += static_cast<long>(m.count());
        std::printf("soak run %d: exit %d, %s\n", run, r.status, j.dump().c_str());
    }
    EXPECT_EQ(hangs, 0);
    EXPECT_EQ(saved, kRuns);
    EXPECT_GT(nodes, 0);
}
