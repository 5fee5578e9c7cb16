/*
 * Lays out the virtual ECU's memory from a software description and an optional basic calibration.
 * The description comes from the installation folder when present, otherwise from the built-in
 * demo. Parameter ids resolve to slots, which the free functions use to read and write raw or
 * physical values least significant byte first. Every memory index passes through wrap(), so the
 * callers' memory vectors must cover every masked address.
 */
#include "ecusim/memory_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "common/paths.h"
#include "model/memory_image.h"
#include "model/software_loader.h"
#if HAVE_ECUSIM_DEMO
#include "ecusim/demo/demo.h"
#endif

namespace ecusim {

namespace {

using cs::model::kConversionBit;
using cs::model::kConversionLinear;
using cs::model::kKindTable;
using cs::model::kKindValue;

constexpr int32_t kMaxValueBytes = 4;  // values are 32-bit integers
constexpr const char* kBasicCalibrationFile = "basic.klc";

// Addresses past the mask fold back into the image instead of indexing past it.
uint32_t wrap(uint32_t address) {
    return address & cs::model::kAddressMask;
}

// The error_code overload keeps a missing or unreadable path from throwing; both that case and a
// failed read give nullptr.
std::unique_ptr<cs::model::t_software> readDescription(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto sw = std::make_unique<cs::model::t_software>();
    if (sw->read(path) != cs::model::kSwReadOk) return nullptr;
    return sw;
}

// The calibration is read against the description it belongs to, so sw must be the description
// already loaded.
std::unique_ptr<cs::model::t_version> readBasic(const std::string& path,
                                                const cs::model::t_software& sw) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto cal = std::make_unique<cs::model::t_version>();
    if (cal->read(path, &sw) != cs::model::kCalReadOk) return nullptr;
    return cal;
}

// For two bytes: signed gives -32768 and 32767, unsigned gives 0 and 65535. Even four unsigned
// bytes (4294967295) fit in int64_t.
int64_t lowestRaw(const ParameterSlot& s) {
    return s.isSigned ? -(int64_t(1) << (8 * s.size - 1)) : 0;
}

int64_t highestRaw(const ParameterSlot& s) {
    return s.isSigned ? (int64_t(1) << (8 * s.size - 1)) - 1 : (int64_t(1) << (8 * s.size)) - 1;
}

bool inCalibrationArea(const ParameterSlot& s, const cs::model::AddressMapping& m) {
    return s.address >= m.threshold;
}

// Only values and tables of 1 to 4 bytes per element that take up at least one byte get a slot.
// lookup and commitWorkingCopy skip the rest.
std::optional<ParameterSlot> slotOf(const cs::model::ParameterDescription& p,
                                    const cs::model::t_software& sw) {
    if (p.kind != kKindValue && p.kind != kKindTable) return std::nullopt;
    if (p.size < 1 || p.size > kMaxValueBytes) return std::nullopt;
    const uint32_t length = cs::model::placedLength(p, sw);
    if (length == 0) return std::nullopt;
    ParameterSlot s;
    s.address = static_cast<uint32_t>(p.address);
    s.size = p.size;
    s.isSigned = p.isSigned != 0;
    s.factor = p.factor;
    s.offset = p.offset;
    s.conversion = p.conversion;
    s.length = length;
    return s;
}

}  // namespace

// For example {0x93, 0x04, 0x13} becomes "93.04.13". The eight characters fit easily in 16.
std::string versionText(const std::array<uint8_t, 3>& software) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X.%02X.%02X", software[0], software[1], software[2]);
    return text;
}

MemoryMap::MemoryMap(std::unique_ptr<cs::model::t_software> software,
                     std::unique_ptr<cs::model::t_version> basic, uint8_t typeByte,
                     std::string origin)
    : software_(std::move(software)),
      basic_(std::move(basic)),
      mapping_(cs::model::mappingForType(typeByte)),
      origin_(std::move(origin)) {}

// A description found in the installation wins even if its basic.klc is missing; the map is then
// built without a basic calibration. The demo fallback exists only in builds with the demo
// compiled in.
std::unique_ptr<MemoryMap> MemoryMap::load(const std::string& programDir,
                                           const std::string& version, uint8_t typeByte) {
    const std::string folder = cs::model::softwareFolderName(version);
    if (!programDir.empty() && !folder.empty()) {
        const std::string path = cs::model::softwareFilePath(programDir, folder);
        if (auto sw = readDescription(path)) {
            const std::string basicPath =
                cs::resolveNoCase(programDir, "software/" + folder + "/" + kBasicCalibrationFile);
            auto basic = readBasic(basicPath, *sw);
            return std::make_unique<MemoryMap>(std::move(sw), std::move(basic), typeByte, path);
        }
    }
#if HAVE_ECUSIM_DEMO
    if (auto sw = demo::demoSoftware(version)) {
        return std::make_unique<MemoryMap>(std::move(sw), demo::demoBasicCalibration(version),
                                           typeByte, "demo");
    }
#endif
    return nullptr;
}

// An unknown id and a parameter without a slot both give nullopt.
std::optional<ParameterSlot> MemoryMap::lookup(int32_t id) const {
    const cs::model::ParameterDescription* p = software_->parameters.byId(id);
    return p ? slotOf(*p, *software_) : std::nullopt;
}

uint32_t MemoryMap::workingAddress(const ParameterSlot& slot) const {
    return cs::model::singleWriteAddress(mapping_, slot.address);
}

std::optional<int32_t> MemoryMap::enumValue(const std::string& name) const {
    const cs::model::EnumEntry* e = software_->enums.byName(name);
    if (!e) return std::nullopt;
    return e->value;
}

// Both copies get the same bytes, so the stored and working copies start out equal.
void MemoryMap::placeBasicCalibration(std::vector<uint8_t>& memory) const {
    if (!basic_) return;
    for (const cs::model::Placement& p : cs::model::calibrationPlacements(*basic_, *software_)) {
        const uint32_t working = cs::model::blockWriteAddress(mapping_, p.address);
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            memory[wrap(p.address + static_cast<uint32_t>(i))] = p.bytes[i];
            memory[wrap(working + static_cast<uint32_t>(i))] = p.bytes[i];
        }
    }
}

// Only parameters at or above the threshold are copied. length bytes are copied, so a table moves
// whole.
void MemoryMap::commitWorkingCopy(std::vector<uint8_t>& memory) const {
    for (const cs::model::ParameterDescription* p : software_->parameters.inFileOrder()) {
        const auto slot = slotOf(*p, *software_);
        if (!slot || !inCalibrationArea(*slot, mapping_)) continue;
        const uint32_t working = cs::model::blockWriteAddress(mapping_, slot->address);
        for (uint32_t i = 0; i < slot->length; ++i) {
            memory[wrap(slot->address + i)] = memory[wrap(working + i)];
        }
    }
}

// Bytes are assembled least significant first. For size 2, bytes FE FF give 0xFFFE, which is at
// least half of 65536, so the result is 0xFFFE - 65536 = -2. A 4-byte value needs no adjustment,
// because the cast to int32_t already gives the negative value.
int32_t readRaw(const std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot) {
    uint32_t pattern = 0;
    for (int32_t i = 0; i < slot.size; ++i) {
        pattern |= uint32_t(memory[wrap(address + static_cast<uint32_t>(i))]) << (8 * i);
    }
    if (slot.isSigned && slot.size < kMaxValueBytes) {
        const int64_t span = int64_t(1) << (8 * slot.size);
        if (pattern >= span / 2) return static_cast<int32_t>(int64_t(pattern) - span);
    }
    return static_cast<int32_t>(pattern);
}

double readPhysical(const std::vector<uint8_t>& memory, uint32_t address,
                    const ParameterSlot& slot) {
    const int32_t raw = readRaw(memory, address, slot);
    if (slot.conversion == kConversionLinear) return raw * slot.factor + slot.offset;
    if (slot.conversion == kConversionBit) {
        // For a bit parameter, factor holds the bit number, clamped to 0..31. The result is 0 or
        // 1.
        const int bit = std::clamp(static_cast<int>(slot.factor), 0, 31);
        return (static_cast<uint32_t>(raw) >> bit) & 1u;
    }
    return raw;
}

// Out-of-range values are limited, not wrapped. For an unsigned 1-byte slot, 300 is stored as 255
// and -5 as 0.
void writeRaw(std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot,
              int64_t raw) {
    writePattern(memory, address, slot,
                 static_cast<uint64_t>(std::clamp(raw, lowestRaw(slot), highestRaw(slot))));
}

// Only the low size bytes are stored. With size 1, pattern 0x1234 stores 0x34.
void writePattern(std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot,
                  uint64_t pattern) {
    for (int32_t i = 0; i < slot.size; ++i) {
        memory[wrap(address + static_cast<uint32_t>(i))] = static_cast<uint8_t>(pattern >> (8 * i));
    }
}

void writePhysical(std::vector<uint8_t>& memory, uint32_t address, const ParameterSlot& slot,
                   double value) {
    // Read-modify-write: only the one bit changes and the other bits of the value are kept. Any
    // nonzero value sets the bit.
    if (slot.conversion == kConversionBit) {
        const int bit = std::clamp(static_cast<int>(slot.factor), 0, 31);
        int64_t raw = static_cast<uint32_t>(readRaw(memory, address, slot));
        raw = value != 0 ? (raw | (int64_t(1) << bit)) : (raw & ~(int64_t(1) << bit));
        writeRaw(memory, address, slot, raw);
        return;
    }
    double raw = value;
    if (slot.conversion == kConversionLinear) {
        // A zero factor or a non-finite result leaves memory untouched. The ±1e12 clamp keeps
        // llround within long long before writeRaw limits the value to the slot. Example: factor
        // 0.5, offset 10, value 20.3 gives raw 20.6, which is written as 21.
        if (slot.factor == 0) return;
        raw = (value - slot.offset) / slot.factor;
    }
    if (!std::isfinite(raw)) return;
    writeRaw(memory, address, slot, std::llround(std::clamp(raw, -1e12, 1e12)));
}

}  // namespace ecusim
