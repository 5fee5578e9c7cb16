// The link against the in-process virtual ECU: every connection path and the services.
#include <gtest/gtest.h>

#include "ecusim/app_services.h"
#include "ecusim/setup.h"
#include "ecusim/sim_port.h"
#include "link/connection.h"

using namespace cs::link;
using namespace cs::serial;

namespace {

// One connection scenario: how it changes the default ECU configuration, the result expected from
// openConnection, and the speed text expected afterwards.
struct SimCase {
    const char* name;
    std::function<void(ecusim::EcuConfig&)> configure;
    int result;
    const char* speed;
};

// Builds a simulator whose setup differs from the default only in its ECU configuration.
std::unique_ptr<ecusim::Simulator> makeSim(const ecusim::EcuConfig& config) {
    ecusim::SimSetup setup;
    setup.config = config;
    std::string error;
    return ecusim::buildSimulator(setup, &error);
}

// Each open creates a new SimPort on the same shared ECU, so the ECU's session and memory outlive
// a closed port and a later reconnection finds them unchanged.
PortOpener simOpener(std::shared_ptr<ecusim::Ecu> ecu) {
    return [ecu](const std::string&) { return std::make_unique<ecusim::SimPort>(ecu); };
}

// Both wait functions return at once, so wake-up and retry pauses cost no real time.
LinkTiming fastTiming() {
    return {[](std::chrono::microseconds) {}, [](std::chrono::microseconds) {}};
}

}  // namespace

TEST(SimLink, ConnectionPaths) {
    const SimCase cases[] = {
        {"asleep: wake-up, diagnostic mode, speed change", [](auto&) {}, kConnected, "57k6"},
        {"start answered 7F 81 11", [](auto& c) { c.startCommNegative = true; }, kConnected,
         "57k6"},
        {"speed change refused", [](auto& c) { c.refuseSpeedChange = true; }, kConnected, "10k4"},
        {"still in diagnostic mode at 57600",
         [](auto& c) {
             c.startInDiagnostic = true;
             // The ECU already sits in diagnostic mode at the high speed, and the link must still
             // reach it and report 57k6.
             c.startBaud = 57600;
         },
         kConnected, "57k6"},
        {"still in diagnostic mode at 10400", [](auto& c) { c.startInDiagnostic = true; },
         kConnected, "10k4"},
        {"empty ECU", [](auto& c) { c.empty = true; }, kEmptyEcu, "10k4"},
        {"no answers at all", [](auto& c) { c.faults.noAnswer = 1.0; }, kNoEcu, "10k4"},
    };
    for (const auto& c : cases) {
        ecusim::EcuConfig config;
        c.configure(config);
        auto sim = makeSim(config);
        Connection conn(simOpener(sim->ecu), fastTiming());
        EXPECT_EQ(conn.openConnection("sim"), c.result) << c.name;
        EXPECT_EQ(conn.speedText(), c.speed) << c.name;
        // The port stays open only on a successful connection; every failed result closes it.
        EXPECT_EQ(conn.portOpen(), c.result == kConnected) << c.name;
    }
}

TEST(SimLink, IdentificationLayoutsAndTypes) {
    for (bool moved : {false, true}) {
        ecusim::EcuConfig config;
        config.software = {0x74, 0x04, 0x03};
        // Moves where the ECU places the software version; both layouts must give the same
        // identification strings.
        config.versionAtSecondPosition = moved;
        auto sim = makeSim(config);
        Connection conn(simOpener(sim->ecu), fastTiming());
        ASSERT_EQ(conn.openConnection("sim"), kConnected);
        const Identification* id = conn.readIdentification();
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->ecuId, "01.23.45.67.89");
        EXPECT_EQ(id->software, "74.04.03");
        // The type is taken from the first software byte, 0x74.
        EXPECT_EQ(id->type, 0x74);
    }
}

TEST(SimLink, MemoryAndLiveData) {
    auto sim = makeSim({});
    Connection conn(simOpener(sim->ecu), fastTiming());
    ASSERT_EQ(conn.openConnection("sim"), kConnected);
    std::vector<uint8_t> data(70);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
    ASSERT_EQ(conn.writeMemoryPieces(0x17FF0, data.data(), data.size()), 0);
    std::vector<uint8_t> back(70);
    ASSERT_EQ(conn.readMemoryPieces(0x17FF0, back.data(), back.size()), 0);
    EXPECT_EQ(back, data);
    // The ECU logs three writes, so the 70 bytes went out as three requests.
    EXPECT_EQ(sim->ecu->writeLog().size(), 3u);

    ASSERT_EQ(conn.clearLiveData(), 0);
    // Entry numbers start at 1: entry 1 fills values[0] and entry 3 fills values[2]. The second
    // argument is the byte count, and two bytes are combined low byte first.
    ASSERT_EQ(conn.defineLiveEntry(1, 2, 0x17FF0), 0);
    ASSERT_EQ(conn.defineLiveEntry(3, 1, 0x17FF5), 0);
    std::array<uint32_t, 16> values{};
    ASSERT_EQ(conn.readLiveData(values), 0);
    EXPECT_EQ(values[0], data[0] | (data[1] << 8));
    EXPECT_EQ(values[2], data[5]);
    conn.endConnection();
    // Ending the connection sends the simulated ECU back to sleep.
    EXPECT_EQ(sim->ecu->session(), ecusim::Session::Asleep);
}

TEST(SimLink, FaultyLineNeverReportsAWrongRead) {
    // With a fifth of the answers lost or corrupted, a read either fails or returns exactly
    // what the ECU holds.
    ecusim::EcuConfig config;
    config.startInDiagnostic = true;
    config.faults.noAnswer = 0.05;
    config.faults.badChecksum = 0.05;
    config.faults.badEcho = 0.05;
    // Four faults of 5% each add up to about a fifth of the exchanges going wrong.
    config.faults.negative = 0.05;
    auto sim = makeSim(config);
    // The byte at 0x1000 + a holds a, so a read at 0x1010 must return 0x10 to 0x1F.
    for (uint32_t a = 0; a < 64; ++a) sim->ecu->memory()[0x1000 + a] = static_cast<uint8_t>(a);
    Connection conn(simOpener(sim->ecu), fastTiming());
    int connected = 0, good = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        // A failed exchange may close the port; the loop reconnects only then, and an attempt
        // whose reconnection fails is skipped.
        if (!conn.portOpen() && conn.openConnection("sim") != kConnected) continue;
        ++connected;
        uint8_t buf[16] = {};
        if (conn.readMemory(0x1010, buf, sizeof buf) == 0) {
            ++good;
            for (int i = 0; i < 16; ++i) ASSERT_EQ(buf[i], 0x10 + i);
        }
    }
    EXPECT_GT(connected, 0);
    // More than a quarter of the 40 attempts must succeed, so the faults cannot reduce every read
    // to a failure.
    EXPECT_GT(good, 10);
}
