/*
 * Converts samples to and from the 44-byte datalog record and decides when two samples count as
 * the same for thinning. encodeSample and decodeSample use the same field order, so a record
 * decodes to the same float bits it was encoded from. samplesEqual is the test that
 * t_meetdata::appendLive uses.
 */
#include "measurement/sample.h"

#include <bit>
#include <cmath>

namespace cs::measurement {

namespace {

void putFloat(uint8_t* out, float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    // Least significant byte first, matching recordFloat.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A float difference of two floats is exact in double, so the bound is compared exactly.
bool within(float a, float b, double tolerance) {
    return std::fabs(double(a) - double(b)) <= tolerance;
}

}  // namespace

std::array<uint8_t, kSampleRecordSize> encodeSample(const t_sample& s) {
    // Value-initialised, so the three bytes after the fuel byte are written as zero.
    std::array<uint8_t, kSampleRecordSize> out{};
    // This order must match the recordFloat indices in decodeSample; changing one without the
    // other shifts every field.
    const float fields[] = {s.time,     s.engineSpeed, s.petrolTime,   s.auxA, s.map,
                            s.reserved, s.coolant,     s.petrolOffset, s.auxB, s.injectorGain};
    for (size_t i = 0; i < kRecordFloats; ++i) putFloat(out.data() + 4 * i, fields[i]);
    out[kRecordFuelOffset] = s.fuelGas;
    return out;
}

t_sample decodeSample(std::span<const uint8_t> b) {
    t_sample s;
    const uint8_t* p = b.data();
    s.time = recordFloat(p, 0);
    s.engineSpeed = recordFloat(p, 1);
    s.petrolTime = recordFloat(p, 2);
    s.auxA = recordFloat(p, 3);
    s.map = recordFloat(p, 4);
    s.reserved = recordFloat(p, 5);
    s.coolant = recordFloat(p, 6);
    s.petrolOffset = recordFloat(p, 7);
    s.auxB = recordFloat(p, 8);
    s.injectorGain = recordFloat(p, 9);
    s.fuelGas = p[kRecordFuelOffset];
    return s;
}

bool samplesEqual(const t_sample& a, const t_sample& b) {
    // Engine speed must lie within 1, MAP within 4 and coolant within 0.5. So 800 and 801 1/min
    // still count as equal, but 800 and 801.5 do not.
    return within(a.engineSpeed, b.engineSpeed, 1.0) && within(a.petrolTime, b.petrolTime, 0.01) &&
           within(a.auxA, b.auxA, 0.01) && within(a.map, b.map, 4.0) &&
           within(a.reserved, b.reserved, 4.0) && within(a.coolant, b.coolant, 0.5) &&
           within(a.petrolOffset, b.petrolOffset, 0.01) && within(a.auxB, b.auxB, 0.01) &&
           a.fuelGas == b.fuelGas;
}

}  // namespace cs::measurement
