#pragma once
// Raw (stored integer) and physical values of a parameter, by its conversion:
//   linear (1): physical = raw * factor + offset;
//   bit (2):    one bit of the stored value, the bit number is the factor cut to an integer;
//   integer (0 and 4), and any other conversion: the raw value is the physical value.
// Raw values of size n are unsigned 0 .. 256^n - 1 or signed -256^n/2 .. 256^n/2 - 1, and
// calibrations hold signed values as negative integers. Sizes other than 1 to 3 bytes are
// limited to the range of the 32-bit integer that holds them.
#include <cstdint>
#include <optional>
#include <vector>

#include "model/software.h"

namespace cs::model {

double toPhysical(const ParameterDescription& p, int32_t raw);

// Physical to raw with rounding to the nearest step: (x - offset + factor / 2) / factor, cut
// toward zero. nullopt for a linear parameter whose factor is 0. Non-linear conversions cut x.
std::optional<int32_t> toRawRounded(const ParameterDescription& p, double physical);
// (x - offset) / factor cut toward zero; nullopt when the factor is 0.
std::optional<int32_t> toRawTruncated(const ParameterDescription& p, double physical);
// floor((x - offset) / factor); nullopt when the factor is 0.
std::optional<int32_t> toRawFloor(const ParameterDescription& p, double physical);

// Bit number of a bit parameter (0 .. 31).
int bitNumber(const ParameterDescription& p);

// Lowest and highest raw value a parameter can hold: unsigned 0 .. 256^n - 1, signed
// -256^n/2 .. 256^n/2 - 1 (sizes 1 to 3; other sizes: the 32-bit range). A bit parameter
// holds 0 or 1.
struct RawRange {
    int64_t lowest = 0;
    int64_t highest = 0;
    bool holds(int64_t raw) const { return raw >= lowest && raw <= highest; }
    int64_t limit(int64_t raw) const {
        return raw < lowest ? lowest : (raw > highest ? highest : raw);
    }
};
RawRange rawRange(const ParameterDescription& p);

// Largest raw value of the parameter's size (unsigned pattern).
int64_t rawPatternMax(int32_t size);
// The signed value of an unsigned pattern: for a signed parameter, a pattern at or above
// 256^n / 2 becomes pattern - 256^n. Unsigned parameters keep the pattern.
int32_t signedValue(const ParameterDescription& p, int64_t pattern);
// A raw value limited to what the parameter can hold, with the signed rule applied: above
// 256^n - 1 becomes 256^n - 1, then the signed rule; below the lowest value becomes the lowest.
int32_t limitRaw(const ParameterDescription& p, int64_t raw);

// The raw value as the ECU stores it: size bytes, least significant first (sizes above 4 are
// padded with the sign).
std::vector<uint8_t> rawBytes(int32_t raw, int32_t size);
// Cuts a floating value toward zero into the 64-bit range (NaN gives 0).
int64_t truncateToInt64(double x);

}  // namespace cs::model
