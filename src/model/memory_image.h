#pragma once
// Where a calibration's values and tables lie in the ECU's memory, by its software
// description: every value at its parameter's address, every table element at address +
// index * size, each least significant byte first with as many bytes as the parameter's size.
// Parameters without a description, with address 0, or outside the 24-bit address space are
// left out. Addresses here are description addresses; a writer applies the ECU's block-write
// offset (ecu_address.h) itself.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/software.h"
#include "model/version.h"

namespace cs::model {

struct Placement {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// Placements of every value (kind 2) and table (kind 3) of the set that the description
// places. Table elements beyond the described element count are left out.
std::vector<Placement> calibrationPlacements(const t_version& set, const t_software& sw);

// The upload image: the address range from the lowest non-zero address of all values and
// tables of the description to the highest end address, zero-filled, with the set's
// placements put in. nullopt when the description places nothing.
struct MemoryImage {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
};
std::optional<MemoryImage> makeUploadImage(const t_version& set, const t_software& sw);

// Bytes a parameter takes in memory (size, or size * element count for a table); 0 when the
// description does not place it.
uint32_t placedLength(const ParameterDescription& p, const t_software& sw);

}  // namespace cs::model
