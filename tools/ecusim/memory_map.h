#pragma once
// The virtual ECU's memory map: the software description of the ECU's own software version and
// the basic calibration placed into its memory.
//
// The ECU keeps two copies of its calibration. The stored copy lies at the description
// addresses (what reads by parameter give); the working copy lies at the block-write addresses
// of its type (address + offset), which uploads and single-parameter writes above the
// threshold change and which the engine runs on. The save command copies the working copy of
// the calibration area over the stored copy.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ecu_address.h"
#include "model/software.h"
#include "model/version.h"

namespace ecusim {

// Where and how one parameter lives in memory.
struct ParameterSlot {
    uint32_t address = 0;  // description address (the stored copy)
    int32_t size = 0;      // bytes per value
    bool isSigned = false;
    double factor = 1.0;  // linear factor; bit number for a bit parameter
    double offset = 0.0;
    int32_t conversion = 0;
    uint32_t length = 0;  // bytes in memory (size, or size times elements for a table)
};

class MemoryMap {
  public:
    MemoryMap(std::unique_ptr<cs::model::t_software> software,
              std::unique_ptr<cs::model::t_version> basic, uint8_t typeByte, std::string origin);

    // The description of version: <programDir>/software/<folder>/<folder>.kld and basic.klc
    // beside it (names without regard to letter case), else the built-in demo description of
    // that version. nullptr when neither exists.
    static std::unique_ptr<MemoryMap> load(const std::string& programDir,
                                           const std::string& version, uint8_t typeByte);

    const cs::model::t_software& software() const { return *software_; }
    const cs::model::AddressMapping& mapping() const { return mapping_; }
    // "demo", or the path of the description file that was read.
    const std::string& origin() const { return origin_; }
    bool hasBasicCalibration() const { return basic_ != nullptr; }

    std::optional<ParameterSlot> lookup(int32_t id) const;
    // Where a single-parameter write of this parameter lands (the working copy above the
    // threshold, the parameter itself below it).
    uint32_t workingAddress(const ParameterSlot& slot) const;
    // The value of an enumeration entry, nullopt when the description lacks it.
    std::optional<int32_t> enumValue(const std::string& name) const;

    // Places the basic calibration twice: at its description addresses and at its block-write
    // addresses.
    void placeBasicCalibration(std::vector<uint8_t>& memory) const;
    // Save in ECU: the working copy of every parameter in the calibration area becomes the
    // stored copy.
    void commitWorkingCopy(std::vector<uint8_t>& memory) const;

  private:
    std::unique_ptr<cs::model::t_software> software_;
    std::unique_ptr<cs::model::t_version> basic_;
    cs::model::AddressMapping mapping_;
    std::string origin_;
};

// Raw and physical values in memory (least significant byte first).
int32_t readRaw(const std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot);
double readPhysical(const std::vector<uint8_t>& memory, uint32_t address,
                    const ParameterSlot& slot);
// Rounds to the nearest step and limits to what the parameter can hold.
void writePhysical(std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot,
                   double value);
void writeRaw(std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot,
              int64_t raw);
// The low bytes of a counter as they are, without limiting (counters wrap).
void writePattern(std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot,
                  uint64_t pattern);

// "93.04.13" for the three version bytes.
std::string versionText(const std::array<uint8_t, 3>& software);

}  // namespace ecusim
