// Calibration sets: value and table rules, the calibration file and its header variants.
#include <gtest/gtest.h>

#include "model/version.h"
#include "model_test_util.h"

namespace cs::model {
namespace {

using test::Bytes;
using test::TempDir;

// A set covering the file layout: five plain values, a second table of four 197s, a char-like
// table ending in 0, an empty table, and one value and one table merged with non-zero flags so
// that flags travel through write and read.
t_version sample() {
    t_version cal("Golf 1.6 LPG", "93.04.13");
    for (auto [id, value] : std::vector<std::pair<int32_t, int32_t>>{
             {1666, 1200}, {1093, -25}, {4057, 30}, {396, 0}, {3582, 1600}}) {
        cal.setValue(id, value);
    }
    cal.setTable(3297, {197, 197, 197, 197});
    cal.setTable(1042, {'G', 'o', 0});
    cal.setTable(3388, {1, 3, 4, 2});
    cal.setTable(1629, {});
    cal.mergeValue({5000, 7, 1, 2});
    cal.mergeTable({2000, {-1, 65535}, 3, 4});
    return cal;
}

std::vector<int32_t> valueIds(const t_version& cal) {
    std::vector<int32_t> out;
    for (const auto* v : cal.valuesInFileOrder()) out.push_back(v->id);
    return out;
}

// setValue keeps the flags only when the new value equals the stored one; a changed or new value
// gets flags 0,0. valueOf an absent id gives 0 and adds nothing.
TEST(VersionValues, SetValueKeepsFlagsOnlyWhenTheValueIsUnchanged) {
    t_version cal;
    cal.mergeValue({10, 5, 1, 1});
    cal.setValue(10, 5);
    EXPECT_EQ(*cal.findValue(10), (t_calibs{10, 5, 1, 1}));
    cal.setValue(10, 6);
    EXPECT_EQ(*cal.findValue(10), (t_calibs{10, 6, 0, 0}));
    cal.setValue(11, 9);
    EXPECT_EQ(*cal.findValue(11), (t_calibs{11, 9, 0, 0}));
    EXPECT_EQ(cal.valueOf(11), 9);
    EXPECT_EQ(cal.valueOf(12), 0);
    EXPECT_EQ(cal.valueCount(), 2);
}

// On a four-element table, index 4, index -1 and an unknown table id are all ignored by
// setTableElement. tableElement returns false and leaves out untouched in the same cases.
TEST(VersionTables, ElementAccessStaysInsideTheTable) {
    t_version cal;
    cal.mergeTable({7, {1, 2, 3, 4}, 5, 6});
    cal.setTableElement(7, 5, 99);
    cal.setTableElement(7, 4, 99);
    cal.setTableElement(7, -1, 99);
    cal.setTableElement(8, 0, 99);
    EXPECT_EQ(cal.findTable(7)->elements, (std::vector<int32_t>{1, 2, 3, 4}));
    cal.setTableElement(7, 3, 40);
    int32_t out = -7;
    EXPECT_FALSE(cal.tableElement(7, 4, out));
    EXPECT_FALSE(cal.tableElement(9, 0, out));
    EXPECT_EQ(out, -7);
    EXPECT_TRUE(cal.tableElement(7, 3, out));
    EXPECT_EQ(out, 40);
    cal.setTable(7, {9});  // replaces elements, keeps flags
    EXPECT_EQ(*cal.findTable(7), (t_tabcals{7, {9}, 5, 6}));
}

// Valid needs the marker table with its first four elements 197; more elements are fine, three are
// too few. Table 3298 full of 197s never makes up for a bad or absent marker.
TEST(VersionMarker, ValidOnlyWithFour197s) {
    struct Case {
        std::vector<int32_t> marker;
        bool present;
        bool valid;
    } cases[] = {{{197, 197, 197, 197}, true, true},  {{197, 197, 197, 197, 0}, true, true},
                 {{197, 197, 196, 197}, true, false}, {{196, 197, 197, 197}, true, false},
                 {{197, 197, 197}, true, false},      {{}, false, false}};
    for (const Case& c : cases) {
        t_version cal;
        if (c.present) cal.setTable(kMarkerTableId, c.marker);
        cal.setTable(3298, {197, 197, 197, 197});
        EXPECT_EQ(cal.isValid(), c.valid) << c.marker.size();
    }
}

// Writes sample() and reads it back into an empty set: header texts, path, value and table order,
// records and bytes must all match.
TEST(VersionFile, RoundTripKeepsEverythingInOrder) {
    TempDir dir;
    const t_version cal = sample();
    ASSERT_EQ(cal.write(dir.file("a.klc")), 0);
    t_version back;
    ASSERT_EQ(back.read(dir.file("a.klc")), 0);
    EXPECT_EQ(back.name(), "Golf 1.6 LPG");
    EXPECT_EQ(back.software(), "93.04.13");
    EXPECT_EQ(back.path(), dir.file("a.klc"));
    EXPECT_EQ(valueIds(back), valueIds(cal));
    ASSERT_EQ(back.tableCount(), cal.tableCount());
    for (size_t i = 0; i < cal.tablesInFileOrder().size(); ++i) {
        EXPECT_EQ(*back.tablesInFileOrder()[i], *cal.tablesInFileOrder()[i]);
    }
    for (const auto* v : cal.valuesInFileOrder()) EXPECT_EQ(*back.findValue(v->id), *v);
    EXPECT_EQ(back.toBytes(), cal.toBytes());
    EXPECT_TRUE(back.isValid());

    // Pre-order with greater ids first.
    EXPECT_EQ(valueIds(cal), (std::vector<int32_t>{1666, 4057, 5000, 3582, 1093, 396}));
    const auto bytes = test::readBytes(dir.file("a.klc"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), kCalHeaderV2);
    // 50-byte header, two 100-byte texts, two 4-byte counts, 10 bytes per value (id, value, two
    // flag bytes), 10 per table (id, count, two flag bytes) and 4 per element (4 + 4 + 3 + 0 + 2 =
    // 13): 420 bytes.
    EXPECT_EQ(bytes.size(), 50u + 200 + 8 + 6 * 10 + 5 * 10 + 13 * 4);
}

// Reading into a set that already holds records overlays the file. Name and software come from the
// file, and value 4, absent from the file, stays. A table already present takes the file's
// elements but keeps its own flags.
TEST(VersionFile, ReadingOverlaysValuesAndKeepsTableFlags) {
    TempDir dir;
    t_version component("Injector", "93.04.13");
    component.mergeValue({1, 10, 7, 7});  // same value as the set: set keeps its flags
    component.mergeValue({2, 21, 8, 9});  // different: file's value and flags
    component.mergeValue({3, 30, 1, 0});  // new: file's value and flags
    component.mergeTable({100, {5, 6}, 9, 9});
    component.mergeTable({101, {1}, 2, 3});
    ASSERT_EQ(component.write(dir.file("c.klc")), 0);

    t_version set("Basic", "93.04.07");
    set.mergeValue({1, 10, 1, 1});
    set.mergeValue({2, 20, 1, 1});
    set.mergeValue({4, 40, 1, 1});
    set.mergeTable({100, {1, 2, 3}, 4, 4});
    ASSERT_EQ(set.read(dir.file("c.klc")), 0);
    EXPECT_EQ(set.name(), "Injector");
    EXPECT_EQ(set.software(), "93.04.13");
    EXPECT_EQ(*set.findValue(1), (t_calibs{1, 10, 1, 1}));
    EXPECT_EQ(*set.findValue(2), (t_calibs{2, 21, 8, 9}));
    EXPECT_EQ(*set.findValue(3), (t_calibs{3, 30, 1, 0}));
    EXPECT_EQ(*set.findValue(4), (t_calibs{4, 40, 1, 1}));
    EXPECT_EQ(*set.findTable(100), (t_tabcals{100, {5, 6}, 4, 4}));
    EXPECT_EQ(*set.findTable(101), (t_tabcals{101, {1}, 2, 3}));
}

// A file of header variant 0 or 1 by hand: value records name their parameter.
std::vector<uint8_t> namedFile(int variant, const std::string& missingName = "") {
    // Layout: header, name and software fields, value count, table count 1, then each value as a
    // scrambled name and a number. Variant 1 adds two flag bytes per value and after the table.
    Bytes b;
    b.field(variant == 0 ? kCalHeaderV0 : kCalHeaderV1, 50)
        .field("Old cal", 100)
        .field("74.04.03", 100);
    // The extra undescribed name sits between the two known ones, so reading has to go on past a
    // record it cannot resolve.
    const bool extra = !missingName.empty();
    b.i32(extra ? 3 : 2).i32(1);
    auto value = [&](const std::string& name, int32_t v, uint8_t fa, uint8_t fb) {
        b.scrambledName(name).i32(v);
        if (variant == 1) b.u8(fa).u8(fb);
    };
    value("So_rpm_min", 1500, 1, 2);
    if (extra) value(missingName, 5, 0, 0);
    value("Dead_time_petrol_correction", -3, 0, 1);
    // Table 3297 with four 197s, written as id, count, then elements.
    b.i32(3297).i32(4).i32(197).i32(197).i32(197).i32(197);
    if (variant == 1) b.u8(6).u8(7);
    return b.data;
}

// A description that only maps the two names used by namedFile to their ids.
t_software namesDescription() {
    t_software sw;
    ParameterDescription p;
    p.name = "So_rpm_min";
    p.id = 1666;
    sw.parameters.insert(p);
    p.name = "Dead_time_petrol_correction";
    p.id = 1093;
    sw.parameters.insert(p);
    return sw;
}

// Both older variants resolve names to ids through the description. Variant 0 carries no flags, so
// they read as 0. The undescribed name is skipped and reported, and the set still reads as valid.
TEST(VersionFile, OlderHeaderVariantsResolveNamesThroughTheDescription) {
    TempDir dir;
    const t_software sw = namesDescription();
    for (int variant : {0, 1}) {
        test::writeBytes(dir.file("v.klc"), namedFile(variant, "Not_described"));
        t_version cal;
        std::vector<std::string> unresolved;
        ASSERT_EQ(cal.read(dir.file("v.klc"), &sw, &unresolved), 0) << variant;
        EXPECT_EQ(cal.name(), "Old cal");
        EXPECT_EQ(cal.software(), "74.04.03");
        const uint8_t fa = variant == 1 ? 1 : 0, fb = variant == 1 ? 2 : 0;
        EXPECT_EQ(*cal.findValue(1666), (t_calibs{1666, 1500, fa, fb}));
        EXPECT_EQ(cal.valueOf(1093), -3);
        EXPECT_EQ(cal.valueCount(), 2);
        EXPECT_EQ(unresolved, std::vector<std::string>{"Not_described"});
        const uint8_t ta = variant == 1 ? 6 : 0;
        EXPECT_EQ(cal.findTable(3297)->flagA, ta);
        EXPECT_TRUE(cal.isValid());
    }
    // Without a description every named record is skipped and reported.
    test::writeBytes(dir.file("v.klc"), namedFile(1));
    t_version cal;
    std::vector<std::string> unresolved;
    // Without a description, none of the two named value records can be resolved.
    ASSERT_EQ(cal.read(dir.file("v.klc"), nullptr, &unresolved), 0);
    EXPECT_EQ(cal.valueCount(), 0);
    EXPECT_EQ(unresolved.size(), 2u);
    EXPECT_TRUE(cal.isValid());
}

TEST(VersionFile, HeaderReaderAcceptsVariantsZeroAndTwoOnly) {
    TempDir dir;
    test::writeBytes(dir.file("v0.klc"), namedFile(0));
    test::writeBytes(dir.file("v1.klc"), namedFile(1));
    ASSERT_EQ(sample().write(dir.file("v2.klc")), 0);
    std::string name = "keep", software = "keep";
    // readCalibrationHeader rejects variant 1 as unknown and leaves name and software as they
    // were.
    EXPECT_EQ(readCalibrationHeader(dir.file("v1.klc"), name, software), kCalReadUnknownHeader);
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(readCalibrationHeader(dir.file("v0.klc"), name, software), 0);
    EXPECT_EQ(name, "Old cal");
    EXPECT_EQ(software, "74.04.03");
    EXPECT_EQ(readCalibrationHeader(dir.file("v2.klc"), name, software), 0);
    EXPECT_EQ(name, "Golf 1.6 LPG");
    EXPECT_EQ(readCalibrationHeader(dir.file("none.klc"), name, software), kCalReadCannotOpen);
    // 60 bytes hold the 50-byte header but cut the name field.
    test::writeBytes(dir.file("short.klc"), namedFile(0), 60);
    EXPECT_EQ(readCalibrationHeader(dir.file("short.klc"), name, software), kCalReadHeaderShort);
    auto other = namedFile(0);
    // Changing one byte of the header text makes it match no known variant.
    other[3] = 'X';
    test::writeBytes(dir.file("other.klc"), other);
    EXPECT_EQ(readCalibrationHeader(dir.file("other.klc"), name, software), kCalReadUnknownHeader);
}

// A named cut: bytes of sample() kept, and the code read() must return for them.
struct Cut {
    const char* what;
    size_t length;
    int code;
};

class VersionReadCodes : public ::testing::TestWithParam<Cut> {};

// Offsets: 50 + 100 + 100 + 4 + 4 puts the first value record at 258, and six 10-byte values put
// the first table at 318.
TEST_P(VersionReadCodes, FileCutShortGivesTheCodeOfWhatIsMissing) {
    // sample(): 6 values (60 bytes from 258), then tables in file order:
    // 3297 (4 elements), 3388 (4), 1042 (3), 1629 (0), 2000 (2).
    const auto bytes = sample().toBytes();
    const Cut cut = GetParam();
    TempDir dir;
    test::writeBytes(dir.file("cut.klc"), bytes, cut.length);
    t_version cal;
    EXPECT_EQ(cal.read(dir.file("cut.klc")), cut.code) << cut.what;
    // A file cut after at least one whole value record keeps that record.
    if (cut.length >= 258 + 10) {
        EXPECT_GE(cal.valueCount(), 1) << "records before stay";
    }
}

// Offset of the first table record in sample()'s file.
constexpr size_t kTables = 258 + 60;
// Cuts before the value records give 2, cuts inside a value record give 3, a table id 5, a table's
// count 6, its elements 7, and its flags 3. For example, "elements" keeps 8 bytes of id and count
// plus 15 of the 16 element bytes of 3297. "whole" adds the tables 26 + 26 + 22 + 10 + 18 = 102 to
// reach 420.
INSTANTIATE_TEST_SUITE_P(
    Cuts, VersionReadCodes,
    ::testing::Values(Cut{"empty", 0, 2}, Cut{"header", 49, 2}, Cut{"name", 149, 2},
                      Cut{"software", 249, 2}, Cut{"value count", 253, 2},
                      Cut{"table count", 257, 2}, Cut{"value id", 260, 3}, Cut{"value", 258 + 7, 3},
                      Cut{"value flags", 258 + 9, 3}, Cut{"table id", kTables + 2, 5},
                      Cut{"table count", kTables + 6, 6}, Cut{"elements", kTables + 8 + 15, 7},
                      Cut{"table flags", kTables + 8 + 16 + 1, 3},
                      Cut{"whole", kTables + 26 * 2 + 18 + 10 + 22, 0}));

TEST(VersionFile, UnknownHeaderAndMissingFile) {
    TempDir dir;
    auto bytes = sample().toBytes();
    // A wrong first byte makes the header unknown; the set's own name survives the failed read.
    bytes[0] = 'm';
    test::writeBytes(dir.file("x.klc"), bytes);
    t_version cal("mine", "");
    EXPECT_EQ(cal.read(dir.file("x.klc")), kCalReadUnknownHeader);
    EXPECT_EQ(cal.name(), "mine");
    EXPECT_EQ(cal.read(dir.file("none.klc")), kCalReadCannotOpen);
    // Even a file that cannot be opened is recorded as the set's path.
    EXPECT_EQ(cal.path(), dir.file("none.klc"));
}

TEST(VersionFile, ElementCountBeyondTheFileFailsBeforeAllocating) {
    TempDir dir;
    // Huge and negative element counts, while only one element follows in the file; each must fail
    // as ElementsShort and add no table.
    for (int32_t count : {0x7FFFFFFF, 0x40000000, -1, INT32_MIN}) {
        Bytes b;
        b.field(kCalHeaderV2, 50).field("n", 100).field("s", 100).i32(0).i32(1);
        b.i32(3297).i32(count).i32(197).u8(0).u8(0);
        test::writeBytes(dir.file("big.klc"), b.data);
        t_version cal;
        EXPECT_EQ(cal.read(dir.file("big.klc")), kCalReadElementsShort) << count;
        EXPECT_EQ(cal.tableCount(), 0);
    }
}

TEST(VersionFile, LongTextsAreCutToTheirFields) {
    TempDir dir;
    // Both texts are cut to 99 characters, one less than their 100-byte fields, and the cut name
    // survives a write and read.
    t_version cal(std::string(150, 'n'), std::string(120, 's'));
    EXPECT_EQ(cal.name().size(), 99u);
    EXPECT_EQ(cal.software().size(), 99u);
    ASSERT_EQ(cal.write(dir.file("t.klc")), 0);
    t_version back;
    ASSERT_EQ(back.read(dir.file("t.klc")), 0);
    EXPECT_EQ(back.name(), cal.name());
}

}  // namespace
}  // namespace cs::model
