// The ecusim executable: engine facts after PORT, the state file, the demo writer, bad options.
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ecusim/demo/demo.h"
#include "link/connection.h"
#include "model/ecu_address.h"
#include "model/software.h"
#include "serial/serial_port.h"
#include "support/sim_process.h"

using testsupport::runTool;
using testsupport::SimProcess;

namespace {

namespace fs = std::filesystem;

// key=value pairs of all ENGINE lines.
std::map<std::string, std::string> engineFacts(const std::vector<std::string>& banner) {
    // Each key keeps the value from the last ENGINE word that names it, so a key repeated on a
    // later line overwrites the earlier one; a missing key later makes at() throw, which fails the
    // test.
    std::map<std::string, std::string> facts;
    for (const std::string& line : banner) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        // An empty line leaves word empty, so it is skipped like any other line whose first word
        // is not ENGINE.
        if (word != "ENGINE") continue;
        while (in >> word) {
            // Only words containing '=' count, split at the first '=', so "a=b=c" gives key "a"
            // and value "b=c"; other words on an ENGINE line are ignored.
            const auto eq = word.find('=');
            if (eq != std::string::npos) facts[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return facts;
}

using testsupport::readText;
using testsupport::TempDir;

}  // namespace

// Each engine option given on the command line must come back as the matching ENGINE fact, in the
// same spelling as it was given.
TEST(EcusimProcess, PrintsTheEngineFactsAfterThePort) {
    SimProcess sim({"--scenario", "static", "--virtual-time-ms", "20", "--wall-film-x", "0.6:0.003",
                    "--wall-film-tau", "1400:-10", "--right-gain", "2.9", "--right-dead-time",
                    "0.25", "--seed", "7"});
    const auto facts = engineFacts(sim.banner());
    EXPECT_EQ(facts.at("memory"), "demo");
    EXPECT_EQ(facts.at("scenario"), "static");
    EXPECT_EQ(facts.at("time"), "virtual");
    EXPECT_EQ(facts.at("virtual_time_ms"), "20");
    EXPECT_EQ(facts.at("seed"), "7");
    EXPECT_EQ(facts.at("x0"), "0.6");
    EXPECT_EQ(facts.at("x_slope"), "0.003");
    EXPECT_EQ(facts.at("tau0"), "1400");
    EXPECT_EQ(facts.at("tau_slope"), "-10");
    EXPECT_EQ(facts.at("right_gain"), "2.9");
    EXPECT_EQ(facts.at("right_dead_time"), "0.25");

    // With no options, the banner must show the default scenario and real time.
    SimProcess plain({});
    const auto defaults = engineFacts(plain.banner());
    EXPECT_EQ(defaults.at("scenario"), "transients");
    EXPECT_EQ(defaults.at("time"), "real");
}

// Reading the state file right after each step expects the simulator to have rewritten it before
// the call returns: petrol at start, then two counted writes and gas.
TEST(EcusimProcess, StateFileFollowsWritesOverThePseudoTerminal) {
    TempDir dir("ecusim-state");
    const fs::path state = dir.path / "state.json";
    SimProcess sim({"--scenario", "cruise", "--state-file", state.string()});
    EXPECT_NE(readText(state).find("\"fuel_state\": \"petrol\""), std::string::npos);

    // The connection is given a factory that opens the device name as a POSIX serial port; here
    // that name is the simulator's pseudo-terminal.
    cs::link::Connection conn([](const std::string& d) { return cs::serial::openPosixPort(d); });
    ASSERT_EQ(conn.openConnection(sim.device()), cs::link::kConnected);
    // The demo's fuel switch byte and state request live in working memory below the
    // threshold; find them through the description the simulator writes.
    TempDir demo("ecusim-demo");
    ASSERT_EQ(runTool("ecusim", {"--write-demo", demo.path.string()}).status, 0);
    cs::model::t_software sw;
    ASSERT_EQ(sw.read((demo.path / "software" / "930413" / "930413.kld").string()), 0);
    const auto* sw1643 = sw.parameters.byId(1643);
    const auto* sw1234 = sw.parameters.byId(1234);
    ASSERT_TRUE(sw1643 && sw1234);
    // The parameter's factor is used as the bit number of the switch byte, so a factor of 3 gives
    // the mask 0x08.
    const uint8_t bit = static_cast<uint8_t>(1u << static_cast<int>(sw1643->factor));
    const uint8_t lpg = static_cast<uint8_t>(sw.enums.byName("FS_STATE_LPG")->value);
    // The switch bit and the state request are two separate writes, which is why the state file
    // must then report two writes.
    ASSERT_EQ(conn.writeMemory(static_cast<uint32_t>(sw1643->address), &bit, 1), 0);
    ASSERT_EQ(conn.writeMemory(static_cast<uint32_t>(sw1234->address), &lpg, 1), 0);
    const std::string text = readText(state);
    EXPECT_NE(text.find("\"writes\": 2"), std::string::npos) << text;
    EXPECT_NE(text.find("\"fuel_state\": \"gas\""), std::string::npos) << text;
    conn.endConnection();
}

TEST(EcusimProcess, RealTimeEngineOverThePseudoTerminal) {
    SimProcess sim({"--scenario", "idle"});
    cs::link::Connection conn([](const std::string& d) { return cs::serial::openPosixPort(d); });
    ASSERT_EQ(conn.openConnection(sim.device()), cs::link::kConnected);
    const auto sw = ecusim::demo::demoSoftware("93.04.13");
    ASSERT_EQ(conn.clearLiveData(), 0);
    // The live entries are defined in slots 1 to 3, and readLiveData returns them at indices 0 to
    // 2 in the same order.
    const int32_t ids[] = {1597, 2009, 1262};  // engine speed, counter (low part), time stamp
    for (int i = 0; i < 3; ++i) {
        const auto* p = sw->parameters.byId(ids[i]);
        ASSERT_EQ(conn.defineLiveEntry(i + 1, static_cast<uint8_t>(p->size),
                                       static_cast<uint32_t>(p->address)),
                  0);
    }
    std::array<uint32_t, 16> first{}, second{};
    ASSERT_EQ(conn.readLiveData(first), 0);
    const auto start = std::chrono::steady_clock::now();
    // 300 ms of real time at one sample every 10 ms should give about 30 new samples between the
    // two reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(conn.readLiveData(second), 0);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NEAR(first[0], 800, 3);  // idle speed with its jitter
    // Only the low byte of the counter is compared, so a wrap between reads still counts forward:
    // 250 then 24 gives (24 - 250) & 0xFF = 30.
    const double samples = (second[1] - first[1]) & 0xFF;
    EXPECT_GE(samples, 29);  // one sample every 10 ms
    // The upper bound uses the measured time, because the reads themselves can take a few more
    // samples' worth of time beyond the 300 ms sleep.
    EXPECT_LE(samples, ms / 10 + 2);
    const double ticks = (second[2] - first[2]) & 0xFFFF;
    // The 16-bit stamp counts 1.024 ms ticks, so 30 samples, which is 300 ms, should give about
    // 293 ticks; the tolerance covers the rounding of each stamp to a whole tick.
    EXPECT_NEAR(ticks * 1.024, samples * 10, 1.1);  // each stamp is rounded to a tick
    conn.endConnection();
}

// The installation written by --write-demo, passed back as --program-dir, must become the memory
// source that the banner names.
TEST(EcusimProcess, DemoInstallationLaysOutTheSimulatorsMemory) {
    TempDir dir("ecusim-install");
    const auto r = runTool("ecusim", {"--write-demo", dir.path.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(dir.path / "software" / "930413" / "930413.kld"));
    SimProcess sim({"--program-dir", dir.path.string()});
    const auto facts = engineFacts(sim.banner());
    EXPECT_NE(facts.at("memory").find("930413.kld"), std::string::npos);
}

// Every case holds --pty plus one option and a bad value, and each must end with exit status 2;
// args[1] and args[2] name the option and the value in the failure message.
TEST(EcusimProcess, BadEngineOptionsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--pty", "--scenario", "rally"},
        {"--pty", "--wall-film-x", "abc"},
        {"--pty", "--wall-film-tau", "800:x"},
        {"--pty", "--virtual-time-ms", "-5"},
        {"--pty", "--right-gain", "0"},
        {"--pty", "--type", "0x1FF"},
        {"--pty", "--type", "vkb"},
        {"--pty", "--loader-fault", "melt-flash"},
    };
    for (const auto& args : cases) {
        const auto r = runTool("ecusim", args);
        EXPECT_EQ(r.status, 2) << args[1] << " " << args[2] << ": " << r.err;
    }
}
