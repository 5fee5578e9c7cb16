/*
 * Tests buildCalibration, validateSettings and createAndUpload against an InstallationFixture that
 * supplies vehicle settings, an ini file, a software description, a language and scripted dialogs.
 * Each test changes the fixture's vehicle or context, runs a build, and checks the calibration's
 * values and tables, the derived numbers in BuildResult, and the texts the dialogs logged.
 * Scripted answers (inputAnswers, confirmAnswers, fileAnswers) are queued before the call, and the
 * tests expect them used in turn by the questions asked. FakeEcu takes the place of the ECU link
 * by counting uploads and saves and recording status calls.
 */
#include "calibration/builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "installation_fixture.h"

namespace cs::calibration {
namespace {

using testing::InstallationFixture;
using Kind = ScriptedDialogs::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Returns the table's elements, or an empty vector when the calibration has no table with that id,
// so a missing table fails the comparison instead of dereferencing null.
std::vector<int32_t> table(const model::t_version& cal, int32_t id) {
    const auto* t = cal.findTable(id);
    return t ? t->elements : std::vector<int32_t>{};
}

class Builder : public ::testing::Test {
  protected:
    // gtest makes a new Builder for every TEST_F, so each test starts from a fresh fixture
    // constructed with that test's name.
    InstallationFixture fx{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    // Makes a new context from the fixture on each call; tests that must change a context field
    // (libraryIds, newStyleFactor, software) build the context themselves and call
    // buildCalibration directly.
    BuildResult build() { return buildCalibration(fx.vehicle, fx.context()); }
    // Reads every error text logged so far; tests that build twice clear fx.dialogs.log in between
    // so old errors are not counted.
    std::vector<std::string> errors() const { return fx.dialogs.texts(Kind::Error); }
};

// The untouched fixture describes a sequential LPG engine of 1600 cc with four cylinders and a
// MAF; later tests change one setting at a time from this starting point.
TEST_F(Builder, LpgSequentialFourCylinders) {
    auto r = build();
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(errors());
    const auto& cal = *r.calibration;
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(cal.name(), "Golf");
    EXPECT_EQ(cal.software(), "93.04.13");

    EXPECT_EQ(cal.valueOf(param::kFuelType), 0);
    EXPECT_EQ(cal.valueOf(param::kDisplacement), 1600);
    EXPECT_EQ(cal.valueOf(param::kCylinders), 4);
    EXPECT_THAT(table(cal, param::kFiringOrder), ElementsAre(1, 3, 4, 2));
    // 400 cc per cylinder x 0.00667 = 2.668 with a factor of 0.001.
    EXPECT_DOUBLE_EQ(r.injectionFactor, 400 * 0.00667);
    // 2.668 stored with the factor 0.001 gives the raw 2668.
    EXPECT_EQ(cal.valueOf(param::kInjectionFactor), 2668);
    EXPECT_EQ(cal.valueOf(param::kInjectionMode), 0);
    EXPECT_EQ(cal.valueOf(param::kNewStyle), 1);
    EXPECT_EQ(cal.valueOf(param::kPressureReference), 0);
    EXPECT_THAT(table(cal, param::kSaveCommand), ElementsAre(236, 236, 0, 0));
    // Physical 0 with offset -40 and factor 0.5.
    EXPECT_EQ(cal.valueOf(param::kZeroPoint1483), 80);
    // The second zero-point parameter gets the same raw value as the first.
    EXPECT_EQ(cal.valueOf(param::kZeroPoint1093), 80);

    // Every component file was overlaid.
    for (const auto& kind : componentKinds()) {
        // Each component file sets its own marker, found at the base marker id plus the
        // component's enum value, so a marker of 1 shows that the file was overlaid.
        int32_t marker = testing::kComponentMarkerId + static_cast<int32_t>(kind.component);
        // For LPG the regulator and IAT sensor files stay out; the CNG test below expects both
        // markers at 1.
        bool expected =
            kind.component != Component::Regulator && kind.component != Component::IatSensor;
        EXPECT_EQ(cal.valueOf(marker), expected ? 1 : 0) << kind.section;
    }
    // LPG uses a gas factor of 1.0; the CNG test expects 1.13 with CNG captions.
    EXPECT_FLOAT_EQ(r.gasFactor, 1.0f);
    EXPECT_EQ(r.gainCaption, "LPG Gain [%]");
    EXPECT_EQ(r.offsetCaption, "LPG Offset [%]");
}

TEST_F(Builder, GasParametersForLpgWithAndWithoutAirMassMeter) {
    auto withMaf = build();
    ASSERT_TRUE(withMaf.ok);
    EXPECT_NEAR(withMaf.fuelGas.afr, 15.55, 0.005);
    EXPECT_NEAR(withMaf.air.density, 1.2046, 0.0001);
    // Fuel share of the stoichiometric mixture: 1 / (15.55 x 2.126 / 1.2046 + 1).
    EXPECT_NEAR(withMaf.fuelVolumeShare, 0.0352, 0.0002);
    EXPECT_NEAR(withMaf.referenceFactor, 1 - withMaf.fuelVolumeShare, 1e-6);
    const auto& a = *withMaf.calibration;
    // An AFR of 15.55 is held as 1555, a factor of 0.01.
    EXPECT_NEAR(a.valueOf(param::kAfr), 1555, 1);
    // The tolerance of 1.5 allows for the raw value being a rounded integer.
    EXPECT_NEAR(a.valueOf(param::kGasGain), 14.7 / 15.55 / testing::kFactorGain, 1.5);
    // 1.0 x 0.98619 x CFC(LPG) = 1.2249.
    EXPECT_NEAR(a.valueOf(param::kFlowFactor) * testing::kFactorFlow, 0.98619 * 1.2420, 0.0005);

    // Turning the MAF off moves the fuel share out of referenceFactor and into the gain.
    fx.vehicle.maf = kNo;
    fx.dialogs.log.clear();
    auto withoutMaf = build();
    ASSERT_TRUE(withoutMaf.ok);
    // Without a MAF the gain carries the (1 - share) term itself: 14.7 / 15.55 = 0.9453, times
    // 0.9648 gives about 0.912 before dividing by the gain factor.
    EXPECT_FLOAT_EQ(withoutMaf.referenceFactor, 1.0f);
    EXPECT_NEAR(withoutMaf.calibration->valueOf(param::kGasGain),
                14.7 / 15.55 * (1 - 0.0352) / testing::kFactorGain, 1.5);
}

// Each put-aside entry keeps the value the vehicle needs in r.putAside, while the calibration
// holds a different raw value during recording, for example id 1665 is held at 1020 but written as
// 1100.
TEST_F(Builder, PutAsideValuesAreHeldAndReplaced) {
    auto r = build();
    ASSERT_TRUE(r.ok);
    struct Expect {
        int32_t id;
        double held;
        int32_t rawWhileRecording;
    };
    const Expect expected[] = {
        {1666, 800, 0}, {1665, 1020, 1100}, {4057, 2.5, 0}, {1735, 70, 90}, {1736, 5, 10}};
    // The expected array lists five entries in the same order as r.putAside, id and name included.
    for (size_t i = 0; i < kPutAsideCount; ++i) {
        EXPECT_EQ(r.putAside[i].id, expected[i].id);
        EXPECT_NEAR(r.putAside[i].value, expected[i].held, 1e-6) << expected[i].id;
        EXPECT_EQ(r.calibration->valueOf(expected[i].id), expected[i].rawWhileRecording);
    }
    EXPECT_STREQ(r.putAside[0].name, "So_rpm_min");
    EXPECT_STREQ(r.putAside[4].name, "Tempo_mini_pwrl");
}

TEST_F(Builder, PressureReferenceWithoutVacuumReference) {
    // Without the vacuum reference the pressure reference is derived from 15.6 with a factor of
    // 0.1.
    fx.vehicle.ppc = kNo;
    auto r = build();
    ASSERT_TRUE(r.ok);
    // 15.6 / 0.1 is 155.99999 in single precision: still 156.
    EXPECT_EQ(r.calibration->valueOf(param::kPressureReference), 156);
}

TEST_F(Builder, FiringOrderFollowsTheCylinders) {
    struct Case {
        int cylinders;
        std::vector<int32_t> order;
        int32_t injectionRaw;
    };
    // The firing order table always has four slots, padded with zeros; six cylinders expect 9 in
    // every slot. The cylinder volume is cut to a whole number first: 1600 / 3 gives 533 and 533 x
    // 0.00667 = 3.555, stored as 3555; 1600 / 6 gives 266 and 1774.
    const Case cases[] = {{1, {1, 0, 0, 0}, 10672},
                          {2, {1, 2, 0, 0}, 5336},
                          {3, {1, 3, 2, 0}, 3555},
                          {4, {1, 3, 4, 2}, 2668},
                          {6, {9, 9, 9, 9}, 1774}};
    for (const auto& c : cases) {
        // Labels any failure with the cylinder count of the case being run.
        SCOPED_TRACE(c.cylinders);
        fx.vehicle.cylinders = c.cylinders;
        auto r = build();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(table(*r.calibration, param::kFiringOrder), c.order);
        EXPECT_EQ(r.calibration->valueOf(param::kCylinders), c.cylinders);
        EXPECT_EQ(r.calibration->valueOf(param::kInjectionFactor), c.injectionRaw);
    }
}

TEST_F(Builder, NoCylindersFailsInsteadOfDividingByZero) {
    // The builder reports a settings error instead of dividing the displacement by zero.
    fx.vehicle.cylinders = 0;
    auto r = build();
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Settings are not OK")));
}

TEST_F(Builder, GainAdjustAndSemiSequential) {
    fx.vehicle.seq = kSemiSequential;
    fx.vehicle.petrolGainAdjust = 4;  // +50 %
    // The ini value takes the place of the sequential factor 0.00667 for semi-sequential
    // injection.
    fx.ini.setDouble("Defaults", "SemiSequentialGPIFac", 0.004);
    auto r = build();
    ASSERT_TRUE(r.ok);
    // Gain adjust 4 multiplies by 1.5: 400 x 0.004 x 1.5 = 2.4, stored as 2400.
    EXPECT_DOUBLE_EQ(r.injectionFactor, 400 * 0.004 * 1.5);
    EXPECT_EQ(r.calibration->valueOf(param::kInjectionFactor), 2400);
    EXPECT_EQ(r.calibration->valueOf(param::kInjectionMode), 1);
    // A gain adjust of -1 applies no multiplier, leaving 400 x 0.004.
    fx.vehicle.petrolGainAdjust = -1;  // none chosen: unchanged
    EXPECT_DOUBLE_EQ(build().injectionFactor, 400 * 0.004);
}

TEST_F(Builder, DisplacementInCubicInches) {
    fx.vehicle.displacementUnit = kCubicInches;
    fx.vehicle.displacement = "122";
    auto r = build();
    ASSERT_TRUE(r.ok);
    // The converted value is cut, not rounded, to whole cubic centimetres.
    EXPECT_EQ(r.displacementCc, 1999);  // 122 x 16.3871 = 1999.2
    EXPECT_EQ(r.calibration->valueOf(param::kDisplacement), 1999);
    // A valid displacement raises no input question.
    EXPECT_TRUE(fx.dialogs.texts(Kind::Input).empty());
}

TEST_F(Builder, DisplacementOutOfRangeOrNoNumberIsAskedAgain) {
    struct Case {
        int unit;
        const char* typed;
        bool validationAsks;
    };
    // 15.5 cubic inches pass the check of the settings (254 cc) but not the builder's, which cuts
    // to 15 first (245.8 cc).
    const Case cases[] = {{kCubicInches, "15.5", false},     {kCubicCentimetres, "249", true},
                          {kCubicCentimetres, "8001", true}, {kCubicCentimetres, "1.6 l", true},
                          {kCubicCentimetres, "", true},     {kCubicCentimetres, "nan", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        fx.dialogs.log.clear();
        fx.vehicle.displacementUnit = c.unit;
        fx.vehicle.displacement = c.typed;
        // Validation returns true in every case, and in centimetres it asks once about an
        // out-of-range or unreadable value.
        EXPECT_TRUE(validateSettings(fx.vehicle, fx.context()));
        EXPECT_EQ(fx.dialogs.texts(Kind::Input).size(), c.validationAsks ? 1u : 0u);
        // Validation may have rewritten the field through its question, so the typed text is put
        // back before building.
        fx.vehicle.displacement = c.typed;
        fx.dialogs.log.clear();
        // First answer still wrong, the second one good.
        fx.dialogs.inputAnswers = {std::string("abc"), std::string(c.unit ? "100" : "1400")};
        auto r = build();
        ASSERT_TRUE(r.ok);
        EXPECT_THAT(fx.dialogs.texts(Kind::Input),
                    ElementsAre("Dravik Dodazi\nGive a correct displacement",
                                "Dravik Dodazi\nGive a correct displacement"));
        EXPECT_EQ(r.displacementCc, c.unit ? 1638 : 1400);
        // The accepted answer is written back into the vehicle settings.
        EXPECT_EQ(fx.vehicle.displacement, c.unit ? "100" : "1400");
    }
}

TEST_F(Builder, CancelledDisplacementQuestionTakesItsDefault) {
    fx.vehicle.displacement = "x";
    // A cancelled question (nullopt) makes the builder use 2000 cc.
    fx.dialogs.inputAnswers = {std::nullopt};
    auto r = build();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.displacementCc, 2000);
}

TEST_F(Builder, OldStyleFactor) {
    struct Case {
        int seq;
        const char* displacement;
        int32_t raw;
    };
    // With the old-style factor the gain depends only on the injection mode: raw 1000 for
    // sequential and 750 for semi-sequential, and no AFR value is written.
    for (const Case& c : {Case{kSequential, "1800", 1000}, Case{kSemiSequential, "1800", 750}}) {
        fx.vehicle.seq = c.seq;
        fx.vehicle.displacement = c.displacement;
        auto ctx = fx.context();
        ctx.newStyleFactor = false;
        auto r = buildCalibration(fx.vehicle, ctx);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.calibration->valueOf(param::kGasGain), c.raw);  // 1.0 and 0.75
        EXPECT_FLOAT_EQ(r.referenceFactor, 1.0f);
        EXPECT_EQ(r.calibration->findValue(param::kAfr), nullptr);
        EXPECT_EQ(r.calibration->valueOf(param::kNewStyle), 0);
        // The injection mode raw equals the seq setting itself, as in the semi-sequential test
        // above where it is 1.
        EXPECT_EQ(r.calibration->valueOf(param::kInjectionMode), c.seq);
    }
}

TEST_F(Builder, OldStyleFactorWithoutScaling) {
    // Replaces the gain's description with one whose factor is 0; the builder then writes the raw
    // 128 instead of the scaled 1000.
    fx.software.parameters.insert([] {
        model::ParameterDescription d = {};
        d.name = "P1237";
        d.kind = model::kKindValue;
        d.id = param::kGasGain;
        d.factor = 0;
        return d;
    }());
    auto ctx = fx.context();
    ctx.newStyleFactor = false;
    auto r = buildCalibration(fx.vehicle, ctx);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.calibration->valueOf(param::kGasGain), 128);
}

TEST_F(Builder, IdentificationIsCutToTheTable) {
    struct Case {
        const char* id;
        std::vector<int32_t> elements;
    };
    // The identification table holds ten elements: longer ids are cut to nine characters and a 0,
    // shorter ones end in 0 and are padded with spaces (32).
    const Case cases[] = {
        {"ABCDEFGHIJKLM", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 0}},
        {"Golf", {'G', 'o', 'l', 'f', 0, 32, 32, 32, 32, 32}},
    };
    for (const auto& c : cases) {
        fx.vehicle.calibId = c.id;
        auto r = build();
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(table(*r.calibration, param::kIdentificationTable), c.elements) << c.id;
        // The calibration name keeps the whole id even when the table cuts it.
        EXPECT_EQ(r.calibration->name(), c.id);
    }
    // Names longer than 99 characters are cut to 99.
    fx.vehicle.calibId = std::string(150, 'x');
    EXPECT_EQ(build().calibration->name(), std::string(99, 'x'));
}

TEST_F(Builder, IdentificationAlreadyInTheLibraryIsAskedOnce) {
    auto ctx = fx.context();
    // "GOLF" matches the vehicle's "Golf", so the library comparison ignores case.
    ctx.libraryIds = {"Polo", "GOLF"};
    fx.dialogs.inputAnswers = {std::string("Golf 2")};
    auto r = buildCalibration(fx.vehicle, ctx);
    ASSERT_TRUE(r.ok);
    EXPECT_THAT(fx.dialogs.texts(Kind::Input),
                ElementsAre("Dravik Dodazi\nIdentification already exists"));
    EXPECT_EQ(r.calibration->name(), "Golf 2");
    // The new answer becomes the name and is written back to the vehicle settings.
    EXPECT_EQ(fx.vehicle.calibId, "Golf 2");
}

TEST_F(Builder, SplitFuelLoadsItsOwnBasicCalibration) {
    // Split fuel overlays its own basic calibration for both gases, seen through its marker, and
    // the fuel type raw equals the fuel constant.
    for (int fuel : {kFuelLpg, kFuelCng}) {
        fx.vehicle.splitFuel = kYes;
        fx.vehicle.fuel = fuel;
        auto r = build();
        ASSERT_TRUE(r.ok) << ::testing::PrintToString(errors());
        EXPECT_EQ(r.calibration->valueOf(testing::kSplitFuelMarkerId), 1);
        EXPECT_EQ(r.calibration->valueOf(param::kFuelType), fuel);
    }
    fx.vehicle.splitFuel = kNo;
    // Without split fuel the marker stays 0.
    EXPECT_EQ(build().calibration->valueOf(testing::kSplitFuelMarkerId), 0);
}

TEST_F(Builder, CngLoadsItsInjectorRegulatorAndAirTemperatureSensor) {
    fx.vehicle.fuel = kFuelCng;
    fx.vehicle.cngComposition = 2;  // H-gas
    auto r = build();
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(errors());
    const auto& cal = *r.calibration;
    EXPECT_EQ(cal.valueOf(testing::kComponentMarkerId + 50), 1);  // CNG_injector_a.klc
    // CNG uses its own injector file instead of the Injectors component file.
    EXPECT_EQ(cal.valueOf(testing::kComponentMarkerId + static_cast<int>(Component::Injectors)), 0);
    EXPECT_EQ(cal.valueOf(testing::kComponentMarkerId + static_cast<int>(Component::Regulator)), 1);
    EXPECT_EQ(cal.valueOf(testing::kComponentMarkerId + static_cast<int>(Component::IatSensor)), 1);
    EXPECT_EQ(cal.valueOf(param::kFuelType), 1);
    EXPECT_FLOAT_EQ(r.gasFactor, 1.13f);
    EXPECT_EQ(r.gainCaption, "CNG Gain [%]");
    // The composition read for CNG equals the default of item 2.
    EXPECT_TRUE(r.compositionRead);
    EXPECT_EQ(r.composition, defaultComposition(2));
    EXPECT_GT(r.fuelGas.afr, 16.0f);
}

TEST_F(Builder, CngWithEmptyInjectorEntryTriesThePrefixAlone) {
    fx.vehicle.fuel = kFuelCng;
    // With an empty catalogue entry the file name is the CNG prefix alone, which does not exist.
    fx.ini.setString("Injectors", "A-injector", "");
    // Declining the offer to install the file makes the build fail with a load error.
    fx.dialogs.confirmAnswers = {false};
    auto r = build();
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(fx.dialogs.texts(Kind::Confirm),
                ElementsAre("File not found:  CNG_\nDo you want to install this file now?"));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Could not load a calibration file")));
}

TEST_F(Builder, MissingFileIsInstalledFromThePickedFile) {
    fx.vehicle.fuel = kFuelCng;
    fx.ini.setString("Injectors", "A-injector", "");
    // A valid calibration with the extra value 7777 = 5 shows that the picked file, not another
    // one, was loaded.
    const auto picked = fx.dir() + "/picked.klc";
    auto file = InstallationFixture::validCalibration("picked");
    file.setValue(7777, 5);
    ASSERT_EQ(file.write(picked), model::kCalWriteOk);
    fx.dialogs.confirmAnswers = {true};
    fx.dialogs.fileAnswers = {picked};
    auto r = build();
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(errors());
    EXPECT_EQ(r.calibration->valueOf(7777), 5);
    // The picked file is copied into the software's injector folder under the missing name.
    EXPECT_TRUE(std::filesystem::exists(fx.softwareDir() + "/injector/CNG_"));
    EXPECT_THAT(fx.dialogs.texts(Kind::OpenFile), ElementsAre("Select a file"));
}

TEST_F(Builder, InstallationOfAnUnreadableFileFails) {
    const auto picked = fx.dir() + "/junk.klc";
    std::ofstream(picked) << "not a calibration";
    // Removing the basic calibration forces the installation question for it.
    std::filesystem::remove(fx.softwareDir() + "/basic.klc");
    fx.dialogs.confirmAnswers = {true};
    fx.dialogs.fileAnswers = {picked};
    auto r = build();
    EXPECT_FALSE(r.ok);
    // A picked file that cannot be read as a calibration is not copied into place.
    EXPECT_FALSE(std::filesystem::exists(fx.softwareDir() + "/basic.klc"));
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Could not load a calibration file")));
}

TEST_F(Builder, ComponentWithoutCatalogueEntryIsReportedAndSkipped) {
    // A name not found in the catalogue is reported, that component is skipped, and the build
    // still succeeds.
    fx.vehicle.component(Component::Switch) = "unknown switch";
    auto r = build();
    ASSERT_TRUE(r.ok);
    EXPECT_THAT(errors(), ElementsAre("File not found: "));
    EXPECT_EQ(
        r.calibration->valueOf(testing::kComponentMarkerId + static_cast<int>(Component::Switch)),
        0);
}

TEST_F(Builder, ComponentWithoutMarkerFails) {
    auto bad = InstallationFixture::validCalibration();
    // A marker table of unexpected values makes the file load fail; since the file exists, no
    // installation is offered.
    bad.setTable(model::kMarkerTableId, {197, 197, 196, 197});
    fx.writeCalibration("mapsens/mapsens_a.klc", bad);
    auto r = build();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(fx.dialogs.texts(Kind::Confirm).empty());
    EXPECT_THAT(errors(), ElementsAre(HasSubstr("Could not load a calibration file")));
}

TEST_F(Builder, CompositionThatDoesNotAddUpFailsTheBuild) {
    fx.vehicle.fuel = kFuelCng;
    fx.vehicle.cngComposition = static_cast<int>(CompositionItem::UserDefined);
    // 99.96 % is refused by the builder although the dialog accepts it, as composition_test shows.
    writeUserComposition(fx.ini, GasComposition{99.96f, 0, 0, 0, 0, 0, 0});
    // The error text comes from the loaded language, proving the message is looked up there.
    fx.lang.loadFromString("[Languages]\nX=\n[X]\nerr=Totaal niet 100%\n");
    auto r = build();
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(errors(), ElementsAre("Totaal niet 100%"));
    ASSERT_NE(r.calibration, nullptr);  // what was built so far stays current
}

TEST_F(Builder, WithoutSoftwareDescriptionNothingIsBuilt) {
    auto ctx = fx.context();
    // Without a software description the build stops before any calibration exists.
    ctx.software = nullptr;
    auto r = buildCalibration(fx.vehicle, ctx);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.calibration, nullptr);
}

TEST_F(Builder, UndescribedParametersAreSkipped) {
    // A software description holding only the identification describes no parameters, so the
    // values those descriptions would set are left out.
    model::t_software bare;
    bare.identification = fx.software.identification;
    auto ctx = fx.context();
    ctx.software = &bare;
    auto r = buildCalibration(fx.vehicle, ctx);
    ASSERT_TRUE(r.ok);
    const auto& cal = *r.calibration;
    for (int32_t id : {param::kFuelType, param::kDisplacement, param::kCylinders,
                       param::kInjectionFactor, param::kGasGain, param::kAfr})
        EXPECT_EQ(cal.findValue(id), nullptr) << id;
    // Values the builder cannot set keep what the basic calibration holds.
    EXPECT_EQ(cal.valueOf(param::kNewStyle), 0);  // as the basic calibration holds it
    EXPECT_EQ(cal.valueOf(param::kFlowFactor), testing::kBasicFlowRaw);
    // Tables are set by element where the basic calibration holds them.
    EXPECT_THAT(table(cal, param::kFiringOrder), ElementsAre(1, 3, 4, 2));
    EXPECT_EQ(table(cal, param::kIdentificationTable)[4], 0);
    // Put-aside values are 0 when their parameters are undescribed.
    for (const auto& p : r.putAside) EXPECT_EQ(p.value, 0.0);
}

// ---- validation -----------------------------------------------------------------------------

TEST_F(Builder, ValidationAsksForAnEmptyIdentification) {
    // An empty identification raises a question; an empty answer makes validation fail.
    fx.vehicle.calibId = "";
    fx.dialogs.inputAnswers = {std::string("")};
    EXPECT_FALSE(validateSettings(fx.vehicle, fx.context()));
    EXPECT_THAT(fx.dialogs.texts(Kind::Input),
                ElementsAre("Dravik Dodazi\nGive a correct identification"));
    // A second call with a proper answer passes and stores it in the vehicle settings.
    fx.dialogs.inputAnswers = {std::string("Astra")};
    EXPECT_TRUE(validateSettings(fx.vehicle, fx.context()));
    EXPECT_EQ(fx.vehicle.calibId, "Astra");
}

TEST_F(Builder, ValidationRequiresTheFourComponentLists) {
    struct Case {
        Component component;
        const char* message;
    };
    // Each of the four required lists has its own error text.
    const Case cases[] = {
        {Component::Injectors, "Please, select an injectortype from the list"},
        {Component::MapSensor, "Please, select a Map sensor from the list"},
        {Component::GasSensor, "Please, select a Gaspressure sensor from the list"},
        {Component::EctSensor, "Please, select a ECT sensor from the list"}};
    for (const auto& c : cases) {
        fx.dialogs.log.clear();
        std::string kept = fx.vehicle.component(c.component);
        fx.vehicle.component(c.component) = "not listed";
        EXPECT_FALSE(validateSettings(fx.vehicle, fx.context()));
        EXPECT_THAT(errors(), ElementsAre(c.message));
        // The original entry is restored so the next case fails only for its own component.
        fx.vehicle.component(c.component) = kept;
    }
    // Lists compare without case; switch, regulator and IAT sensor are not required.
    fx.vehicle.component(Component::Injectors) = "a-INJECTOR";
    fx.vehicle.component(Component::Switch) = "";
    EXPECT_TRUE(validateSettings(fx.vehicle, fx.context()));
    // A match found without regard to case is replaced by the list's own spelling.
    EXPECT_EQ(fx.vehicle.component(Component::Injectors), "A-injector");
}

// ---- create and upload ----------------------------------------------------------------------

struct FakeEcu {
    // Read by the link's connected callback; false gives the no-connection failure.
    bool connected = true;
    // Returned from every upload; a nonzero code appears in the upload error text.
    int uploadCode = 0;
    int uploads = 0;
    int saves = 0;
    std::vector<int> status;
    // The callbacks capture this, so the FakeEcu must outlive the returned link.
    EcuLink link() {
        EcuLink l;
        l.connected = [this] { return connected; };
        l.upload = [this](const model::t_version& cal) {
            ++uploads;
            // Each uploaded calibration must pass isValid.
            EXPECT_TRUE(cal.isValid());
            return uploadCode;
        };
        l.saveInEcu = [this] { ++saves; };
        l.showStatusMessage = [this](cs::Msg n) { status.push_back(cs::number(n)); };
        // Records -1 for a restore, so the status list shows a message followed by its restore.
        l.restoreStatus = [this] { status.push_back(-1); };
        return l;
    }
};

TEST_F(Builder, CreateAndUploadStoresTheCalibrationInTheEcu) {
    FakeEcu ecu;
    // A successful run uploads once, saves once, shows status message 5 and then restores the
    // status.
    auto r = createAndUpload(fx.vehicle, fx.context(), ecu.link());
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(errors());
    EXPECT_EQ(ecu.uploads, 1);
    EXPECT_EQ(ecu.saves, 1);
    EXPECT_THAT(ecu.status, ElementsAre(5, -1));
    EXPECT_TRUE(r.build.ok);
}

TEST_F(Builder, CreateAndUploadFailures) {
    struct Case {
        const char* name;
        std::function<void(InstallationFixture&, FakeEcu&, EcuLink&)> setup;
        const char* message;
        int uploads;
    };
    // Each case breaks one step; only the upload case reaches the ECU, and none of them saves.
    const Case cases[] = {
        {"settings", [](auto& f, auto&, auto&) { f.vehicle.component(Component::MapSensor) = ""; },
         "Settings are not OK\nCheck the settings", 0},
        {"connection", [](auto&, auto& e, auto&) { e.connected = false; },
         "No connection. Please wait for a connection", 0},
        {"old software", [](auto& f, auto&, auto&) { f.software.identification = "93.02.00"; },
         "Undefined ECUType: don't know how to save...", 0},
        {"software", [](auto& f, auto&, auto&) { f.software.identification = "93.04.12"; }, "", 0},
        {"build",
         [](auto& f, auto&, auto&) {
             f.vehicle.fuel = kFuelCng;
             // An all-zero user composition under item 3 makes the build itself fail.
             writeUserComposition(f.ini, GasComposition{});
             f.vehicle.cngComposition = 3;
         },
         "No software loaded. Please check if the\nsoftwarefile is available", 0},
        {"upload", [](auto&, auto& e, auto&) { e.uploadCode = 7; },
         "Error uploading calibration to ECU. Please try again (7)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own fixture so earlier setups do not carry over.
        InstallationFixture f(std::string("create_") + c.name);
        FakeEcu ecu;
        EcuLink link = ecu.link();
        c.setup(f, ecu, link);
        auto r = createAndUpload(f.vehicle, f.context(), link);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(ecu.uploads, c.uploads);
        EXPECT_EQ(ecu.saves, 0);
        ASSERT_FALSE(f.dialogs.log.empty());
        // Compares only the last dialog shown, the one that ended the run.
        EXPECT_EQ(f.dialogs.log.back().text, c.message);
    }
}

TEST_F(Builder, SkippedDownloadBuildsOnly) {
    FakeEcu ecu;
    auto link = ecu.link();
    // With skipDownload the calibration is built and reported ok without touching the ECU.
    link.skipDownload = true;
    auto r = createAndUpload(fx.vehicle, fx.context(), link);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(ecu.uploads, 0);
    EXPECT_EQ(ecu.saves, 0);
}

}  // namespace
}  // namespace cs::calibration
