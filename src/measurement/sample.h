#pragma once
// One recorded ECU sample. The layout is the datalog file's record layout (44 bytes,
// little-endian), so a record is read and written field by field with no conversion of meaning.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace cs::measurement {

struct t_sample {
    float time = 0;          // ms, unwrapped ECU time stamp
    float engineSpeed = 0;   // 1/min
    float petrolTime = 0;    // petrol injection time, ms
    float auxA = 0;          // auxiliary value A
    float map = 0;           // manifold absolute pressure, mbar
    float reserved = 0;      // always 0 in recorded samples
    float coolant = 0;       // coolant temperature, degC
    float petrolOffset = 0;  // subtracted from the petrol injection time by the analysis, ms
    float auxB = 0;          // auxiliary value B
    float injectorGain = 0;  // gain of the petrol injectors
    uint8_t fuelGas = 0;     // 1 gas, 0 petrol
};

// Size of one record in a binary datalog.
constexpr size_t kSampleRecordSize = 44;
// A record holds the ten float fields of t_sample in their declared order (time first), each
// four bytes little-endian, then the fuel byte.
constexpr size_t kRecordFloats = 10;
constexpr size_t kRecordFuelOffset = 40;

// Float field i (0 time stamp ... 9 injector gain) of a record.
inline float recordFloat(const uint8_t* record, size_t field) {
    const uint8_t* p = record + 4 * field;
    const uint32_t bits =
        uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return std::bit_cast<float>(bits);
}

std::array<uint8_t, kSampleRecordSize> encodeSample(const t_sample& sample);
// bytes must hold at least kSampleRecordSize bytes. Padding is ignored; a non-zero fuel byte
// is kept as stored.
t_sample decodeSample(std::span<const uint8_t> bytes);

// Two samples are equal for the thinning of a recording when every compared field lies within
// its tolerance (bounds included) and the fuel flags match. Time stamp and injector gain are
// not compared.
bool samplesEqual(const t_sample& a, const t_sample& b);

}  // namespace cs::measurement
