/*
 * Sets or clears the fuel switch bit and writes the matching fuel state value under a limited
 * claim of the link, and records the choice in fuelStateToReapply.
 */
#include "comm/fuel_switch.h"

#include "comm/com_thread.h"
#include "comm/upload.h"
#include "model/conversion.h"
#include "model/software.h"

namespace cs::comm {

namespace {
constexpr int32_t kFuelSwitchId = 1643;  // switch byte; the description gives the bit number
constexpr int32_t kFuelStateId = 1234;   // fuel state byte, values from the enumeration
constexpr const char* kStatePetrol = "FS_STATE_PETROL";
constexpr const char* kStateGas = "FS_STATE_LPG";
}  // namespace

int switchFuel(TComThread& thread, int fuel) {
    const SoftwareSlot* slot = thread.environment().software;
    const model::t_software* sw = slot ? slot->current.get() : nullptr;
    const model::ParameterDescription* switchByte =
        sw ? sw->parameters.byId(kFuelSwitchId) : nullptr;
    const model::ParameterDescription* stateByte = sw ? sw->parameters.byId(kFuelStateId) : nullptr;
    // Both parameters must be in the current description; otherwise 1 is returned without claiming
    // the link.
    if (!switchByte || !stateByte) return 1;

    const bool gas = fuel == kSwitchToGas;
    thread.claimLinkLimited();
    int result = 1;
    // A claim that dropped the connection leaves result at 1; the link is released either way.
    if (thread.connected()) {
        link::Connection& conn = thread.connection();
        uint8_t value = 0;
        result = conn.readMemoryPieces(static_cast<uint32_t>(switchByte->address), &value, 1);
        // Only the low three bits select the bit: bit number 3 gives mask 0x08, so 0x21 becomes
        // 0x29 for gas and stays 0x21 for petrol.
        const uint8_t bit = static_cast<uint8_t>(1u << (model::bitNumber(*switchByte) & 7));
        value = gas ? static_cast<uint8_t>(value | bit) : static_cast<uint8_t>(value & ~bit);
        thread.fuelStateToReapply = gas ? kFuelGas : kFuelPetrol;
        if (result == 0)
            result = writeParameter(conn, thread.addressMapping(), *switchByte, {value});
        const model::EnumEntry* entry = sw->enums.byName(gas ? kStateGas : kStatePetrol);
        // A missing enumeration entry skips the state write and leaves the result of the switch
        // write.
        if (result == 0 && entry)
            result = writeParameter(conn, thread.addressMapping(), *stateByte,
                                    {static_cast<uint8_t>(entry->value & 0xFF)});
    }
    thread.releaseLink();
    return result;
}

}  // namespace cs::comm
