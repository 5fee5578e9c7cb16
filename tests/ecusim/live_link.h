/*
 * Wraps a simulator built from a SimSetup together with a link Connection whose port factory hands
 * out a SimPort on that simulator's ECU for any port name, so the tool's protocol code talks to
 * the ECU with no serial line. connect must run before read: it opens the connection and defines
 * sixteen live entries from the sizes and addresses in the simulator's description. read converts
 * every slot through that same description. The write helpers place their bytes at the address
 * singleWriteAddress gives for the ECU's type byte, and tests build their setups with
 * virtualSetup.
 */
#pragma once
// The tool's side of the virtual ECU, in-process: a connection over SimPort with the live-data
// table defined from the ECU's description, reads converted as the tool converts them, and
// parameter writes with the tool's address rule.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "ecusim/setup.h"
#include "ecusim/sim_port.h"
#include "link/connection.h"
#include "model/conversion.h"
#include "model/ecu_address.h"

namespace ecusimtest {

// The live-value table of the tool, by index.
constexpr int32_t kLiveIds[16] = {1597, 1772, 2008, 2009, 1262, 1767, 3490, 1095,
                                  3489, 1584, 1094, 1729, 1092, 1091, 4062, 1247};
// Positions in kLiveIds and in the arrays of Live; positions 5 and 13 have no name here but are
// still defined and read like the others.
enum LiveIndex {
    kSpeed = 0,
    kPetrol = 1,
    kCounterHigh = 2,
    kCounterLow = 3,
    kTimeStamp = 4,
    kGainFactor = 6,
    kFlow1 = 7,
    kDeadTime = 8,
    kMap = 9,
    kFlow2 = 10,
    kCoolant = 11,
    kPetrolOffset = 12,
    kGainInjectors = 14,
    kFuelState = 15,
};

// raw holds the slots as readLiveData fills them; value[i] is raw[i] passed through signedValue
// and toPhysical with the description of kLiveIds[i].
struct Live {
    std::array<uint32_t, 16> raw{};
    std::array<double, 16> value{};
};

class LiveLink {
  public:
    // Throws runtime_error with buildSimulator's error text when no simulator can be built. The
    // ECU pointer is copied into the factory lambda, so every port the connection opens uses that
    // one ECU; both LinkTiming callbacks ignore the durations they are given.
    explicit LiveLink(const ecusim::SimSetup& setup) {
        std::string error;
        sim = ecusim::buildSimulator(setup, &error);
        if (!sim) throw std::runtime_error(error);
        auto ecu = sim->ecu;
        conn = std::make_unique<cs::link::Connection>(
            [ecu](const std::string&) { return std::make_unique<ecusim::SimPort>(ecu); },
            cs::link::LinkTiming{[](std::chrono::microseconds) {},
                                 [](std::chrono::microseconds) {}});
    }

    const cs::model::t_software& software() const { return sim->memoryMap->software(); }
    // Looks the id up in the simulator's own description and throws for an unknown id instead of
    // returning null.
    const cs::model::ParameterDescription& describe(int32_t id) const {
        const auto* p = software().parameters.byId(id);
        if (!p) throw std::runtime_error("no parameter " + std::to_string(id));
        return *p;
    }

    // Connects and defines the live-data table from the description.
    void connect() {
        // These are ASSERTs inside a helper, so a failure returns from connect early while the
        // calling test goes on running. Entries are numbered from 1, so slot i of Live belongs to
        // entry i + 1.
        ASSERT_EQ(conn->openConnection("sim"), cs::link::kConnected);
        ASSERT_EQ(conn->clearLiveData(), 0);
        for (int i = 0; i < 16; ++i) {
            const auto& p = describe(kLiveIds[i]);
            ASSERT_EQ(conn->defineLiveEntry(i + 1, static_cast<uint8_t>(p.size),
                                            static_cast<uint32_t>(p.address)),
                      0);
        }
    }

    Live read() {
        Live live;
        EXPECT_EQ(conn->readLiveData(live.raw), 0);
        for (int i = 0; i < 16; ++i) {
            const auto& p = describe(kLiveIds[i]);
            // Converted exactly as read() would for the tool: signedValue first, then toPhysical.
            live.value[i] = cs::model::toPhysical(p, cs::model::signedValue(p, live.raw[i]));
        }
        return live;
    }

    // A single-parameter write of a raw value, to where the tool sends it.
    void writeRaw(int32_t id, int32_t raw) {
        // rawBytes cuts the value to the parameter's size, and the target is the address
        // singleWriteAddress maps for this ECU type, which need not be the described address.
        const auto& p = describe(id);
        const auto bytes = cs::model::rawBytes(raw, p.size);
        const uint32_t at =
            cs::model::singleWriteAddress(mapping(), static_cast<uint32_t>(p.address));
        ASSERT_EQ(conn->writeMemory(at, bytes.data(), bytes.size()), 0);
    }
    // Writes the bytes as given, with no check of their count against the parameter's size.
    void writeBytes(int32_t id, const std::vector<uint8_t>& bytes) {
        const uint32_t at =
            cs::model::singleWriteAddress(mapping(), static_cast<uint32_t>(describe(id).address));
        ASSERT_EQ(conn->writeMemory(at, bytes.data(), bytes.size()), 0);
    }
    void writePhysical(int32_t id, double value) {
        // The physical value is rounded to raw by the description, then written as writeRaw writes
        // it.
        writeRaw(id, *cs::model::toRawRounded(describe(id), value));
    }
    std::vector<uint8_t> readBytes(uint32_t address, size_t count) {
        // Reads at the address as given, without singleWriteAddress; on failure the zero-filled
        // buffer is returned and EXPECT marks the test failed.
        std::vector<uint8_t> out(count);
        EXPECT_EQ(conn->readMemoryPieces(address, out.data(), count), 0);
        return out;
    }
    cs::model::AddressMapping mapping() const {
        // The mapping follows the type byte in the first element of the ECU's configured software.
        return cs::model::mappingForType(sim->ecu->config().software[0]);
    }

    // The tool's fuel switch: the switch bit, then the state request's enumeration value.
    void switchFuel(bool gas) {
        const auto& sw = describe(1643);
        const uint8_t old = readBytes(static_cast<uint32_t>(sw.address), 1)[0];
        const uint8_t bit = static_cast<uint8_t>(1u << cs::model::bitNumber(sw));
        writeRaw(1643, gas ? (old | bit) : (old & ~bit));
        const auto* e = software().enums.byName(gas ? "FS_STATE_LPG" : "FS_STATE_PETROL");
        ASSERT_NE(e, nullptr);
        writeRaw(1234, e->value & 0xFF);
    }

    // sim is declared before conn, so conn is destroyed first, while the simulator still exists.
    std::unique_ptr<ecusim::Simulator> sim;
    std::unique_ptr<cs::link::Connection> conn;
};

// msPerRead goes into virtualTimeMs, and everything else keeps SimSetup's defaults.
inline ecusim::SimSetup virtualSetup(const char* scenario, int msPerRead) {
    ecusim::SimSetup s;
    s.scenario = scenario;
    s.virtualTimeMs = msPerRead;
    return s;
}

}  // namespace ecusimtest
