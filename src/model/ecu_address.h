#pragma once
// Where a description address lands in the ECU's 24-bit memory when it is written.
//
// The ECU model (from the first byte of the software version) fixes an address offset and a
// threshold. A calibration block write goes to address + offset; a single-parameter write goes
// to address + offset when the address is at or above the threshold, else to the address
// itself. Reads use description addresses as they are. Addresses are 24-bit: the sum wraps
// (0x18000 + 0xFF4000 lands at 0x00C000).
#include <cstdint>

#include "model/ecu_model.h"

namespace cs::model {

constexpr uint32_t kAddressMask = 0xFFFFFF;

enum class EcuType : int { VKA310 = 1, VKB310 = 2, Unknown = 3 };

struct AddressMapping {
    uint32_t offset = 0xFF4000;  // before any upload: the VKB310 values
    uint32_t threshold = 0x18000;
};

EcuType ecuTypeOf(uint8_t typeByte);
// The mapping after an upload to an ECU of this type byte; an unknown type keeps current.
AddressMapping mappingForType(uint8_t typeByte, AddressMapping current = {});

uint32_t blockWriteAddress(const AddressMapping& m, uint32_t address);
uint32_t singleWriteAddress(const AddressMapping& m, uint32_t address);

}  // namespace cs::model
