#include "measurement/sample.h"

#include <bit>
#include <cmath>

namespace cs::measurement {

namespace {

void putFloat(uint8_t* out, float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float getFloat(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(in[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

// A float difference of two floats is exact in double, so the bound is compared exactly.
bool within(float a, float b, double tolerance) {
    return std::fabs(double(a) - double(b)) <= tolerance;
}

}  // namespace

std::array<uint8_t, kSampleRecordSize> encodeSample(const t_sample& s) {
    std::array<uint8_t, kSampleRecordSize> out{};
    const float fields[] = {s.time,     s.engineSpeed, s.petrolTime,   s.auxA, s.map,
                            s.reserved, s.coolant,     s.petrolOffset, s.auxB, s.injectorGain};
    for (size_t i = 0; i < 10; ++i) putFloat(out.data() + 4 * i, fields[i]);
    out[40] = s.fuelGas;
    return out;
}

t_sample decodeSample(std::span<const uint8_t> b) {
    t_sample s;
    const uint8_t* p = b.data();
    s.time = getFloat(p + 0);
    s.engineSpeed = getFloat(p + 4);
    s.petrolTime = getFloat(p + 8);
    s.auxA = getFloat(p + 12);
    s.map = getFloat(p + 16);
    s.reserved = getFloat(p + 20);
    s.coolant = getFloat(p + 24);
    s.petrolOffset = getFloat(p + 28);
    s.auxB = getFloat(p + 32);
    s.injectorGain = getFloat(p + 36);
    s.fuelGas = p[40];
    return s;
}

bool samplesEqual(const t_sample& a, const t_sample& b) {
    return within(a.engineSpeed, b.engineSpeed, 1.0) && within(a.petrolTime, b.petrolTime, 0.01) &&
           within(a.auxA, b.auxA, 0.01) && within(a.map, b.map, 4.0) &&
           within(a.reserved, b.reserved, 4.0) && within(a.coolant, b.coolant, 0.5) &&
           within(a.petrolOffset, b.petrolOffset, 0.01) && within(a.auxB, b.auxB, 0.01) &&
           a.fuelGas == b.fuelGas;
}

}  // namespace cs::measurement
