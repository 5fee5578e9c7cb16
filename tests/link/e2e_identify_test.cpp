// The real binaries: calstation-cli against ecusim on a pseudo-terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "serial/serial_port.h"
#include "support/json_output.h"
#include "support/sim_process.h"

using testsupport::runTool;
using testsupport::SimProcess;

// Each case starts a simulator with its arguments, runs the CLI's JSON identify against the
// simulator's device, and checks the last JSON object printed. The ECU id is the same in every
// case, and "type" only has to be present.
TEST(EndToEnd, IdentifyPrintsTheContractKeys) {
    struct Case {
        std::vector<std::string> simArgs;
        std::string software, speed, model;
    } cases[] = {
        {{}, "93.04.13", "57k6", "VKB310"},
        {{"--software", "74.04.03", "--refuse-speed"}, "74.04.03", "10k4", "VKA310"},
        {{"--diagnostic", "--baud", "57600", "--ident-moved"}, "93.04.13", "57k6", "VKB310"},
    };
    for (const auto& c : cases) {
        SimProcess sim(c.simArgs);
        auto r = runTool("calstation-cli", {"--json", "identify", "--port", sim.device()});
        ASSERT_EQ(r.status, 0) << r.err;
        auto j = testsupport::lastJson(r.out);
        EXPECT_EQ(j["result"], 1);
        EXPECT_EQ(j["software"], c.software);
        EXPECT_EQ(j["speed"], c.speed);
        EXPECT_EQ(j["model"], c.model);
        EXPECT_EQ(j["ecu_id"], "01.23.45.67.89");
        EXPECT_TRUE(j.contains("type"));
    }
}

// An empty ECU gives exit status 1 with result 2, and a missing device gives status 1 with result
// 0. Leaving out --port gives status 2.
TEST(EndToEnd, EmptyAndMissingEcus) {
    SimProcess empty({"--empty"});
    auto r = runTool("calstation-cli", {"--json", "identify", "--port", empty.device()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::lastJson(r.out)["result"], 2);

    r = runTool("calstation-cli", {"--json", "identify", "--port", "/dev/does-not-exist"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(testsupport::lastJson(r.out)["result"], 0);

    r = runTool("calstation-cli", {"identify"});
    EXPECT_EQ(r.status, 2);
}

// While the first handle is open, a second open returns nullptr and the CLI fails with status 1.
// Once the first handle is closed, the device opens again.
TEST(EndToEnd, APortInUseDoesNotOpenTwice) {
    SimProcess sim({});
    auto first = cs::serial::openPosixPort(sim.device());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cs::serial::openPosixPort(sim.device()), nullptr);
    auto r = runTool("calstation-cli", {"--json", "identify", "--port", sim.device()});
    EXPECT_EQ(r.status, 1);
    first->close();
    EXPECT_NE(cs::serial::openPosixPort(sim.device()), nullptr);
}
