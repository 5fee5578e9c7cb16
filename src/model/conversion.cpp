/*
 * Implements the raw and physical conversions and the raw limits of a parameter. Float-to-integer
 * paths go through truncateToInt64 and then clampToInt32, so large and NaN inputs saturate instead
 * of overflowing. Sizes 1 to 3 bytes get exact ranges from 256^n, and other sizes fall back to the
 * int32 range.
 */
#include "model/conversion.h"

#include <cmath>
#include <limits>

namespace cs::model {

namespace {

bool isLinear(const ParameterDescription& p) {
    return p.conversion == kConversionLinear;
}

int32_t clampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

bool limitedSize(int32_t size) {
    return size >= 1 && size <= 3;
}

}  // namespace

int64_t truncateToInt64(double x) {
    if (std::isnan(x)) return 0;
    // Kept below the int64 maximum (about 9.22e18) so the cast stays in range; converting a double
    // beyond it would be undefined.
    constexpr double kMax = 9.2e18;
    if (x >= kMax) return static_cast<int64_t>(kMax);
    if (x <= -kMax) return -static_cast<int64_t>(kMax);
    return static_cast<int64_t>(x);
}

int bitNumber(const ParameterDescription& p) {
    const int64_t bit = truncateToInt64(p.factor);
    // A factor of 3.7 gives bit 3; a negative factor gives 0 and anything above 31 gives 31.
    return bit < 0 ? 0 : (bit > 31 ? 31 : static_cast<int>(bit));
}

double toPhysical(const ParameterDescription& p, int32_t raw) {
    switch (p.conversion) {
        case kConversionLinear:
            return static_cast<double>(raw) * p.factor + p.offset;
        case kConversionBit:
            // Cast to unsigned so the shift brings in zeros; raw 8 with bit 3 gives 1.
            return (static_cast<uint32_t>(raw) >> bitNumber(p)) & 1u;
        default:
            return raw;
    }
}

std::optional<int32_t> toRawRounded(const ParameterDescription& p, double x) {
    if (!isLinear(p)) return clampToInt32(truncateToInt64(x));
    if (p.factor == 0) return std::nullopt;
    const double factor = p.factor;
    // With factor 0.5, offset 0 and x 1.3: (1.3 + 0.25) / 0.5 = 3.1, cut to 3.
    return clampToInt32(truncateToInt64((x - p.offset + factor / 2) / factor));
}

std::optional<int32_t> toRawTruncated(const ParameterDescription& p, double x) {
    if (p.factor == 0) return std::nullopt;
    // Applied whatever the conversion; unlike toRawRounded, this does not check for linear.
    return clampToInt32(truncateToInt64((x - p.offset) / p.factor));
}

std::optional<int32_t> toRawFloor(const ParameterDescription& p, double x) {
    if (p.factor == 0) return std::nullopt;
    // floor moves negatives down: -2.6 gives -3, where toRawTruncated gives -2.
    return clampToInt32(truncateToInt64(std::floor((x - p.offset) / p.factor)));
}

int64_t rawPatternMax(int32_t size) {
    // Size 2 gives 65535.
    return limitedSize(size) ? (int64_t(1) << (8 * size)) - 1 : std::numeric_limits<int32_t>::max();
}

RawRange rawRange(const ParameterDescription& p) {
    if (p.conversion == kConversionBit) return {0, 1};
    if (!limitedSize(p.size)) {
        return {p.isSigned ? std::numeric_limits<int32_t>::min() : 0,
                std::numeric_limits<int32_t>::max()};
    }
    const int64_t span = int64_t(1) << (8 * p.size);
    // Size 1 gives -128 .. 127 when signed and 0 .. 255 when unsigned.
    return p.isSigned ? RawRange{-span / 2, span / 2 - 1} : RawRange{0, span - 1};
}

int32_t signedValue(const ParameterDescription& p, int64_t pattern) {
    if (p.isSigned && limitedSize(p.size)) {
        const int64_t span = int64_t(1) << (8 * p.size);
        // Only patterns inside one span are folded: 0xFF at size 1 gives -1, while a pattern of
        // 256 or more is left as it is and only clamped.
        if (pattern >= span / 2 && pattern < span) pattern -= span;
    }
    return clampToInt32(pattern);
}

int32_t limitRaw(const ParameterDescription& p, int64_t raw) {
    const int64_t max = rawPatternMax(p.size);
    if (raw > max) raw = max;
    int64_t min = 0;
    if (p.isSigned) {
        min = limitedSize(p.size) ? -(int64_t(1) << (8 * p.size - 1))
                                  : std::numeric_limits<int32_t>::min();
    }
    const int32_t value = signedValue(p, raw);
    // For signed size 1, 300 is first capped to 255 and then folded to -1, while -200 is below
    // -128 and becomes -128. For unsigned, -5 becomes 0.
    return value < min ? static_cast<int32_t>(min) : value;
}

std::vector<uint8_t> rawBytes(int32_t raw, int32_t size) {
    std::vector<uint8_t> out(size > 0 ? static_cast<size_t>(size) : 0);
    const auto u = static_cast<uint32_t>(raw);
    for (size_t i = 0; i < out.size(); ++i) {
        // raw -2 at size 2 gives FE FF; a size of 0 or less gives no bytes.
        out[i] = i < 4 ? static_cast<uint8_t>(u >> (8 * i)) : (raw < 0 ? 0xFF : 0x00);
    }
    return out;
}

}  // namespace cs::model
