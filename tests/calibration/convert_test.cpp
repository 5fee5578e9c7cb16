/*
 * Tests convertCalibrationFile, which reads a calibration stored for an older software, lays its
 * values over the current basic calibration, adapts three switch values for old software, and
 * saves the result under the same file name in the library folder. The result status tells whether
 * it was saved, declined at the overwrite question, kept in memory for lack of a folder, or not
 * made at all.
 */
#include "calibration/convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "installation_fixture.h"

namespace cs::calibration {
namespace {

using testing::InstallationFixture;
using Kind = ScriptedDialogs::Kind;
using ::testing::ElementsAre;

class Convert : public ::testing::Test {
  protected:
    InstallationFixture fx{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    // A stored calibration of an older software with the three switches set to 7.
    std::string storedCalibration(const std::string& software) {
        auto cal = InstallationFixture::validCalibration("Astra", software);
        // The switch values 7 show whether conversion replaced them.
        for (int32_t id : {3550, 4005, 4072}) cal.setValue(id, 7);
        // A non-basic gain shows that stored values win over the basic ones.
        cal.setValue(param::kGasGain, 1234);
        const std::string path = fx.dir() + "/klcalibs/astra_" + software + ".klc";
        std::filesystem::create_directories(fx.dir() + "/klcalibs");
        EXPECT_EQ(cal.write(path), model::kCalWriteOk);
        return path;
    }

    ConvertResult convert(const std::string& file, const model::t_version* current = nullptr) {
        // With no current calibration passed, only the stored file and the software description
        // matter.
        return convertCalibrationFile(file, current, &fx.software, fx.dir(), fx.lang, fx.dialogs);
    }
};

TEST_F(Convert, OldSwitchesAreAdaptedUpToTheirLastSoftware) {
    struct Case {
        const char* software;
        std::vector<int32_t> switches;
    };
    for (const Case& c :
         {Case{"93.04.07", {0, 0, 1}}, Case{"93.03.99", {0, 0, 1}}, Case{"93.04.08", {7, 7, 7}}}) {
        SCOPED_TRACE(c.software);
        auto r = convert(storedCalibration(c.software));
        ASSERT_EQ(r.status, ConvertStatus::Saved);
        const auto& cal = *r.calibration;
        EXPECT_EQ((std::vector<int32_t>{cal.valueOf(3550), cal.valueOf(4005), cal.valueOf(4072)}),
                  c.switches);
        EXPECT_EQ(cal.software(), "93.04.13");
        EXPECT_EQ(cal.name(), "Astra");
        // The stored values replace the basic ones; the basic calibration fills the rest.
        EXPECT_EQ(cal.valueOf(param::kGasGain), 1234);
        EXPECT_EQ(cal.valueOf(param::kFlowFactor), testing::kBasicFlowRaw);

        model::t_version saved;
        // Reading the saved file back checks that what was written matches the result in memory.
        ASSERT_EQ(saved.read(r.target), model::kCalReadOk);
        EXPECT_EQ(saved.software(), "93.04.13");
        EXPECT_EQ(saved.valueOf(4072), cal.valueOf(4072));
        EXPECT_EQ(std::filesystem::path(r.target).parent_path(),
                  std::filesystem::path(fx.libraryDir()));
        // Removing the target stops the next case from meeting an overwrite question.
        std::filesystem::remove(r.target);
    }
}

TEST_F(Convert, ExistingTargetIsOverwrittenOnlyWhenConfirmed) {
    const auto file = storedCalibration("93.04.07");
    const auto target = fx.libraryDir() + "/astra_93.04.07.klc";
    // An existing target with the name "old" shows whether the file was replaced.
    ASSERT_EQ(InstallationFixture::validCalibration("old").write(target), model::kCalWriteOk);

    fx.dialogs.confirmAnswers = {false};
    auto declined = convert(file);
    EXPECT_EQ(declined.status, ConvertStatus::Declined);
    EXPECT_THAT(fx.dialogs.texts(Kind::Confirm), ElementsAre("File already exists! Overwrite?"));
    std::string name, software;
    ASSERT_EQ(model::readCalibrationHeader(target, name, software), 0);
    EXPECT_EQ(name, "old");
    ASSERT_NE(declined.calibration, nullptr);  // kept in memory for an upload
    // The declined result still holds the converted calibration, switches adapted.
    EXPECT_EQ(declined.calibration->valueOf(4072), 1);

    fx.dialogs.confirmAnswers = {true};
    EXPECT_EQ(convert(file).status, ConvertStatus::Saved);
    ASSERT_EQ(model::readCalibrationHeader(target, name, software), 0);
    EXPECT_EQ(name, "Astra");
}

TEST_F(Convert, MissingTargetFolderKeepsTheResultInMemoryOnly) {
    const auto file = storedCalibration("93.04.07");
    // Without the library folder the converted result is not saved, the folder is not created, and
    // no dialog is shown.
    std::filesystem::remove_all(fx.libraryDir());
    auto r = convert(file);
    EXPECT_EQ(r.status, ConvertStatus::NoTargetFolder);
    EXPECT_FALSE(std::filesystem::exists(fx.libraryDir()));
    EXPECT_TRUE(fx.dialogs.log.empty());
    ASSERT_NE(r.calibration, nullptr);
    EXPECT_EQ(r.calibration->software(), "93.04.13");
}

TEST_F(Convert, NothingWithoutSoftwareOrReadableFile) {
    // A null software description stops the conversion before any file is read.
    auto none = convertCalibrationFile("x.klc", nullptr, nullptr, fx.dir(), fx.lang, fx.dialogs);
    EXPECT_EQ(none.status, ConvertStatus::NoSoftware);
    EXPECT_THAT(fx.dialogs.texts(Kind::Error),
                ElementsAre("No software loaded. Please check if the\nsoftwarefile is available"));

    fx.dialogs.log.clear();
    // A missing source file is reported by its name only, and nothing is written.
    auto missing = convert(fx.dir() + "/klcalibs/gone.klc");
    EXPECT_EQ(missing.status, ConvertStatus::Unreadable);
    EXPECT_THAT(fx.dialogs.texts(Kind::Error), ElementsAre("File not found:  gone.klc"));
    EXPECT_FALSE(std::filesystem::exists(fx.libraryDir() + "/gone.klc"));
}

TEST_F(Convert, VeryOldCurrentCalibrationIsWarnedAbout) {
    // A current calibration of software 93.03.10 raises an error dialog with an empty text, yet
    // the conversion is still saved.
    model::t_version current("c", "93.03.10");
    auto r = convert(storedCalibration("93.04.08"), &current);
    EXPECT_EQ(r.status, ConvertStatus::Saved);
    EXPECT_THAT(fx.dialogs.texts(Kind::Error), ElementsAre(""));
}

}  // namespace
}  // namespace cs::calibration
