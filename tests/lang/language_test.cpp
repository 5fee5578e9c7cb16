/*
 * Tests Language, the text lookup with built-in English defaults, against strings and files in an
 * INI-like form: a [Languages] section lists the names in order, and the section named after the
 * selected one supplies its keys. The second argument of load and loadFromString is the index to
 * select; without it, the first listed language is used. The later tests check the tables
 * themselves: captions, message keys with their defaults, and status lines composed from a message
 * number.
 */
#include "lang/language.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace cs {
namespace {

TEST(Language, WithoutFileEveryTextIsTheEnglishDefault) {
    Language lang;
    // -1 means that no language is selected.
    EXPECT_EQ(lang.currentIndex(), -1);
    EXPECT_EQ(lang.text("mif"), "File");
    EXPECT_EQ(lang.text("S12"), "Other fuels than LPG are not available yet");
    EXPECT_EQ(lang.message(Msg::SettingsNotOk), "Settings are not OK\nCheck the settings");
    // Some messages have an empty English default. An unknown key also gives an empty text, and
    // the two-argument text returns its fallback instead.
    EXPECT_EQ(lang.message(Msg::SoftwareTooOld), "");
    EXPECT_EQ(lang.message(Msg::StatusBlank), "");
    EXPECT_EQ(lang.text("no-such-key"), "");
    EXPECT_EQ(lang.text("err", "Make up unequal to 100%"), "Make up unequal to 100%");
}

TEST(Language, MissingFileReadsAsEmpty) {
    Language lang;
    // load reports the missing file as false and keeps the built-in texts.
    EXPECT_FALSE(lang.load("/nonexistent/folder/language.ini", 3));
    EXPECT_TRUE(lang.languages().empty());
    EXPECT_EQ(lang.text("tss"), "Settings");
}

TEST(Language, LanguageWithOneKeyFallsBackToEnglishForTheRest) {
    Language lang;
    // Index 1 selects Deutsch; English is listed but has no section of its own.
    lang.loadFromString("[Languages]\nEnglish=\nDeutsch=\n[Deutsch]\nmif=Datei\n", 1);
    EXPECT_EQ(lang.currentName(), "Deutsch");
    EXPECT_EQ(lang.text("mif"), "Datei");
    EXPECT_EQ(lang.text("miv"), "View");
    EXPECT_EQ(lang.message(Msg::Disconnected), "Disconnected");
}

TEST(Language, KeysCompareWithoutCase) {
    Language lang;
    lang.loadFromString("[Languages]\nNL=\n[nl]\nMIF=Bestand\ns34=Verbroken\n");
    // No index is passed, so the only listed language is used; its section [nl] matches NL, so
    // section names compare without case as keys do. s34 is Disconnected's message key, so message
    // and text read the same entry.
    EXPECT_EQ(lang.text("mif"), "Bestand");
    EXPECT_EQ(lang.message(Msg::Disconnected), "Verbroken");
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
    // Without a [Languages] list nothing is selected, even though a [Deutsch] section exists, and
    // keys before the first section are dropped.
    lang.loadFromString("mif=stray\nS34=stray\n[Deutsch]\nmif=Datei\n", 0);
    EXPECT_EQ(lang.currentName(), "");
    EXPECT_EQ(lang.text("mif"), "File");
    EXPECT_EQ(lang.message(Msg::Disconnected), "Disconnected");
}

TEST(Language, MenuOffersTheFirstTenLanguagesButAllAreSelectable) {
    std::string text = "[Languages]\n";
    for (int i = 0; i < 12; ++i) text += "L" + std::to_string(i) + "=\n";
    text += "[L11]\nmif=eleven\n";
    Language lang;
    // Index 11 is selected although the menu stops at the tenth name, L9.
    lang.loadFromString(text, 11);
    EXPECT_EQ(lang.languages().size(), 12u);
    ASSERT_EQ(lang.menuLanguages().size(), 10u);
    EXPECT_EQ(lang.menuLanguages().back(), "L9");
    EXPECT_EQ(lang.currentIndex(), 11);
    EXPECT_EQ(lang.text("mif"), "eleven");
}

TEST(Language, BarsInTranslatedMessagesBecomeLineBreaks) {
    Language lang;
    // Message texts go through the bar rule that expandLineBreaks tests below; caption texts do
    // not.
    lang.loadFromString(
        "[Languages]\nX=\n[X]\nS41=Calibration||loaded\nS34=a|b\nS35=a|b|c||d|\nmif=a||b\n");
    EXPECT_EQ(lang.message(Msg::CalibrationLoaded), "Calibration\nloaded");
    EXPECT_EQ(lang.message(Msg::Disconnected), "ab");
    EXPECT_EQ(lang.message(Msg::SearchingOn), "ab\nc\nd");
    // Captions are not messages: their bars stay.
    EXPECT_EQ(lang.text("mif"), "a||b");
}

TEST(Language, ExpandLineBreaksCountsBarsFromTheStart) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Every second bar, counted from the start, becomes a line break and the others vanish
    // wherever they stand. Tracing "|a|b": the first bar is dropped, the second becomes a break,
    // giving "a\nb"; "|||" gives one break and drops the third bar.
    for (const Case& c : {Case{"", ""}, Case{"|", ""}, Case{"||", "\n"}, Case{"a|b", "ab"},
                          Case{"a||b", "a\nb"}, Case{"|a|b", "a\nb"}, Case{"|||", "\n"},
                          Case{"||||", "\n\n"}, Case{"no bars", "no bars"}}) {
        EXPECT_EQ(expandLineBreaks(c.in), c.out) << c.in;
    }
}

TEST(Language, ReloadingAFileReplacesTheOldTexts) {
    testsupport::TempDir dir("cs-lang-reload");
    auto path = dir.file("language.ini");
    std::ofstream(path) << "[Languages]\nX=\n[X]\nS1=first\n";
    Language lang;
    ASSERT_TRUE(lang.load(path));
    // S1 is the key of StillNotReadable. After the second load only the new file's texts remain,
    // so this message is back to English.
    EXPECT_EQ(lang.message(Msg::StillNotReadable), "first");
    std::ofstream(path) << "[Languages]\nY=\n[Y]\nmif=y\n";
    ASSERT_TRUE(lang.load(path));
    EXPECT_EQ(lang.message(Msg::StillNotReadable), "Still not able to read file");
    EXPECT_EQ(lang.text("mif"), "y");
}

TEST(LanguageTables, CaptionTableAgreesWithTheDefaultLookup) {
    const auto& table = captionTable();
    // The table holds 112 captions, from mif to ins, and each row's fallback must equal what
    // defaultText gives. Message keys such as S0 also reach defaultText, and keys are found
    // without case.
    ASSERT_EQ(table.size(), 112u);
    EXPECT_EQ(table.front().key, "mif");
    EXPECT_EQ(table.back().key, "ins");
    for (const auto& row : table) EXPECT_EQ(defaultText(row.key), row.fallback) << row.key;
    EXPECT_EQ(defaultText("S0"), defaultMessage(Msg::SettingsNotOk));
    EXPECT_EQ(defaultText("MIF"), "File");
}

TEST(LanguageTables, StatusMessagesAreComposedFromTheirNumber) {
    Language lang;
    struct Case {
        Msg number;
        const char* param1;
        const char* expected;
    };
    for (const Case& c : {Case{Msg::Disconnected, "COM3", "Disconnected"},
                          Case{Msg::SearchingOn, "COM3", "Searching on COM3"},
                          Case{Msg::FoundOn, "VKB310 ", "VKB310 found on COM3"},
                          Case{Msg::UsableEcu, "COM3", "Usable calculator found on COM3"},
                          Case{Msg::RecordsRecorded, "12", "Datarecords recorded:  12"},
                          Case{Msg::StatusBlank, "x", ""}, Case{Msg::SettingsNotOk, "x", ""}}) {
        // param1 and the last argument fill the message's text. Disconnected ignores param1,
        // FoundOn puts param1 first and the port last, and RecordsRecorded shows its count after
        // two spaces. StatusBlank and SettingsNotOk compose to empty, even though SettingsNotOk
        // has a non-empty default message.
        EXPECT_EQ(composeStatusMessage(lang, c.number, c.param1, "COM3"), c.expected)
            << number(c.number);
    }
}

// The names and the language keys are one table: each name reaches the text of its key, the
// built-in one and a translated one alike.
TEST(LanguageTables, MessageNamesReachTheirKeys) {
    struct Case {
        Msg message;
        const char* key;
        const char* english;
    };
    const Case cases[] = {
        {Msg::SettingsNotOk, "S0", "Settings are not OK\nCheck the settings"},
        {Msg::FileNotFound, "S2", "File not found: "},
        {Msg::NoConnection, "S15", "No connection. Please wait for a connection"},
        {Msg::UndefinedEcuType, "S20", "Undefined ECUType: don't know how to save..."},
        {Msg::SelectCalibration, "S24", "Please, select a calibration first"},
        {Msg::EmptyEcu, "S27", "Empty ECU found. Reflash ECU?"},
        {Msg::Disconnected, "S34", "Disconnected"},
        {Msg::CalibrationLoaded, "S41", "Calibration loaded into ECU"},
        {Msg::EngineOnPetrol, "S47", "The engine is running on petrol"},
        {Msg::SoftwareTooOld, "S50", ""},
    };
    std::string file = "[Languages]\nX=\n[X]\n";
    // Each key's text is "x " plus the key itself, so a wrong mapping shows which key was reached.
    for (const Case& c : cases) file += std::string(c.key) + "=x " + c.key + "\n";
    Language english, translated;
    translated.loadFromString(file);
    for (const Case& c : cases) {
        EXPECT_EQ(messageKey(c.message), c.key);
        EXPECT_EQ(defaultMessage(c.message), c.english) << c.key;
        EXPECT_EQ(english.message(c.message), c.english) << c.key;
        EXPECT_EQ(translated.message(c.message), std::string("x ") + c.key);
        EXPECT_EQ(messageText(&translated, c.message), std::string("x ") + c.key);
        // With a null Language, messageText falls back to the built-in English.
        EXPECT_EQ(messageText(nullptr, c.message), c.english) << c.key;
    }
    // Every number of the table has a key of its own whose default is the message's.
    for (int n = 0; n < kMessageCount; ++n)
        EXPECT_EQ(defaultText(messageKey(n)), defaultMessage(static_cast<Msg>(n))) << n;
}

}  // namespace
}  // namespace cs
