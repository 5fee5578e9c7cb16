// Raw and physical values, write addresses, and the memory a calibration takes.
#include <gtest/gtest.h>

#include "model/conversion.h"
#include "model/ecu_address.h"
#include "model/memory_image.h"

namespace cs::model {
namespace {

// Builds a value-kind description with the linear conversion. Callers pick its size in bytes and
// its sign, and every other field keeps the struct's default.
ParameterDescription linear(float factor, float offset, int32_t size = 2, bool isSigned = false) {
    ParameterDescription p;
    p.kind = kKindValue;
    p.conversion = kConversionLinear;
    p.factor = factor;
    p.offset = offset;
    p.size = size;
    p.isSigned = isSigned;
    return p;
}

TEST(Conversion, PhysicalAndRawOfEachConversion) {
    const auto lin = linear(0.5f, -40.0f);
    // Physical is raw times factor plus offset: 100 * 0.5 - 40 = 10.
    EXPECT_DOUBLE_EQ(toPhysical(lin, 100), 10.0);
    EXPECT_EQ(toRawRounded(lin, 10.2), 100);    // (10.2 + 40 + 0.25) / 0.5 = 100.9
    EXPECT_EQ(toRawTruncated(lin, 10.9), 101);  // 101.8
    // Floor and truncation differ only below zero: (-40.2 + 40) / 0.5 = -0.4, which floors to -1
    // but truncates to 0.
    EXPECT_EQ(toRawFloor(lin, -40.2), -1);
    EXPECT_EQ(toRawTruncated(lin, -40.2), 0);
    // A zero factor has no inverse, so the rounded raw value is empty rather than a division by
    // zero.
    EXPECT_FALSE(toRawRounded(linear(0, 1), 5).has_value());

    ParameterDescription bit;
    bit.conversion = kConversionBit;
    bit.factor = 3.9f;  // bit 3
    EXPECT_EQ(bitNumber(bit), 3);
    // Only bit 3 decides the result: 0x08 sets it alone and gives 1, while 0xF7 sets every other
    // bit and gives 0.
    EXPECT_EQ(toPhysical(bit, 0x08), 1.0);
    EXPECT_EQ(toPhysical(bit, 0xF7), 0.0);

    // Each of these conversion codes is expected to pass the raw value through unchanged and to
    // ignore the factor of 9.
    for (int32_t conversion : {0, 4, 7}) {
        ParameterDescription integer;
        integer.conversion = conversion;
        integer.factor = 9;
        EXPECT_EQ(toPhysical(integer, -12), -12.0) << conversion;
    }
}

TEST(Conversion, SignedRuleAndLimits) {
    auto s8 = linear(1, 0, 1, true);
    // In one signed byte the top bit is the sign, so 0x80 reads as -128. The same all-ones bits in
    // the unsigned two-byte case below stay 65535.
    EXPECT_EQ(signedValue(s8, 0x80), -128);
    EXPECT_EQ(signedValue(s8, 0x7F), 127);
    EXPECT_EQ(limitRaw(s8, 300), -1);
    auto u16 = linear(1, 0, 2);
    EXPECT_EQ(signedValue(u16, 0xFFFF), 65535);
    // Unsigned two bytes clamp to 0..65535 on both sides.
    EXPECT_EQ(limitRaw(u16, 70000), 65535);
    EXPECT_EQ(limitRaw(u16, -3), 0);
    auto s32 = linear(1, 0, 4, true);
    // Four signed bytes clamp 2^40 down to the top of int32.
    EXPECT_EQ(limitRaw(s32, int64_t(1) << 40), INT32_MAX);
    // Bytes come out low byte first, in two's complement: -2 in two bytes is 0xFFFE, stored as FE
    // FF.
    EXPECT_EQ(rawBytes(-2, 2), (std::vector<uint8_t>{0xFE, 0xFF}));
    EXPECT_EQ(rawBytes(0x123456, 3), (std::vector<uint8_t>{0x56, 0x34, 0x12}));
}

TEST(Conversion, RawRangeOfEachSizeSignAndConversion) {
    struct Case {
        ParameterDescription p;
        int64_t lowest, highest;
    };
    ParameterDescription bit;
    bit.conversion = kConversionBit;
    bit.size = 1;
    // The range follows only size, sign and conversion. A gain of 0.001 still gets the full
    // two-byte range, four unsigned bytes stop at INT32_MAX, and a bit parameter is 0..1.
    const Case cases[] = {
        {linear(0.001f, 0, 2), 0, 65535},  // a gain that holds 65.535
        {linear(1, 0, 1, true), -128, 127},
        {linear(1, 0, 3, true), -8388608, 8388607},
        {linear(1, 0, 4), 0, INT32_MAX},
        {linear(1, 0, 4, true), INT32_MIN, INT32_MAX},
        {bit, 0, 1},
    };
    for (const auto& c : cases) {
        const RawRange r = rawRange(c.p);
        EXPECT_EQ(r.lowest, c.lowest) << c.p.size << c.p.isSigned;
        EXPECT_EQ(r.highest, c.highest) << c.p.size << c.p.isSigned;
        // One past either end is outside: holds rejects highest + 1, and limit pulls lowest - 1
        // back to lowest.
        EXPECT_FALSE(r.holds(c.highest + 1));
        EXPECT_EQ(r.limit(c.lowest - 1), c.lowest);
    }
    // A physical 999 with a gain of 0.001 needs a raw value near 999000, far past 65535. On the
    // next line, -5 with factor 1 lands below an unsigned byte's 0.
    EXPECT_FALSE(rawRange(linear(0.001f, 0, 2)).holds(*toRawRounded(linear(0.001f, 0, 2), 999)));
    EXPECT_FALSE(rawRange(linear(1, 0, 1)).holds(*toRawRounded(linear(1, 0, 1), -5)));
}

TEST(EcuAddress, OffsetAndThresholdPerType) {
    const AddressMapping vkb = mappingForType(0x93);
    // For this type, block writes subtract 0xC000, so 0x18000 becomes 0xC000. Single writes
    // subtract it only from the threshold 0x18000 up, so 0x17FFF passes unchanged.
    EXPECT_EQ(blockWriteAddress(vkb, 0x18000), 0x00C000u);
    EXPECT_EQ(singleWriteAddress(vkb, 0x18000), 0x00C000u);
    EXPECT_EQ(singleWriteAddress(vkb, 0x17FFF), 0x17FFFu);
    const AddressMapping vka = mappingForType(0x74);
    // This type subtracts 0x10000 for block writes: 0x10010 becomes 0x10.
    EXPECT_EQ(blockWriteAddress(vka, 0x10010), 0x000010u);
    EXPECT_EQ(singleWriteAddress(vka, 0x0FFFF), 0x0FFFFu);
    // An unknown type takes the fallback mapping given as the second argument.
    const AddressMapping unknown = mappingForType(0x55, vka);
    EXPECT_EQ(unknown.offset, vka.offset);
    EXPECT_EQ(ecuTypeOf(0x55), EcuType::Unknown);
    EXPECT_EQ(AddressMapping{}.threshold, 0x18000u);
}

TEST(MemoryImage, ValuesAndTablesAtTheirAddressesInsideTheDescribedRange) {
    t_software sw;
    // Adds one parameter description; table is its table id, 0 when it has none.
    auto add = [&](int32_t id, int32_t kind, int32_t address, int32_t size, int32_t table = 0) {
        ParameterDescription p;
        p.name = "P" + std::to_string(id);
        p.id = id;
        p.kind = kind;
        p.address = address;
        p.size = size;
        p.tableId = table;
        sw.parameters.insert(p);
    };
    add(1, kKindValue, 0x18010, 2);
    add(2, kKindTable, 0x18000, 1, 5);
    add(3, kKindValue, 0, 2);          // no place in the image
    add(4, kKindValue, 0x18020, 1);    // described, not in the set: zeros
    add(6, kKindValue, 0x1FFFFFF, 2);  // outside the 24-bit space: ignored
    // Table 5 describes 3 elements, so parameter 2 covers three one-byte cells from 0x18000.
    sw.tables.insert({5, 3, "", ""});
    t_version cal;
    cal.setValue(1, -2);
    cal.setValue(3, 5);
    cal.setValue(6, 5);
    cal.setValue(99, 5);
    cal.setTable(2, {1, 2, 3, 4});  // one element more than described

    // The image spans the described addresses that have a place, from the table at 0x18000 up to
    // P4's byte at 0x18020: 0x21 bytes.
    const auto image = makeUploadImage(cal, sw);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->start, 0x18000u);
    ASSERT_EQ(image->bytes.size(), 0x21u);
    // The table gets its three described elements 1, 2 and 3. The fourth value is dropped, and
    // byte 3 stays zero.
    EXPECT_EQ(image->bytes[0], 1);
    EXPECT_EQ(image->bytes[2], 3);
    EXPECT_EQ(image->bytes[3], 0);
    // P1's -2 sits at offset 0x10 as FE FF.
    EXPECT_EQ(image->bytes[0x10], 0xFE);
    EXPECT_EQ(image->bytes[0x11], 0xFF);
    // Only P1 and the table are placed: P3 has address 0, P6 lies outside, id 99 is not described,
    // and P4 has no value.
    EXPECT_EQ(calibrationPlacements(cal, sw).size(), 2u);
    // With no descriptions nothing can be placed, so there is no image.
    EXPECT_FALSE(makeUploadImage(cal, t_software{}).has_value());
}

}  // namespace
}  // namespace cs::model
