/*
 * Maps the software-version type byte to an ECU type and applies that type's offset and threshold
 * to write addresses.
 */
#include "model/ecu_address.h"

namespace cs::model {

EcuType ecuTypeOf(uint8_t typeByte) {
    switch (typeByte) {
        case model::kTypeVKA310:
            return EcuType::VKA310;
        case model::kTypeVKB310:
            return EcuType::VKB310;
        default:
            return EcuType::Unknown;
    }
}

AddressMapping mappingForType(uint8_t typeByte, AddressMapping current) {
    switch (ecuTypeOf(typeByte)) {
        case EcuType::VKA310:
            // Here 0xFF0000 + 0x10000 = 0x1000000, which the mask turns into 0x000000.
            return {0xFF0000, 0x10000};
        case EcuType::VKB310:
            return {0xFF4000, 0x18000};
        default:
            return current;
    }
}

uint32_t blockWriteAddress(const AddressMapping& m, uint32_t address) {
    return (address + m.offset) & kAddressMask;
}

uint32_t singleWriteAddress(const AddressMapping& m, uint32_t address) {
    // Below the threshold only the 24-bit mask is applied.
    return address >= m.threshold ? blockWriteAddress(m, address) : address & kAddressMask;
}

}  // namespace cs::model
