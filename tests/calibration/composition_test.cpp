/*
 * Tests the gas composition helpers: reading the standard and user-defined compositions from an
 * IniFile with built-in fallbacks, writing the user composition back, the total checks of the
 * dialog and of the builder, and the rows, labels and edit parsing of the composition grid.
 */
#include "calibration/composition.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "lang/language.h"

namespace cs::calibration {
namespace {

TEST(Composition, StandardCompositionsAddUpForTheBuilder) {
    IniFile empty;
    // With an empty ini items 0 to 2 give their built-in compositions, each adding up to 100 and
    // passing both checks.
    for (int item = 0; item < 3; ++item) {
        auto c = readComposition(empty, item);
        EXPECT_EQ(c, defaultComposition(item)) << item;
        EXPECT_NEAR(c.total(), 100.0, 1e-4) << item;
        EXPECT_TRUE(builderAcceptsTotal(c)) << item;
        EXPECT_TRUE(dialogAcceptsTotal(c.total())) << item;
    }
    EXPECT_FLOAT_EQ(defaultComposition(0).butane, 0.2f);
    EXPECT_FLOAT_EQ(defaultComposition(1).nitrogen, 8.05f);
    EXPECT_FLOAT_EQ(defaultComposition(2).methane, 95.6f);
}

TEST(Composition, TotalsAcceptedByDialogAndBuilder) {
    struct Case {
        float methane, nitrogen;
        bool dialog, builder;
    };
    // The two checks differ: 99.96 passes the dialog only, 100.9 the builder only, while 100.04
    // passes both and 99.94 and 101 neither.
    for (const Case& c :
         {Case{99.96f, 0, true, false}, Case{99.94f, 0, false, false}, Case{90, 10, true, true},
          Case{100.04f, 0, true, true}, Case{100.9f, 0, false, true}, Case{101, 0, false, false}}) {
        GasComposition comp;
        comp.methane = c.methane;
        comp.nitrogen = c.nitrogen;
        SCOPED_TRACE(c.methane);
        EXPECT_EQ(dialogAcceptsTotal(comp.total()), c.dialog);
        EXPECT_EQ(builderAcceptsTotal(comp), c.builder);
    }
}

TEST(Composition, SectionsAndMissingKeys) {
    EXPECT_EQ(compositionSection(0), "CNG-L");
    EXPECT_EQ(compositionSection(2), "CNG-H");
    EXPECT_EQ(compositionSection(3), "UserDefinedCNG");
    // Item 3 and item -1 both use the user-defined section.
    EXPECT_EQ(compositionSection(-1), "UserDefinedCNG");
    IniFile ini;
    ini.loadFromString("[CNG-M]\nMethane=80.5\nButane=bad\n[UserDefinedCNG]\nOxygen=1\n");
    auto m = readComposition(ini, 1);
    EXPECT_FLOAT_EQ(m.methane, 80.5f);
    // A missing or unreadable key falls back to the item's built-in value, like ethane 2.3.
    EXPECT_FLOAT_EQ(m.butane, 0.1f);  // unreadable value: the built-in one
    EXPECT_FLOAT_EQ(m.ethane, 2.3f);
    auto none = readComposition(ini, -1);
    EXPECT_FLOAT_EQ(none.oxygen, 1.0f);
    // The user section has no built-in values, so a missing key reads as 0.
    EXPECT_FLOAT_EQ(none.methane, 0.0f);
}

TEST(Composition, UserCompositionIsWrittenBackAndReadAgain) {
    IniFile ini;
    ini.loadFromString("[CNG-L]\nMethane=70\n");
    GasComposition user{85.5f, 3.25f, 1, 8, 1.25f, 0.5f, 0.5f};
    writeUserComposition(ini, user);
    IniFile again;
    again.loadFromString(ini.toString());
    EXPECT_EQ(readComposition(again, 3), user);
    // Writing the user composition leaves other sections alone and stores all seven keys.
    EXPECT_EQ(again.getString("CNG-L", "Methane"), "70");
    EXPECT_EQ(again.keys("UserDefinedCNG").size(), 7u);
}

TEST(Composition, RowsFollowTheGridOrderWithTranslatedLabels) {
    GasComposition c{1, 2, 3, 4, 5, 6, 7};
    auto rows = compositionRows(c);
    // The grid shows the seventh field fourth and shifts the fourth to sixth one place down.
    const float shown[] = {1, 2, 3, 7, 4, 5, 6};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].value, shown[i]) << i;
    Language lang;
    lang.loadFromString("[Languages]\nNL=\n[NL]\nmethane=Methaan\n");
    EXPECT_EQ(rowLabel(lang, rows[0]), "Methaan (CH4):");
    // Labels without a translation keep the English name.
    EXPECT_EQ(rowLabel(lang, rows[3]), "Butane (C4H10):");
    EXPECT_EQ(formatShare(81.44), "81.4");
    EXPECT_EQ(formatShare(0), "0.0");
}

TEST(Composition, EditsAreReadUntilTheFirstTextThatIsNoNumber) {
    GasComposition before{1, 1, 1, 1, 1, 0.5f, 1};
    // Texts are read in grid order, so the fourth text, 0.5, is the butane share.
    auto ok = readCompositionEdits({"90", "2", "1", "0.5", "5", "1", "0.5"}, before);
    EXPECT_FALSE(ok.badRow);
    EXPECT_NEAR(ok.total, 100.0, 1e-9);
    EXPECT_FLOAT_EQ(ok.composition.butane, 0.5f);
    EXPECT_FLOAT_EQ(ok.composition.nitrogen, 5.0f);
    EXPECT_FLOAT_EQ(ok.composition.oxygen, 0.5f);

    auto bad = readCompositionEdits({"90", "2", "x", "0.5", "5", "1", "0.5"}, before);
    ASSERT_TRUE(bad.badRow);
    EXPECT_EQ(*bad.badRow, 2);
    // Reading stops at row 2; the total holds only the rows before it, 90 + 2 = 92.
    EXPECT_NEAR(bad.total, 92.0, 1e-9);
}

}  // namespace
}  // namespace cs::calibration
