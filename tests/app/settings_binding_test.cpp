// The settings page's meaning without a window: typed numbers, the vehicle handed to the
// builder, what comes back into the page, which controls show, the composition the window
// holds, and the gas composition dialog's reading of its edits.
#include <gtest/gtest.h>

#include "app/cng/cng_form_model.h"
#include "app/settings/settings_binding.h"
#include "common/ini_file.h"
#include "lang/language.h"

using namespace cs;
using namespace cs::app;
using calibration::GasComposition;

// Each case pairs a text with what parseDecimal should give. A comma or a point both work as the
// decimal separator, and surrounding spaces are ignored. Empty or blank text, letters, two
// separators, "inf" and "nan" all give no value.
TEST(SettingsNumbers, ADecimalCommaOrPointReadsAndLettersOrNothingDoNot) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"1600", 1600}, {"1,6", 1.6}, {" 2.5 ", 2.5}, {"-3,25", -3.25}, {"", {}},    {"   ", {}},
        {"abc", {}},    {"16oo", {}}, {"1,2,3", {}},  {"1.2,3", {}},    {"inf", {}}, {"nan", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::parseDecimal(c.text), c.value) << '"' << c.text << '"';
    }
    // withDecimalPoint swaps the comma for a point only when the text reads as a number.
    EXPECT_EQ(settings::withDecimalPoint("1600,5"), "1600.5");
    EXPECT_EQ(settings::withDecimalPoint("16oo,5"), "16oo,5");  // no number: left as typed
}

// The form holds list item indexes, and toVehicle turns them into the builder's values. Cylinder
// item 3 becomes 4 cylinders and item -1 becomes 0. Fuel item 1 becomes kFuelCng.
TEST(SettingsBinding, ThePageBecomesTheBuildersVehicle) {
    VehicleFormValues form;
    form.calibId = "Golf";
    form.displacement = "1600,0";
    form.noc = 3;
    form.fuel = 1;
    form.sf = 0;
    form.pga = 4;
    form.cngType = 3;
    // The component texts are given in the order of the checks below: injectors, MAP, gas, ECT,
    // switch, regulator and IAT sensor.
    form.components = {"inj", "map", "gas", "ect", "sw", "reg", "iat"};
    // The second argument says whether the split-fuel group is shown. While it is true, the page's
    // value of 0 is passed on as it is.
    auto v = settings::toVehicle(form, true);
    EXPECT_EQ(v.calibId, "Golf");
    EXPECT_EQ(v.displacement, "1600.0");
    EXPECT_EQ(v.cylinders, 4);
    EXPECT_EQ(v.fuel, calibration::kFuelCng);
    EXPECT_EQ(v.splitFuel, 0);
    EXPECT_EQ(v.petrolGainAdjust, 4);
    EXPECT_EQ(v.cngComposition, 3);
    using calibration::Component;
    EXPECT_EQ(v.component(Component::Injectors), "inj");
    EXPECT_EQ(v.component(Component::MapSensor), "map");
    EXPECT_EQ(v.component(Component::GasSensor), "gas");
    EXPECT_EQ(v.component(Component::EctSensor), "ect");
    EXPECT_EQ(v.component(Component::Switch), "sw");
    EXPECT_EQ(v.component(Component::Regulator), "reg");
    EXPECT_EQ(v.component(Component::IatSensor), "iat");
    // A hidden split-fuel group is "no", whatever it held; no cylinder item is no count.
    form.noc = -1;
    v = settings::toVehicle(form, false);
    EXPECT_EQ(v.splitFuel, calibration::kNo);
    EXPECT_EQ(v.cylinders, 0);
}

// changedByBuild compares the page with the built vehicle. It sets a field only where the
// vehicle's value differs from what the page already means.
TEST(SettingsBinding, OnlyWhatTheBuildAskedForGoesBackIntoThePage) {
    VehicleFormValues form;
    form.calibId = "";
    form.displacement = "1600,0";
    // No build has run here, so the vehicle only mirrors the page. "1600,0" and the vehicle's
    // "1600.0" read as the same number, so nothing is reported.
    auto v = settings::toVehicle(form, false);
    auto w = settings::changedByBuild(form, v);
    EXPECT_FALSE(w.calibId);
    EXPECT_FALSE(w.displacement);  // read as 1600, stays as typed
    // These stand in for a build that filled in the empty identification and replaced the
    // displacement. Both are then reported with the vehicle's text.
    v.calibId = "Golf";
    v.displacement = "2000";
    w = settings::changedByBuild(form, v);
    EXPECT_EQ(w.calibId, "Golf");
    EXPECT_EQ(w.displacement, "2000");
}

// DecimalAnswers rewrites a comma answer only for the displacement question it was given. The
// identification answer "Golf,4" passes through unchanged.
TEST(SettingsBinding, DisplacementAnswersMayUseADecimalComma) {
    ScriptedDialogs inner;
    inner.inputAnswers = {std::string("1600,5"), std::string("Golf,4")};
    settings::DecimalAnswers answers(inner, "Give a correct displacement");
    EXPECT_EQ(answers.inputBox("c", "Give a correct displacement", "2000"), "1600.5");
    EXPECT_EQ(answers.inputBox("c", "Give a correct identification", ""), "Golf,4");
    answers.error("e");
    // Both questions and the error reach the inner dialogs, which gives three log entries.
    ASSERT_EQ(inner.log.size(), 3u);
    EXPECT_EQ(inner.log.back().text, "e");
}

// Across these cases, the fuel group follows the CNG switch alone. The composition group,
// regulator and IAT sensor also need fuel item 1. The edit button additionally needs composition
// item 3. The split-fuel group needs both the switch and a described parameter.
TEST(SettingsVisibility, FuelAndExtraSwitchesDecideTheOptionalControls) {
    struct Case {
        bool cng, splitFuel, described;
        int fuel, composition;
        bool fuelGroup, compositionGroup, edit, kitCng, splitGroup;
    };
    const Case cases[] = {
        {false, false, false, 0, 0, false, false, false, false, false},
        // A fuel item left at CNG while CNG is disabled does not show the CNG lists.
        {false, false, false, 1, 3, false, false, false, false, false},
        {true, false, false, 0, 0, true, false, false, false, false},
        {true, false, false, 1, 0, true, true, false, true, false},
        {true, false, false, 1, 3, true, true, true, true, false},
        {true, false, false, 1, -1, true, true, false, true, false},
        {false, true, false, 0, 0, false, false, false, false, false},
        {false, true, true, 0, 0, false, false, false, false, true},
        {false, false, true, 0, 0, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const auto v =
            settings::pageVisibility({c.cng, c.splitFuel, c.described}, c.fuel, c.composition);
        SCOPED_TRACE(testing::Message() << c.cng << c.splitFuel << c.described << " fuel " << c.fuel
                                        << " item " << c.composition);
        EXPECT_EQ(v.fuelGroup, c.fuelGroup);
        EXPECT_EQ(v.compositionGroup, c.compositionGroup);
        EXPECT_EQ(v.editButton, c.edit);
        EXPECT_EQ(v.regulator, c.kitCng);
        EXPECT_EQ(v.iatSensor, c.kitCng);
        EXPECT_EQ(v.splitFuel, c.splitGroup);
    }
    // A null argument counts as not described, so the split-fuel group stays hidden.
    EXPECT_FALSE(settings::describesSplitFuel(nullptr));
}

// Enabling CNG keeps fuel item 0 and resets the composition item to 0, the L-gas item. Disabling
// forces fuel item 0 (LPG) and leaves the composition item as it was.
TEST(SettingsVisibility, EnablingCngChoosesLGasAndDisablingGoesBackToLpg) {
    auto on = settings::afterCngSwitch(true, {0, 3});
    EXPECT_EQ(on.fuelItem, 0);
    EXPECT_EQ(on.compositionItem, 0);
    auto off = settings::afterCngSwitch(false, {1, 2});
    EXPECT_EQ(off.fuelItem, 0);
    EXPECT_EQ(off.compositionItem, 2);
}

// refresh with item 0 loads the built-in L-gas, whose methane is 81.4. The first forEditing call
// reads the UserDefinedCNG section instead. After that, the keeper holds those values, so the
// edited copy keeps methane 90 and oxygen 0.5.
TEST(CompositionKeeper, TheFirstEditReadsTheUserSectionAndAnAcceptedEditIsWrittenBack) {
    IniFile ini;
    ini.setDouble("UserDefinedCNG", "Methane", 90);
    ini.setDouble("UserDefinedCNG", "Oxygen", 0.5);
    settings::CompositionKeeper keeper;
    keeper.refresh(ini, 0);
    EXPECT_FLOAT_EQ(keeper.current().methane, 81.4f);  // L-gas built in
    EXPECT_FLOAT_EQ(keeper.forEditing(ini).methane, 90.0f);
    GasComposition edited = keeper.current();
    edited.ethane = 9.5f;
    keeper.accept(ini, edited);
    EXPECT_EQ(keeper.current(), edited);
    EXPECT_DOUBLE_EQ(ini.getDouble("UserDefinedCNG", "Ethane", 0), 9.5);
    EXPECT_DOUBLE_EQ(ini.getDouble("UserDefinedCNG", "Oxygen", 0), 0.5);  // kept, not edited
    // Later edits start from what the window holds, not from the file.
    ini.setDouble("UserDefinedCNG", "Methane", 1);
    EXPECT_FLOAT_EQ(keeper.forEditing(ini).methane, 90.0f);
    // A list without a selection shows the user-defined section.
    keeper.refresh(ini, -1);
    EXPECT_FLOAT_EQ(keeper.current().methane, 1.0f);
}

// Row 0 holds the headers, and each later row holds a label and a share formatted with one
// decimal. Row 1 is methane, row 4 butane and row 7 oxygen.
TEST(CompositionKeeper, TheGridShowsLabelsAndOneDecimal) {
    Language lang;
    auto grid = settings::compositionGrid(lang, calibration::defaultComposition(1));
    EXPECT_EQ(grid[0][0], "Component");
    EXPECT_EQ(grid[0][1], "%");
    EXPECT_EQ(grid[1][0], "Methane (CH4):");
    EXPECT_EQ(grid[1][1], "88.5");
    EXPECT_EQ(grid[4][0], "Butane (C4H10):");
    EXPECT_EQ(grid[4][1], "0.1");
    EXPECT_EQ(grid[7][0], "Oxygen (O2):");
}

namespace {

// The shares 90 + 9 + 1 make 100; the start total of "100.0" below shows the other shares begin at
// zero.
GasComposition userMix() {
    GasComposition c;
    c.methane = 90;
    c.ethane = 9;
    c.oxygen = 1;
    return c;
}

}  // namespace

// startTexts formats each share with one decimal. startTotal adds all shares, oxygen included,
// giving 100.0.
TEST(CngFormModel, StartsWithOneDecimalAndTheTotalIncludingOxygen) {
    cng::CngFormModel model(userMix());
    const auto texts = model.startTexts();
    EXPECT_EQ(texts[0], "90.0");
    EXPECT_EQ(texts[1], "9.0");
    EXPECT_EQ(texts[cng::kOxygenRow], "1.0");
    EXPECT_EQ(model.startTotal(), "100.0");
    const auto words = cng::cngFormTexts(Language{});
    EXPECT_EQ(words.caption, "Gas composition");
    EXPECT_EQ(words.total, "Total:");
    EXPECT_EQ(words.inputError, "Error in input!");
    EXPECT_EQ(words.rowLabels[3], "Butane (C4H10):");
}

// Row 1 is ethane and row 2 propane. read stops at the first text that is not a share from 0 to
// 100 and gives no total. "9" with "x" reports row 2, while "-1" or "100.5" report row 1. Valid
// rows such as 90 + 8.5 + 0.5 + 1 give "100.0".
TEST(CngFormModel, TheFirstEditThatIsNoShareStopsTheReading) {
    struct Case {
        const char* ethane;
        const char* propane;
        std::optional<int> bad;
        std::optional<std::string> total;
    };
    const Case cases[] = {
        {"9", "0", {}, "100.0"}, {"8,5", "0.5", {}, "100.0"}, {"abc", "0", 1, {}},
        {"", "0", 1, {}},        {"9", "x", 2, {}},           {"-1", "0", 1, {}},
        {"100.5", "0", 1, {}},   {"9,0", "0,0", {}, "100.0"},
    };
    for (const auto& c : cases) {
        cng::CngFormModel model(userMix());
        auto texts = model.startTexts();
        texts[1] = c.ethane;
        texts[2] = c.propane;
        const auto r = model.read(texts);
        EXPECT_EQ(r.badRow, c.bad) << c.ethane << " " << c.propane;
        EXPECT_EQ(r.total, c.total) << c.ethane << " " << c.propane;
    }
}

// 89.96 + 9 + 1 = 99.96 rounds to 100.0 at one decimal, so analyze accepts it, yet
// builderAcceptsTotal rejects it. 89.9 gives 99.9, which is a total error, and "8q" is an input
// error.
TEST(CngFormModel, AnalyzeAcceptsATotalThatRoundsTo100AndTheBuilderIsStricter) {
    cng::CngFormModel model(userMix());
    auto texts = model.startTexts();
    texts[0] = "89,96";  // 89.96 + 9 + 1 = 99.96
    EXPECT_EQ(model.analyze(texts), cng::CngFormModel::Verdict::Accept);
    EXPECT_NEAR(model.result().total(), 99.96, 1e-4);
    EXPECT_FLOAT_EQ(model.result().oxygen, 1.0f);
    EXPECT_FALSE(calibration::builderAcceptsTotal(model.result()));
    texts[0] = "89.9";
    EXPECT_EQ(model.analyze(texts), cng::CngFormModel::Verdict::TotalError);
    texts[0] = "8q";
    EXPECT_EQ(model.analyze(texts), cng::CngFormModel::Verdict::InputError);
}
