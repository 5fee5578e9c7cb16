// Texts of the files are code page 1252 bytes: kept as bytes, written back byte for byte, and
// decoded to valid UTF-8 for the terminal and the JSON output, whatever bytes they hold.
#include <gtest/gtest.h>

#include "cli/json/model_json.h"
#include "common/cp1252.h"
#include "model/software.h"
#include "model/version.h"
#include "model_test_util.h"

namespace cs::model {
namespace {

TEST(Cp1252, DecodesTheCodePageAndKeepsTheUndefinedBytesAsTheirControls) {
    const std::pair<std::string, std::string> cases[] = {
        {"So_rpm_min", "So_rpm_min"},
        {"Caf\xE9", "Caf\u00E9"},
        {"\x80", "\u20AC"},
        {"\x8A\x9A\x9F", "\u0160\u0161\u0178"},
        {"\x99", "\u2122"},
        {"\xA0\xFF", "\u00A0\u00FF"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [bytes, utf8] : cases) EXPECT_EQ(cp1252ToUtf8(bytes), utf8) << bytes;
}

TEST(Cp1252, EveryByteDecodesToValidUtf8AndEncodesBackToItself) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string shown = cp1252ToUtf8(byte);
        EXPECT_TRUE(isValidUtf8(shown)) << b;
        EXPECT_EQ(utf8ToCp1252(shown), byte) << b;
    }
}

TEST(Cp1252, Utf8CheckRefusesMalformedSequencesAndCharactersTheCodePageLacks) {
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\x80", "\xFF", "a\xE9b"}) {
        EXPECT_FALSE(isValidUtf8(bad)) << bad;
        EXPECT_EQ(utf8ToCp1252(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(utf8ToCp1252("\u65E5"), std::nullopt);  // valid, but not in the code page
    EXPECT_EQ(utf8ToCp1252("Caf\u00E9 \u20AC"), "Caf\xE9 \x80");
    // Text that may come from either system: UTF-8 stays, anything else is the code page.
    EXPECT_EQ(textToUtf8("Caf\u00E9"), "Caf\u00E9");
    EXPECT_EQ(textToUtf8("Caf\xE9"), "Caf\u00E9");
}

TEST(FileTexts, CalibrationNameRoundTripsByteForByteAndDumpsAsUtf8) {
    test::TempDir dir;
    const std::string name = "Caf\xE9 \xE9\xFF";
    t_version cal(name, "93.04.13");
    cal.setValue(1666, 1200);
    ASSERT_EQ(cal.write(dir.file("a.klc")), 0);
    t_version back;
    ASSERT_EQ(back.read(dir.file("a.klc")), 0);
    EXPECT_EQ(back.name(), name);
    ASSERT_EQ(back.write(dir.file("b.klc")), 0);
    EXPECT_EQ(test::readBytes(dir.file("a.klc")), test::readBytes(dir.file("b.klc")));

    const std::string dumped = cli::calibrationJson(back).dump();  // throws on invalid UTF-8
    EXPECT_EQ(nlohmann::json::parse(dumped)["name"], "Caf\u00E9 \u00E9\u00FF");
}

// Every byte value (but the terminator) in every text of a description.
TEST(FileTexts, DescriptionWithEveryByteInItsTextsRoundTripsAndDumps) {
    t_software sw;
    sw.identification = "93.04.\xE9\x81";
    for (int first = 1; first < 256; first += 35) {
        std::string name;
        for (int b = first; b < first + 35 && b < 256; ++b) name += static_cast<char>(b);
        ParameterDescription p;
        p.name = name;
        p.kind = kKindValue;
        p.id = first;
        p.unit = name.substr(0, 10);
        sw.parameters.insert(p);
        sw.groups.insert(name).addMember(name);
        sw.tables.insert({first, 2, name, name});
        sw.enums.insert({1, first, name});
    }
    test::TempDir dir;
    ASSERT_EQ(sw.write(dir.file("x.kld")), 0);
    t_software back;
    ASSERT_EQ(back.read(dir.file("x.kld")), 0);
    EXPECT_EQ(back.toBytes(), sw.toBytes());
    EXPECT_EQ(back.parameters.byId(1)->name, sw.parameters.byId(1)->name);

    const auto parsed = nlohmann::json::parse(cli::softwareJson(back).dump());
    EXPECT_EQ(parsed["parameters"].size(), sw.parameters.count());
    EXPECT_EQ(parsed["identification"], "93.04.\u00E9\u0081");
}

}  // namespace
}  // namespace cs::model
