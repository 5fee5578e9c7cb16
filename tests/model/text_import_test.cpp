// The parameter text import.
#include <gtest/gtest.h>

#include "model/version.h"
#include "model_test_util.h"

namespace cs::model {
namespace {

// Builds a parameter description from the conversion fields a test needs; every parameter gets the
// same address 0x18000.
ParameterDescription param(const std::string& name, int32_t id, int32_t kind, int32_t size,
                           bool isSigned, int32_t conversion, float factor = 0, float offset = 0,
                           int32_t tableId = 0) {
    ParameterDescription p;
    p.name = name;
    p.id = id;
    p.kind = kind;
    p.size = size;
    p.isSigned = isSigned;
    p.conversion = conversion;
    p.factor = factor;
    p.offset = offset;
    p.tableId = tableId;
    p.address = 0x18000;
    return p;
}

// Fixture: one value parameter for each conversion case, one locked against import, one of kind 5,
// and four table parameters. Tables 27, 28 and 29 are described with 17, 4 and 5, the element
// counts the tests see for Ww_x_map, TabInt and TabOff; NoTable points to 99, which has no
// description.
class TextImport : public ::testing::Test {
  protected:
    TextImport() {
        auto add = [&](ParameterDescription p) { sw.parameters.insert(p); };
        add(param("U8", 1, kKindValue, 1, false, kConversionInteger));
        add(param("S8", 2, kKindValue, 1, true, kConversionInteger));
        add(param("Lin", 3, kKindValue, 2, false, kConversionLinear, 0.004f, 0));
        add(param("LinOff", 4, kKindValue, 1, false, kConversionLinear, 1.0f, -40.0f));
        add(param("Zero", 5, kKindValue, 2, false, kConversionLinear, 0.0f, 3.0f));
        add(param("S16", 6, kKindValue, 2, true, kConversionLinear, 0.5f, 0));
        add(param("Bit", 7, kKindValue, 1, false, kConversionBit, 3.0f));
        auto locked = param("Locked", 8, kKindValue, 2, false, kConversionInteger);
        locked.importLock = 1;
        add(locked);
        add(param("Other", 9, 5, 2, false, kConversionInteger));
        add(param("Ww_x_map", 20, kKindTable, 1, false, kConversionLinear, 0.01f, 0, 27));
        add(param("TabInt", 21, kKindTable, 2, true, kConversionInteger, 0, 0, 28));
        add(param("TabOff", 22, kKindTable, 1, false, kConversionLinear, 1.0f, -40.0f, 29));
        add(param("NoTable", 23, kKindTable, 1, false, kConversionInteger, 0, 0, 99));
        sw.tables.insert({27, 17, "", ""});
        sw.tables.insert({28, 4, "", ""});
        sw.tables.insert({29, 5, "", ""});
    }

    // Each call starts from a fresh set that already holds value 1 = 77 with flags 1,1 and table
    // 21 = four 9s with flags 2,2, so a case can tell whether the import replaced them.
    t_version importText(const std::string& text, bool overwrite = true) {
        t_version cal;
        cal.mergeValue({1, 77, 1, 1});
        cal.mergeTable({21, {9, 9, 9, 9}, 2, 2});
        (void)cal.importParameterText(text, sw, overwrite);  // the cases look at the values
        return cal;
    }

    t_software sw;
};

// A linear value is (physical - offset + factor / 2) / factor, cut toward zero and limited to the
// range of its size. Signed parameters then read the unsigned pattern as negative. LinOff 20
// traces as (20 + 40 + 0.5) / 1 = 60.5, giving 60.
TEST_F(TextImport, SingleValuesAreConvertedLimitedAndSignCorrected) {
    struct Case {
        std::string line;
        int32_t id;
        int32_t raw;
    } cases[] = {
        {"U8 300\n", 1, 255},                            // limited to 256^1 - 1
        {"U8 12.7\n", 1, 12},                            // an integer parameter reads an integer
        {"U8 -5\n", 1, 0},                               // below the range: its lowest value
        {"S8 200\n", 2, -56},                            // an unsigned pattern becomes negative
        {"S8 -100\n", 2, -100},    {"S8 300\n", 2, -1},  // 255, then the signed rule
        {"S8 -1000\n", 2, -128},   {"Lin 2.668\n", 3, 667},  // (2.668 + 0.002) / 0.004 = 667.5
        {"Lin 1e9\n", 3, 65535},   {"Lin abc\n", 3, 0},      // no number: 0
        {"LinOff 20\n", 4, 60},                              // (20 + 40 + 0.5) / 1
        {"LinOff\t\t-45\n", 4, 0},  // -4.5 cut toward zero, then the lower limit
        {"Zero 5\n", 5, 0},         // factor 0 stores 0
        {"S16 -1.2\n", 6, -1},      // (-1.2 + 0.25) / 0.5 = -1.9, cut toward zero
        {"S16 40000\n", 6, -1},     // 80000 limited to 65535, then negative
        {"Bit 1\n", 7, 1},         {"U8\t42\n", 1, 42},  // no blank: the name ends at the tab
    };
    // Each line is imported into its own fresh set, and a failure prints the line.
    for (const Case& c : cases) {
        const t_version cal = importText(c.line);
        EXPECT_EQ(cal.valueOf(c.id), c.raw) << c.line;
    }
}

TEST_F(TextImport, LinesThatNameNothingImportableAreSkipped) {
    // Skipped in turn: a locked parameter, an unknown kind, an unknown name, a table without
    // description, a name without a value, a name run into its number, an empty line, and a line
    // starting with blanks.
    const t_version cal =
        importText("Locked 5\nOther 5\nUnknown 5\nNoTable 1\t2\nU8\nS8200\n\n  S8 5\n");
    // The single value is the fixture's value 1, and the single table is the fixture's table 21.
    EXPECT_EQ(cal.valueCount(), 1);  // only the value the set held before
    EXPECT_EQ(cal.findValue(8), nullptr);
    EXPECT_EQ(cal.findValue(2), nullptr);
    EXPECT_EQ(cal.tableCount(), 1);
}

TEST_F(TextImport, OverwriteOffKeepsWhatTheSetHolds) {
    // With overwrite off, ids the set already holds keep their values and flags, while new ones
    // are still added. TabOff gets all five elements from a single number.
    const t_version kept = importText("U8 5\nS8 5\nTabInt 1\t2\nTabOff 0\n", false);
    EXPECT_EQ(*kept.findValue(1), (t_calibs{1, 77, 1, 1}));
    EXPECT_EQ(kept.valueOf(2), 5);
    EXPECT_EQ(kept.findTable(21)->elements, (std::vector<int32_t>{9, 9, 9, 9}));
    EXPECT_EQ(kept.findTable(22)->elements.size(), 5u);

    // With overwrite on, a replaced value gets flags 0,0, but a replaced table keeps its flags
    // 2,2. Its missing elements become 0.
    const t_version overwritten = importText("U8 5\nTabInt 1\t2\n", true);
    EXPECT_EQ(*overwritten.findValue(1), (t_calibs{1, 5, 0, 0}));
    EXPECT_EQ(*overwritten.findTable(21), (t_tabcals{21, {1, 2, 0, 0}, 2, 2}));
}

TEST_F(TextImport, TableLinesAsTheAnalysisWritesThem) {
    std::string line = "Ww_x_map                        \t";
    // Each cell is to_string cut to four characters, so the cells read "0.50", "0.52" ... "0.82";
    // with factor 0.01 these become 50, 52 ... 82.
    for (int i = 0; i < 17; ++i) line += std::to_string(0.5 + i * 0.02).substr(0, 4) + "\t";
    // The trailing empty cell and "-" lie past the 17 described elements, and the size check shows
    // they add nothing.
    line += "\t-\n";
    const t_version cal = importText(line);
    const auto& e = cal.findTable(20)->elements;
    ASSERT_EQ(e.size(), 17u);
    EXPECT_EQ(e[0], 50);
    EXPECT_EQ(e[1], 52);
    EXPECT_EQ(e[16], 82);
}

TEST_F(TextImport, MissingTableValuesComeFromZeroAndEmptyOnesRepeat) {
    struct Case {
        std::string line;
        int32_t id;
        std::vector<int32_t> elements;
    } cases[] = {
        {"TabOff 20\t30\n", 22, {60, 70, 40, 40, 40}},     // "0" is physical 0: raw 40
        {"TabOff 20\t-\t30\n", 22, {60, 60, 70, 40, 40}},  // "-" holds no number: repeat
        {"TabOff 20\t\t30\n", 22, {60, 70, 70, 40, 40}},   // an empty cell reads the next
        {"TabInt x\t5\n", 21, {0, 5, 0, 0}},               // no first number: 0
        {"TabInt 40000\t-40000\t65535\t1\n", 21, {-25536, -32768, -1, 1}},
        {"TabInt 1 2 3\n", 21, {1, 0, 0, 0}},  // blanks do not separate values
    };
    // In the fifth case each element follows the signed 16-bit rule: 40000 reads back as 40000 -
    // 65536 = -25536, -40000 is raised to -32768, and 65535 becomes -1.
    for (const Case& c : cases) {
        const t_version cal = importText(c.line);
        ASSERT_NE(cal.findTable(c.id), nullptr) << c.line;
        EXPECT_EQ(cal.findTable(c.id)->elements, c.elements) << c.line;
    }
}

TEST_F(TextImport, LongLinesAreReadIn999CharacterPieces) {
    // The second piece of a long line starts in the middle of it and names nothing.
    const std::string longLine = "U8 7" + std::string(1200, ' ') + "S8 9\n";
    // valueOf(2) being 3 rather than 9 shows that the tail of the long line was dropped and that
    // reading resumes normally at the next line.
    const t_version cal = importText(longLine + "S8 3\n");
    EXPECT_EQ(cal.valueOf(1), 7);
    EXPECT_EQ(cal.valueOf(2), 3);
}

TEST_F(TextImport, FileThatCannotBeOpenedImportsNothing) {
    t_version cal;
    // A path that cannot be opened reports opened false and leaves the set empty.
    const auto r = cal.importParameterTexts("/nonexistent/result.txt", sw, true);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(cal.valueCount(), 0);

    test::TempDir dir;
    // CRLF line ends: both lines are applied and counted, and the "\r" does not spoil "-3".
    test::writeText(dir.file("result.txt"), "U8 5\r\nS8 -3\r\n");
    const auto ok = cal.importParameterTexts(dir.file("result.txt"), sw, true);
    EXPECT_TRUE(ok.opened);
    EXPECT_EQ(ok.applied, 2);
    EXPECT_EQ(cal.valueOf(2), -3);
}

}  // namespace
}  // namespace cs::model
