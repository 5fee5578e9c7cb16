// Builds against the demo installation the virtual ECU ships: its descriptions, basic
// calibrations, component files and settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/builder.h"
#include "calibration/convert.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "ecusim/demo/demo.h"
#include "lang/language.h"
#include "support/temp_dir.h"

namespace cs::calibration {
namespace {

namespace fs = std::filesystem;

// Fixture that writes the demo installation into a fresh temporary folder for every test, loads
// its main ini, language file and current software description, and reads the vehicle settings
// from that ini, so each test starts from the demo's own settings.
class DemoInstallation : public ::testing::Test {
  protected:
    void SetUp() override {
        temp = std::make_unique<testsupport::TempDir>("cs-calib-demo");
        dir = temp->str();
        std::string err;
        // Every later step reads files below dir, so a failed write stops the test here with the
        // reported error instead of failing later on a missing file.
        ASSERT_TRUE(ecusim::demo::writeDemoInstallation(dir, &err)) << err;
        ASSERT_TRUE(ini.load(dir + "/calstation.ini"));
        lang.load(dir + "/language.ini", 0);
        software = ecusim::demo::demoSoftware(ecusim::demo::kCurrentVersion);
        ASSERT_NE(software, nullptr);
        // The settings are read from ini, so this must come after ini.load has succeeded.
        vehicle = readVehicleSettings(ini);
    }
    // Releases the temporary folder here, before the other members go away; temp is declared
    // first, so by member order it would otherwise be destroyed last.
    void TearDown() override { temp.reset(); }

    // The context holds pointers into this fixture's members, so it stays usable only while the
    // fixture lives; a new one is built for each call.
    BuildContext context() {
        BuildContext ctx;
        ctx.ini = &ini;
        ctx.programDir = dir;
        ctx.software = software.get();
        ctx.lang = &lang;
        ctx.dialogs = &dialogs;
        return ctx;
    }

    std::unique_ptr<testsupport::TempDir> temp;
    std::string dir;
    IniFile ini;
    Language lang;
    ScriptedDialogs dialogs;
    std::unique_ptr<model::t_software> software;
    VehicleSettings vehicle;
};

TEST_F(DemoInstallation, SettingsOfTheDemoBuildAValidCalibration) {
    // Both fuels run on the same fixture, so the dialog log is cleared on each pass; otherwise
    // anything logged during the LPG build would fail the CNG pass's empty-log check.
    for (int fuel : {kFuelLpg, kFuelCng}) {
        SCOPED_TRACE(fuel);
        dialogs.log.clear();
        vehicle.fuel = fuel;
        ASSERT_TRUE(validateSettings(vehicle, context()));
        auto r = buildCalibration(vehicle, context());
        ASSERT_TRUE(r.ok) << ::testing::PrintToString(dialogs.texts(ScriptedDialogs::Kind::Error));
        // A successful build of the demo settings must not raise any dialog at all, warnings
        // included.
        EXPECT_TRUE(dialogs.log.empty());
        EXPECT_TRUE(r.calibration->isValid());
        EXPECT_EQ(r.calibration->software(), ecusim::demo::kCurrentVersion);
        EXPECT_EQ(r.calibration->name(), "Kalo-ZIZ");
        EXPECT_EQ(r.calibration->valueOf(param::kDisplacement), 1800);

        // Round trip: the built calibration is written to disk and read back, and the copy must be
        // valid and hold the same number of values.
        const std::string out = dir + "/built.klc";
        ASSERT_EQ(r.calibration->write(out), model::kCalWriteOk);
        model::t_version back;
        ASSERT_EQ(back.read(out), model::kCalReadOk);
        EXPECT_TRUE(back.isValid());
        EXPECT_EQ(back.valueCount(), r.calibration->valueCount());
    }
}

TEST_F(DemoInstallation, SplitFuelBasicCalibrationIsThere) {
    vehicle.splitFuel = kYes;
    auto r = buildCalibration(vehicle, context());
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.calibration->isValid());
}

TEST_F(DemoInstallation, OldCalibrationsOfTheLibraryConvert) {
    const fs::path library = fs::path(dir) / "klcalibs";
    int converted = 0;
    // Walks each subfolder of klcalibs; plain files directly inside klcalibs are ignored.
    for (const auto& folder : fs::directory_iterator(library)) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(folder.path())) {
            std::string name, sw;
            if (model::readCalibrationHeader(file.path().string(), name, sw) != 0) continue;
            // Files with an unreadable header are skipped, and so is anything whose software is
            // not older than the current version; the comparison is a plain string comparison.
            if (sw >= ecusim::demo::kCurrentVersion) continue;
            // Set again for every file, so each conversion is answered with one confirmation.
            dialogs.confirmAnswers = {true};
            auto r = convertCalibrationFile(file.path().string(), nullptr, software.get(), dir,
                                            lang, dialogs);
            EXPECT_NE(r.status, ConvertStatus::Unreadable) << file.path();
            ASSERT_NE(r.calibration, nullptr);
            EXPECT_EQ(r.calibration->software(), ecusim::demo::kCurrentVersion);
            ++converted;
        }
    }
    // When nothing in the library was old enough to convert, the test reports itself as skipped
    // rather than passed.
    if (converted == 0) GTEST_SKIP() << "the demo library holds no older calibration";
}

}  // namespace
}  // namespace cs::calibration
