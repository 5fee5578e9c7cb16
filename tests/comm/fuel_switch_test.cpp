// The fuel switch: bit of 1643 and enumeration value of 1234, and its re-application.
#include "comm/fuel_switch.h"
#include "comm_fixture.h"
#include "model/conversion.h"
#include "model/software.h"

using namespace commtest;

namespace {
// Maps a description address to the address the ECU's write log shows. From 0x18000 on it adds
// 0xFF4000 and keeps 24 bits, so 0x18010 becomes 0xC010; lower addresses pass unchanged.
uint32_t writeAddress(uint32_t address) {
    return address >= 0x18000 ? (address + 0xFF4000) & 0xFFFFFF : address;
}
}  // namespace

TEST_F(CommFixture, SwitchFuelWritesTheBitAndTheEnumerationValue) {
    ecus["COM1"] = makeEcu("93.04.13");
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 0; }));
    const auto* sw = software.current.get();
    const auto* switchByte = sw->parameters.byId(1643);
    const auto* state = sw->parameters.byId(1234);
    ASSERT_TRUE(switchByte && state);
    // The mask of the bit that parameter 1643 names inside its byte.
    const uint8_t bit = static_cast<uint8_t>(1u << cs::model::bitNumber(*switchByte));

    // Each switch must write exactly two blocks. The first is the byte of 1643, with the bit set
    // for gas and clear for petrol. The second is the low byte of the matching enumeration value,
    // at 1234's address. The switch also records the state to re-apply.
    for (int fuel : {cs::comm::kSwitchToGas, cs::comm::kSwitchToPetrol}) {
        const bool gas = fuel == cs::comm::kSwitchToGas;
        auto before = ecus["COM1"]->writeLog().size();
        ASSERT_EQ(cs::comm::switchFuel(*thread, fuel), 0);
        auto log = ecus["COM1"]->writeLog();
        ASSERT_EQ(log.size() - before, 2u);
        EXPECT_EQ(log[before].address, writeAddress(static_cast<uint32_t>(switchByte->address)));
        EXPECT_EQ((log[before].bytes[0] & bit) != 0, gas);
        const auto* entry = sw->enums.byName(gas ? "FS_STATE_LPG" : "FS_STATE_PETROL");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(log[before + 1].address, writeAddress(static_cast<uint32_t>(state->address)));
        EXPECT_EQ(log[before + 1].bytes[0], entry->value & 0xFF);
        EXPECT_EQ(thread->fuelStateToReapply, gas ? cs::comm::kFuelGas : cs::comm::kFuelPetrol);
    }
}

TEST_F(CommFixture, SwitchFuelFailsWithoutDescriptionOrConnection) {
    startThread();
    // No ECU is present, so no description is loaded; the switch returns 1 and leaves the thread
    // unpaused.
    EXPECT_EQ(cs::comm::switchFuel(*thread, cs::comm::kSwitchToGas), 1);  // no description
    EXPECT_FALSE(thread->paused());
}

TEST_F(CommFixture, GasIsSwitchedOnAgainAfterTheLineCameBack) {
    ecusim::Faults faults;
    // The line drops after 60 requests; clearing the fault under the ECU's mutex lets the next
    // search reconnect.
    faults.disconnectAfter = 60;
    ecus["COM1"] = makeEcu("93.04.13", 0, faults);
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 0; }));
    ASSERT_EQ(cs::comm::switchFuel(*thread, cs::comm::kSwitchToGas), 0);
    // The cable is pulled, then plugged in again: the thread finds the ECU and re-applies gas.
    ASSERT_TRUE(waitFor([&] { return !thread->connected(); }));
    {
        std::lock_guard lock(ecus["COM1"]->mutex);
        ecus["COM1"]->config().faults.disconnectAfter = -1;
    }
    const auto* state = software.current->parameters.byId(1234);
    auto before = ecus["COM1"]->writeLog().size();
    // Only writes logged after the drop count here, so a write to 1234's address means the state
    // was re-applied.
    ASSERT_TRUE(waitFor([&] {
        auto log = ecus["COM1"]->writeLog();
        for (size_t i = before; i < log.size(); ++i)
            if (log[i].address == writeAddress(static_cast<uint32_t>(state->address))) return true;
        return false;
    }));
    ASSERT_TRUE(
        waitFor([&] { return thread->fuelStateToReapply == cs::comm::kFuelNothingPending; }));
}
