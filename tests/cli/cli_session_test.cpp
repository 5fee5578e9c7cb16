// calstation-cli's sessions with the ECU against ecusim: how a datalog ends (asked samples, a
// connection lost for good, Ctrl-C), that nothing is recorded that cannot be kept, that an
// interrupted upload says what the ECU holds, that the first connection is searched for, and
// that every command reports a missing ECU the same way.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/tool_run.h"
#include "ecusim/demo/demo.h"
#include "measurement/datalog_file.h"
#include "support/json_output.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using clitest::ToolOutcome;
using clitest::ToolRun;
using testsupport::lastJson;
using testsupport::SimProcess;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The demo installation is written once per suite into a folder shared by all tests, and each test
// gets its own output folder through out_.
class CliSession : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        demo_ = new TempDir("calstation-cli-session");
        std::string error;
        ASSERT_TRUE(ecusim::demo::writeDemoInstallation(demo_->str(), &error)) << error;
    }
    static void TearDownTestSuite() {
        // Deleting the TempDir is left to TempDir's own destructor; demo_ is reset so no test of a
        // later run sees a stale pointer.
        delete demo_;
        demo_ = nullptr;
    }

    // Puts program directory, JSON output and the connection timeout in seconds before the
    // command; tests that expect the connection to fail pass shorter timeouts than the default 10.
    static std::vector<std::string> cli(std::vector<std::string> args,
                                        const std::string& connectSeconds = "10") {
        args.insert(args.begin(),
                    {"--program-dir", demo_->str(), "--json", "--connect-timeout", connectSeconds});
        return args;
    }
    // Runs the tool until it exits or the limit passes; the outcome's hung flag tells which.
    static ToolOutcome run(const std::vector<std::string>& args,
                           std::chrono::milliseconds limit = 60s) {
        ToolRun tool("calstation-cli", args);
        return tool.finish(limit);
    }
    // Loads a datalog the way the program does; the number of nodes, or -1 when unreadable.
    static long nodesIn(const std::string& path) {
        cs::measurement::t_meetdata m;
        return m.load(path) == cs::measurement::kDatalogOk ? static_cast<long>(m.count()) : -1;
    }

    static TempDir* demo_;
    // Each test gets a fresh output folder, so file names can repeat across tests.
    TempDir out_{"calstation-cli-session-out"};
};
TempDir* CliSession::demo_ = nullptr;

TEST_F(CliSession, DatalogOnASteadyEngineEndsAfterTheAskedNewSamples) {
    // At idle the thinning merges most samples: 200 samples are far fewer nodes.
    SimProcess sim({"--program-dir", demo_->str(), "--scenario", "idle"});
    const std::string dat = out_.file("idle.dat");
    // The 12 s limit is what catches a command waiting for 200 stored nodes instead of 200
    // samples.
    const auto r = run(cli({"datalog", "--port", sim.device(), "--samples", "200", dat}), 12s);
    ASSERT_FALSE(r.hung) << "the command waited for 200 stored nodes";
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = lastJson(r.out);
    EXPECT_EQ(j["result"], 0);
    EXPECT_GE(j["samples"].get<long>(), 200);
    // Fewer nodes than samples shows the thinning merged samples; polls can exceed samples.
    EXPECT_LT(j["nodes"].get<long>(), j["samples"].get<long>());
    EXPECT_GE(j["polls"].get<long>(), j["samples"].get<long>());
    EXPECT_EQ(nodesIn(dat), j["nodes"].get<long>());
}

TEST_F(CliSession, DatalogLostForGoodKeepsWhatItRecorded) {
    // The cable is pulled after 400 requests and never comes back.
    SimProcess sim({"--program-dir", demo_->str(), "--fault", "disconnect:400"});
    const std::string dat = out_.file("lost.dat");
    // A 2 s connect timeout makes the reconnection give up soon after the line dies, well within
    // the 40 s limit.
    const auto r = run(cli({"datalog", "--port", sim.device(), "--seconds", "120", dat}, "2"), 40s);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 1);
    const auto j = lastJson(r.out);
    EXPECT_EQ(j["result"], 1);
    EXPECT_EQ(j["end"], "disconnected");
    EXPECT_TRUE(j["saved"].get<bool>());
    EXPECT_GT(j["nodes"].get<long>(), 10);
    EXPECT_EQ(nodesIn(dat), j["nodes"].get<long>());
    EXPECT_NE(j["error"].get<std::string>().find("Disconnected"), std::string::npos);
}

TEST_F(CliSession, DatalogInterruptedSavesWhatItRecorded) {
    for (int signal : {SIGINT, SIGTERM}) {
        SimProcess sim({"--program-dir", demo_->str()});
        const std::string dat = out_.file("interrupted-" + std::to_string(signal) + ".dat");
        ToolRun tool("calstation-cli",
                     cli({"datalog", "--port", sim.device(), "--seconds", "300", dat}));
        // Three seconds let recording start before the signal, so there are nodes to save.
        std::this_thread::sleep_for(3s);
        tool.signal(signal);
        const auto r = tool.finish(20s);
        ASSERT_FALSE(r.hung) << signal;
        EXPECT_EQ(r.status, 1) << signal << r.err;
        const auto j = lastJson(r.out);
        EXPECT_EQ(j["end"], "interrupted") << signal;
        EXPECT_TRUE(j["saved"].get<bool>()) << signal;
        EXPECT_GT(j["nodes"].get<long>(), 0) << signal;
        EXPECT_EQ(nodesIn(dat), j["nodes"].get<long>()) << signal;
    }
}

TEST_F(CliSession, DatalogIntoAMissingFolderFailsBeforeRecording) {
    SimProcess sim({"--program-dir", demo_->str()});
    const std::string dat = out_.file("no/such/folder/log.dat");
    const auto started = std::chrono::steady_clock::now();
    const auto r = run(cli({"datalog", "--port", sim.device(), "--seconds", "30", dat}), 40s);
    // With 30 s of recording asked for, an end within 5 s shows the path was checked before
    // recording started.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "recorded before failing";
    EXPECT_EQ(r.status, 1);
    const auto j = lastJson(r.out);
    EXPECT_EQ(j["result"], cs::measurement::kDatalogCannotOpen);
    EXPECT_NE(j["error"].get<std::string>().find("no/such/folder"), std::string::npos);
    // No "polls" key means no polling took place.
    EXPECT_FALSE(j.contains("polls"));
}

TEST_F(CliSession, InterruptedUploadSaysHowFarItGot) {
    // 15 ms per answer: the upload of 77 blocks takes about two seconds.
    SimProcess sim({"--program-dir", demo_->str(), "--latency-ms", "15"});
    const std::string klc = demo_->str() + "/software/930413/basic.klc";
    ToolRun tool("calstation-cli", cli({"upload", "--port", sim.device(), klc, "--save"}));
    // The interrupt is timed from the moment stderr contains "found on"; 700 ms into an upload of
    // about two seconds puts it in the middle of the transfer.
    ASSERT_TRUE(tool.waitForError("found on", 20s));
    std::this_thread::sleep_for(700ms);
    tool.signal(SIGINT);
    const auto r = tool.finish(30s);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 1) << r.err;
    const auto j = lastJson(r.out);
    ASSERT_TRUE(j.contains("interrupted")) << r.out << r.err;
    const long written = j["bytes_written"].get<long>();
    EXPECT_GT(written, 0);
    // Bytes written must lie strictly between 0 and the total, so the report describes a partial
    // upload.
    EXPECT_LT(written, j["bytes"].get<long>());
    EXPECT_NE(r.err.find("partial calibration"), std::string::npos) << r.err;
}

TEST_F(CliSession, FirstConnectionIsSearchedForUntilTheEcuAppears) {
    // The port appears 2 s after the command started.
    const std::string link = out_.file("ecu-port");
    // The port path does not exist yet; the 15 s connect timeout covers the 2 s wait before it
    // appears.
    ToolRun tool("calstation-cli", cli({"fuel", "--port", link, "petrol"}, "15"));
    std::this_thread::sleep_for(2s);
    SimProcess sim({"--program-dir", demo_->str()});
    // The symlink gives the command's fixed path the simulator's device.
    fs::create_symlink(sim.device(), link);
    const auto r = tool.finish(30s);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["result"], 0);
}

TEST_F(CliSession, EveryCommandReportsAMissingEcuTheSameWay) {
    const std::string none = out_.file("no-such-port");
    const std::string klc = demo_->str() + "/software/930413/basic.klc";
    const std::vector<std::vector<std::string>> commands = {
        {"datalog", "--port", none, "--samples", "5", out_.file("x.dat")},
        {"static", "--port", none},
        {"upload", "--port", none, klc},
        {"fuel", "--port", none, "gas"},
        {"read", "--port", none, "--id", "1238"},
        {"write", "--port", none, "--id", "1238", "3"},
    };
    for (const auto& command : commands) {
        const auto started = std::chrono::steady_clock::now();
        // With a 1 s connect timeout, each command must wait at least that second, exit with 1,
        // report result -1 and an error that starts with the shared text; rfind with position 0
        // tests for that prefix.
        const auto r = run(cli(command, "1"), 20s);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 1s) << command[0];
        EXPECT_EQ(r.status, 1) << command[0];
        const auto j = lastJson(r.out);
        EXPECT_EQ(j["result"], -1) << command[0] << " " << r.out;
        EXPECT_EQ(
            j["error"].get<std::string>().rfind("Disconnected: no ECU answered within 1 s - ", 0),
            0u)
            << command[0] << " " << r.out;
    }
}

}  // namespace
