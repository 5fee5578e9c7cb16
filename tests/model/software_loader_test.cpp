// Loading the current software description, with the offer to install it.
#include <gtest/gtest.h>

#include "model/software_loader.h"
#include "model_test_util.h"

namespace cs::model {
namespace {

using Kind = ScriptedDialogs::Kind;

class SoftwareLoader : public ::testing::Test {
  protected:
    SoftwareLoader() {
        source.identification = "93.04.13";
        ParameterDescription p;
        p.name = "Engine_speed";
        p.id = 1597;
        source.parameters.insert(p);
        EXPECT_EQ(source.write(dir.file("picked.kld")), kSwWriteOk);
    }
    // Capital "Software" here, while later tests expect the installed copy under lowercase
    // software/, so a pass depends on the loader finding the file whatever the case of the folder
    // names.
    std::string target() const { return dir.file("Software/930413/930413.kld"); }

    test::TempDir dir;
    t_software source;
    ScriptedDialogs dialogs;
    std::unique_ptr<t_software> current;
};

// A folder name is the identification with its points at index 2 and 5 removed, so "93.04.13"
// becomes "930413" and "9304.13" gives ""; folderNameOrText falls back to the text itself. Passing
// the already stripped "930413" therefore fails with exactly one error dialog and leaves current
// empty.
TEST_F(SoftwareLoader, FolderNameNeedsPointsAtTwoAndFive) {
    EXPECT_EQ(softwareFolderName("93.04.13"), "930413");
    EXPECT_EQ(softwareFolderName("9304.13"), "");
    EXPECT_EQ(folderNameOrText("93.04.13"), "930413");
    EXPECT_EQ(folderNameOrText("abc"), "abc");
    auto result = loadCurrentSoftware(dir.path().string(), "930413", current, dialogs);
    EXPECT_EQ(result.outcome, SoftwareLoad::BadIdentification);
    EXPECT_EQ(dialogs.texts(Kind::Error), std::vector<std::string>{"Could not continue"});
    EXPECT_EQ(current, nullptr);
}

TEST_F(SoftwareLoader, ReadsTheFileWhateverTheLetterCaseOfItsFolders) {
    std::filesystem::create_directories(dir.path() / "Software/930413");
    ASSERT_EQ(source.write(target()), 0);
    auto result = loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs);
    EXPECT_EQ(result.outcome, SoftwareLoad::Loaded);
    EXPECT_EQ(result.folderName, "930413");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->parameters.idByName("Engine_speed"), 1597);
    const t_software* same = current.get();
    // A second load of the same identification returns AlreadyCurrent and keeps the very same
    // object, and neither call opens any dialog.
    result = loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs);
    EXPECT_EQ(result.outcome, SoftwareLoad::AlreadyCurrent);
    EXPECT_EQ(current.get(), same);
    EXPECT_TRUE(dialogs.log.empty());
}

TEST_F(SoftwareLoader, RefusedInstallationEndsTheProgram) {
    // The first dialog is the read error, the second the install question; note the two blanks
    // after "File not found:".
    dialogs.confirmAnswers = {false};
    auto result = loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs);
    EXPECT_EQ(result.outcome, SoftwareLoad::InstallRefused);
    ASSERT_EQ(dialogs.log.size(), 2u);
    EXPECT_EQ(dialogs.log[0].text, "Error reading file: No such file or directory");
    EXPECT_EQ(dialogs.log[1].text,
              "File not found:  930413.kld\nDo you want to install this file now?");

    // Yes, but no file picked: the same.
    dialogs.confirmAnswers = {true};
    // Confirming but picking no file, since fileAnswers is empty, also ends as InstallRefused.
    result = loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs);
    EXPECT_EQ(result.outcome, SoftwareLoad::InstallRefused);
}

TEST_F(SoftwareLoader, InstallsThePickedFileAndReadsIt) {
    dialogs.confirmAnswers = {true};
    dialogs.fileAnswers = {dir.file("picked.kld")};
    // The text function replaces only the InstallNow question; the "File not found" part of the
    // confirm text stays as it is.
    auto texts = [](cs::Msg n) {
        return n == cs::Msg::InstallNow ? std::string("Nu installeren?") : std::string();
    };
    auto result = loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs, texts);
    EXPECT_EQ(result.outcome, SoftwareLoad::Loaded);
    EXPECT_EQ(current->parameters.count(), 1u);
    // The installed copy lands under lowercase software/930413/ and is byte for byte the picked
    // file.
    EXPECT_EQ(test::readBytes(dir.file("software/930413/930413.kld")), source.toBytes());
    EXPECT_EQ(dialogs.texts(Kind::Confirm),
              std::vector<std::string>{"File not found:  930413.kld\nNu installeren?"});
}

TEST_F(SoftwareLoader, PickedFileThatIsNoDescriptionInstallsNothing) {
    // A picked file that does not read as a description is not copied, and the outcome is the same
    // as a refusal.
    test::writeText(dir.file("junk.kld"), "junk");
    dialogs.confirmAnswers = {true};
    dialogs.fileAnswers = {dir.file("junk.kld")};
    auto result = loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs);
    EXPECT_EQ(result.outcome, SoftwareLoad::InstallRefused);
    EXPECT_FALSE(std::filesystem::exists(dir.file("software/930413/930413.kld")));
}

TEST_F(SoftwareLoader, DamagedFileNamesItsFault) {
    std::filesystem::create_directories(dir.path() / "software/930413");
    // Only a header-like line and nothing else, so reading fails and the error names the reason
    // instead of the missing file.
    test::writeText(dir.file("software/930413/930413.kld"),
                    "Mirel VKA310 ZIZ Softwarefile Rel 2.1   ");
    // Refusing the install offer ends the call once the error has been shown.
    dialogs.confirmAnswers = {false};
    loadCurrentSoftware(dir.path().string(), "93.04.13", current, dialogs);
    EXPECT_EQ(dialogs.texts(Kind::Error),
              std::vector<std::string>{"Error reading file: Not a software description file"});
}

}  // namespace
}  // namespace cs::model
