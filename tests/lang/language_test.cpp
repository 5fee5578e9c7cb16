#include "lang/language.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace cs {
namespace {

TEST(Language, WithoutFileEveryTextIsTheEnglishDefault) {
    Language lang;
    EXPECT_EQ(lang.currentIndex(), -1);
    EXPECT_EQ(lang.text("mif"), "File");
    EXPECT_EQ(lang.text("S12"), "Other fuels than LPG are not available yet");
    EXPECT_EQ(lang.message(0), "Settings are not OK\nCheck the settings");
    EXPECT_EQ(lang.message(50), "");
    EXPECT_EQ(lang.message(51), "");
    EXPECT_EQ(lang.text("no-such-key"), "");
    EXPECT_EQ(lang.text("err", "Make up unequal to 100%"), "Make up unequal to 100%");
}

TEST(Language, MissingFileReadsAsEmpty) {
    Language lang;
    EXPECT_FALSE(lang.load("/nonexistent/folder/language.ini", 3));
    EXPECT_TRUE(lang.languages().empty());
    EXPECT_EQ(lang.text("tss"), "Settings");
}

TEST(Language, LanguageWithOneKeyFallsBackToEnglishForTheRest) {
    Language lang;
    lang.loadFromString("[Languages]\nEnglish=\nDeutsch=\n[Deutsch]\nmif=Datei\n", 1);
    EXPECT_EQ(lang.currentName(), "Deutsch");
    EXPECT_EQ(lang.text("mif"), "Datei");
    EXPECT_EQ(lang.text("miv"), "View");
    EXPECT_EQ(lang.message(34), "Disconnected");
}

TEST(Language, KeysCompareWithoutCase) {
    Language lang;
    lang.loadFromString("[Languages]\nNL=\n[nl]\nMIF=Bestand\ns34=Verbroken\n");
    EXPECT_EQ(lang.text("mif"), "Bestand");
    EXPECT_EQ(lang.message(34), "Verbroken");
    EXPECT_EQ(lang.text("s34"), "Verbroken");
}

TEST(Language, IndexIsClampedToTheListedLanguages) {
    Language lang;
    lang.loadFromString("[Languages]\nA=\nB=\nC=\n[A]\nmif=a\n[C]\nmif=c\n");
    struct Case {
        int asked, used;
        const char* file;
    };
    for (const Case& c : {Case{0, 0, "a"}, Case{2, 2, "c"}, Case{7, 2, "c"}, Case{-4, 0, "a"},
                          Case{1, 1, "File"}}) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(lang.select(c.asked), c.used);
        EXPECT_EQ(lang.text("mif"), c.file);
    }
}

TEST(Language, NoLanguagesListedIgnoresKeysOutsideAnySection) {
    Language lang;
    lang.loadFromString("mif=stray\nS34=stray\n[Deutsch]\nmif=Datei\n", 0);
    EXPECT_EQ(lang.currentName(), "");
    EXPECT_EQ(lang.text("mif"), "File");
    EXPECT_EQ(lang.message(34), "Disconnected");
}

TEST(Language, MenuOffersTheFirstTenLanguagesButAllAreSelectable) {
    std::string text = "[Languages]\n";
    for (int i = 0; i < 12; ++i) text += "L" + std::to_string(i) + "=\n";
    text += "[L11]\nmif=eleven\n";
    Language lang;
    lang.loadFromString(text, 11);
    EXPECT_EQ(lang.languages().size(), 12u);
    ASSERT_EQ(lang.menuLanguages().size(), 10u);
    EXPECT_EQ(lang.menuLanguages().back(), "L9");
    EXPECT_EQ(lang.currentIndex(), 11);
    EXPECT_EQ(lang.text("mif"), "eleven");
}

TEST(Language, BarsInTranslatedMessagesBecomeLineBreaks) {
    Language lang;
    lang.loadFromString(
        "[Languages]\nX=\n[X]\nS41=Calibration||loaded\nS34=a|b\nS35=a|b|c||d|\nmif=a||b\n");
    EXPECT_EQ(lang.message(41), "Calibration\nloaded");
    EXPECT_EQ(lang.message(34), "ab");
    EXPECT_EQ(lang.message(35), "ab\nc\nd");
    // Captions are not messages: their bars stay.
    EXPECT_EQ(lang.text("mif"), "a||b");
}

TEST(Language, ExpandLineBreaksCountsBarsFromTheStart) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"", ""}, Case{"|", ""}, Case{"||", "\n"}, Case{"a|b", "ab"},
                          Case{"a||b", "a\nb"}, Case{"|a|b", "a\nb"}, Case{"|||", "\n"},
                          Case{"||||", "\n\n"}, Case{"no bars", "no bars"}}) {
        EXPECT_EQ(expandLineBreaks(c.in), c.out) << c.in;
    }
}

TEST(Language, ReloadingAFileReplacesTheOldTexts) {
    auto dir = std::filesystem::temp_directory_path() / "cs_lang_reload";
    std::filesystem::create_directories(dir);
    auto path = (dir / "language.ini").string();
    std::ofstream(path) << "[Languages]\nX=\n[X]\nS1=first\n";
    Language lang;
    ASSERT_TRUE(lang.load(path));
    EXPECT_EQ(lang.message(1), "first");
    std::ofstream(path) << "[Languages]\nY=\n[Y]\nmif=y\n";
    ASSERT_TRUE(lang.load(path));
    EXPECT_EQ(lang.message(1), "Still not able to read file");
    EXPECT_EQ(lang.text("mif"), "y");
    std::filesystem::remove_all(dir);
}

TEST(LanguageTables, CaptionTableAgreesWithTheDefaultLookup) {
    const auto& table = captionTable();
    ASSERT_EQ(table.size(), 112u);
    EXPECT_EQ(table.front().key, "mif");
    EXPECT_EQ(table.back().key, "ins");
    for (const auto& row : table) EXPECT_EQ(defaultText(row.key), row.fallback) << row.key;
    EXPECT_EQ(defaultText("S0"), defaultMessage(0));
    EXPECT_EQ(defaultText("MIF"), "File");
}

TEST(LanguageTables, StatusMessagesAreComposedFromTheirNumber) {
    Language lang;
    struct Case {
        int number;
        const char* param1;
        const char* expected;
    };
    for (const Case& c :
         {Case{34, "COM3", "Disconnected"}, Case{35, "COM3", "Searching on COM3"},
          Case{36, "VKB310 ", "VKB310 found on COM3"},
          Case{38, "COM3", "Usable calculator found on COM3"},
          Case{33, "12", "Datarecords recorded:  12"}, Case{90, "x", ""}, Case{0, "x", ""}}) {
        EXPECT_EQ(composeStatusMessage(lang, c.number, c.param1, "COM3"), c.expected) << c.number;
    }
}

}  // namespace
}  // namespace cs
