// The calibration library without a window: listing from headers, selection and its marker
// check, delete, convert, the upload with its not-ready window and busy wait, the adjust
// checks and storing a created calibration.
#include "app/library/calibration_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "calibration/adjust/calibration_diff.h"
#include "calibration/installation_fixture.h"
#include "model/software_loader.h"

namespace cs::app::library {
namespace {

namespace fs = std::filesystem;
using calibration::testing::InstallationFixture;
using Kind = ScriptedDialogs::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The window and the communication thread, as the library sees them; every call is logged.
struct FakeHost : LibraryHost {
    // Knobs the tests set before a call, and records of what the library did.
    bool isConnected = true;
    int busyChecks = 0;  // busy() answers true this many times (-1: always)
    // When set, the not-ready window connects the host and reports success, as if the ECU came up
    // while it was open.
    bool connectsDuringNotReady = false;
    int uploadResult = 0;
    std::string status = "Connected";
    std::vector<std::string> calls;
    // Status text seen at each upload call, showing what the library set before uploading.
    std::vector<std::string> statusDuringUpload;
    std::string uploadedSoftware;
    // A fake clock moved only by pause, so busy and description waits cost no real time.
    std::chrono::steady_clock::time_point clock{};

    bool connected() override { return isConnected; }
    // A positive count answers true that many times and then false; -1 is never decremented, so it
    // stays busy; 0 is never busy.
    bool busy() override {
        if (busyChecks == 0) return false;
        if (busyChecks > 0) --busyChecks;
        return true;
    }
    bool showUploadNotReady() override {
        calls.push_back("notReady");
        if (connectsDuringNotReady) isConnected = true;
        return connectsDuringNotReady;
    }
    int upload(const model::t_version& cal, const model::t_software&) override {
        calls.push_back("upload");
        uploadedSoftware = cal.software();
        statusDuringUpload.push_back(status);
        return uploadResult;
    }
    void afterUpload() override { calls.push_back("afterUpload"); }
    void endConnection() override { calls.push_back("endConnection"); }
    std::string statusText() override { return status; }
    void setStatusText(const std::string& text) override { status = text; }
    std::function<void()> onPause;
    // Each pause advances the fake clock and runs onPause, which lets a test change state between
    // polls.
    void pause(std::chrono::milliseconds ms) override {
        clock += ms;
        if (onPause) onPause();
    }
    std::chrono::steady_clock::time_point now() override { return clock; }
    void loadConnectedSoftware() override { calls.push_back("loadSoftware"); }
    // The ECU's values: the calibration with ecuChanges applied, or readError.
    std::map<int32_t, int32_t> ecuChanges;
    std::string readError;
    std::optional<model::t_version> readEcuValues(const model::t_version& cal,
                                                  const model::t_software&,
                                                  std::string& error) override {
        // The read is logged before the error check, so failed reads also appear in calls.
        calls.push_back("readEcu");
        if (!readError.empty()) {
            error = readError;
            return std::nullopt;
        }
        model::t_version ecu = cal;
        // The changes are applied to a copy of the calibration; with none, the ECU equals the
        // file.
        for (auto [id, value] : ecuChanges) ecu.setValue(id, value);
        return ecu;
    }
};

class Library : public ::testing::Test {
  protected:
    // The fixture directory is named after the running test, so tests do not share files.
    InstallationFixture fx{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    FakeHost host;
    bool withSoftware = true;
    // Declared after fx, host and withSoftware because context() reads them, and members are
    // initialised in declaration order.
    CalibrationLibrary lib{context()};

    LibraryContext context() {
        LibraryContext c;
        c.programDir = fx.dir();
        c.language = &fx.lang;
        c.dialogs = &fx.dialogs;
        c.host = &host;
        // withSoftware is read at every call, so a test can make the description appear in the
        // middle of an upload.
        c.software = [this] { return withSoftware ? &fx.software : nullptr; };
        return c;
    }
    std::string library() const { return fx.dir() + "/klcalibs"; }
    // A valid calibration in a library folder; returns its path.
    std::string store(const std::string& folder, const std::string& file, const std::string& name,
                      const std::string& software = "93.04.13") {
        // Fuel type 0 is set so that these calibrations pass the LPG check of prepareAdjust.
        auto cal = InstallationFixture::validCalibration(name, software);
        cal.setValue(calibration::param::kFuelType, 0);  // LPG
        fs::create_directories(library() + "/" + folder);
        const std::string path = library() + "/" + folder + "/" + file;
        EXPECT_EQ(cal.write(path), model::kCalWriteOk);
        return path;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : lib.rows()) out.push_back(r.calibration);
        return out;
    }
    // After recording a failure it returns 0, so the test goes on with the first row.
    size_t rowOf(const std::string& name) const {
        for (size_t i = 0; i < lib.rows().size(); ++i)
            if (lib.rows()[i].calibration == name) return i;
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
};

TEST_F(Library, ListsReadableCalibrationsOfSoftwareFoldersSortedByIdentification) {
    store("930413", "b.klc", "beta");
    // An upper-case extension still counts as a calibration file.
    store("930413", "upper.KLC", "Alpha");
    store("930412", "c.klc", "gamma", "93.04.12");
    store("93041", "short.klc", "in a short folder");  // five characters: not a software folder
    // A file without a readable calibration header is skipped, as is the non-.klc notes.txt.
    std::ofstream(library() + "/930413/foreign.klc") << "not a calibration at all";
    std::ofstream(library() + "/930413/notes.txt") << "x";
    lib.refresh();
    // Rows are sorted by identification across folders; the short folder's file is absent.
    EXPECT_THAT(names(), ElementsAre("Alpha", "beta", "gamma"));
    std::vector<std::string> folders = lib.folders();
    std::sort(folders.begin(), folders.end());
    EXPECT_THAT(folders, ElementsAre("930412", "930413"));
    EXPECT_EQ(lib.rows()[0].software, "93.04.13");
    EXPECT_EQ(fs::path(lib.rows()[0].filename), fs::path(library()) / "930413" / "upper.KLC");
    EXPECT_GT(lib.rows()[0].modified, 0);

    // Selecting a folder narrows the rows to that folder.
    lib.selectNode("930412");
    EXPECT_THAT(names(), ElementsAre("gamma"));
    // The root shows what is on disk now.
    store("930412", "d.klc", "delta", "93.04.12");
    // delta was written after the last refresh, so selecting the root rereads the disk.
    lib.selectNode(std::nullopt);
    EXPECT_THAT(names(), ElementsAre("Alpha", "beta", "delta", "gamma"));
}

TEST_F(Library, EmptyLibraryHasNoFoldersAndNoRows) {
    fs::remove_all(library());
    fs::create_directories(library());
    lib.refresh();
    EXPECT_THAT(lib.folders(), IsEmpty());
    EXPECT_THAT(lib.rows(), IsEmpty());
}

TEST_F(Library, SearchFiltersByIdentificationSoftwareOrFileName) {
    store("930413", "astra.klc", "Opel Astra");
    store("930413", "golf.klc", "VW Golf");
    store("930412", "old.klc", "Old one", "93.04.12");
    lib.refresh();
    auto shown = [&](const std::string& text) {
        lib.setFilter(text);
        std::vector<std::string> out;
        for (size_t i : lib.visibleRows()) out.push_back(lib.rows()[i].calibration);
        return out;
    };
    // Matching ignores case, and it looks at the identification, the software ("04.12") and the
    // file name ("GOLF.KLC"). An empty filter shows every row.
    EXPECT_THAT(shown("astra"), ElementsAre("Opel Astra"));
    EXPECT_THAT(shown("04.12"), ElementsAre("Old one"));
    EXPECT_THAT(shown("GOLF.KLC"), ElementsAre("VW Golf"));
    EXPECT_EQ(shown("").size(), 3u);
}

TEST_F(Library, SoftwareSelectionUsesTheFolderNameOrTheTextItself) {
    store("930413", "a.klc", "a");
    store("abcdefg", "b.klc", "b");
    lib.refresh();
    // The dotted software text maps to the folder without dots, 93.04.13 → 930413.
    lib.selectSoftware("93.04.13");
    EXPECT_EQ(lib.selectedFolder(), "930413");
    lib.selectSoftware("abcdefg");
    EXPECT_EQ(lib.selectedFolder(), "abcdefg");
    lib.selectSoftware("99.99.99");  // no such folder: the root
    EXPECT_EQ(lib.selectedFolder(), std::nullopt);
    // The root shows the rows of both folders.
    EXPECT_EQ(lib.rows().size(), 2u);
}

TEST_F(Library, SelectionRejectsAnInvalidMarkerAndOffersConversionOfOlderSoftware) {
    store("930413", "new.klc", "new");
    store("930412", "old.klc", "old", "93.04.12");
    model::t_version bad("bad", "93.04.13");
    // A marker table with these bytes fails the marker check when the row is selected.
    bad.setTable(model::kMarkerTableId, {197, 197, 197, 196});
    ASSERT_EQ(bad.write(library() + "/930413/bad.klc"), 0);
    lib.refresh();

    // An invalid marker leaves no current calibration, offers no conversion and shows one error.
    lib.selectRow(rowOf("bad"));
    EXPECT_EQ(lib.current(), nullptr);
    EXPECT_FALSE(lib.convertOffered());
    EXPECT_THAT(fx.dialogs.texts(Kind::Error), ElementsAre("Invalid Kalo ZIZ calibration!"));

    struct Case {
        const char* name;
        LibraryPage page;
        bool offered;
    };
    // Conversion is offered only on the Adjust page and only for a calibration of older software.
    for (const Case& c :
         {Case{"old", LibraryPage::Adjust, true}, Case{"new", LibraryPage::Adjust, false},
          Case{"old", LibraryPage::Upload, false}}) {
        SCOPED_TRACE(c.name);
        lib.setPage(c.page);
        lib.selectRow(rowOf(c.name));
        ASSERT_NE(lib.current(), nullptr);
        EXPECT_EQ(lib.current()->name(), c.name);
        EXPECT_EQ(lib.convertOffered(), c.offered);
    }
    // A right click on the column header hides the offer.
    lib.columnRightClicked();
    EXPECT_FALSE(lib.convertOffered());
}

TEST_F(Library, DeleteAsksAndKeepsTheFolder) {
    const std::string file = store("930413", "only.klc", "Only one");
    lib.refresh();
    // Deleting without a selection only shows an error.
    lib.deleteSelected();
    EXPECT_THAT(fx.dialogs.texts(Kind::Error), ElementsAre("Please, select a calibration first"));

    lib.selectNode("930413");
    lib.selectRow(0);
    // The first confirmation is declined and the file stays; the second is accepted.
    fx.dialogs.confirmAnswers = {false, true};
    lib.deleteSelected();
    EXPECT_TRUE(fs::exists(file));
    lib.selectRow(0);
    lib.deleteSelected();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THAT(fx.dialogs.texts(Kind::Confirm),
                ElementsAre("Are you sure to delete the calibration\nOnly one ?",
                            "Are you sure to delete the calibration\nOnly one ?"));
    // After the delete the folder stays selected and is still listed after a refresh, although it
    // is empty.
    EXPECT_THAT(lib.rows(), IsEmpty());
    EXPECT_EQ(lib.selectedFolder(), "930413");
    lib.refresh();
    EXPECT_THAT(lib.folders(), ElementsAre("930413"));
}

TEST_F(Library, ConvertStoresTheOlderCalibrationInTheConnectedSoftwaresFolder) {
    const std::string old = store("930407", "astra.klc", "Astra", "93.04.07");
    lib.refresh();
    lib.selectRow(rowOf("Astra"));
    // The 93.04.07 calibration is written under the same file name into 930413, and 4072 becomes
    // 1. The source file is kept.
    lib.convertSelected();
    model::t_version saved;
    ASSERT_EQ(saved.read(library() + "/930413/astra.klc"), 0);
    EXPECT_EQ(saved.software(), "93.04.13");
    EXPECT_EQ(saved.valueOf(4072), 1);
    EXPECT_TRUE(fs::exists(old));
    // Converting loads the connected software's description once and touches nothing else on the
    // host.
    EXPECT_THAT(host.calls, ElementsAre("loadSoftware"));
    EXPECT_EQ(names().size(), 2u);  // refreshed
}

TEST_F(Library, UploadWithoutEcuShowsTheNotReadyWindowAndRunsOnceConnected) {
    store("930413", "a.klc", "A");
    lib.refresh();
    host.isConnected = false;
    // Without a selection only the info is shown, and the host is not called at all.
    lib.upload();  // nothing selected
    EXPECT_THAT(fx.dialogs.texts(Kind::Info), ElementsAre("Please, select a calibration first"));
    EXPECT_THAT(host.calls, IsEmpty());

    lib.selectRow(0);
    // The not-ready window closes without a connection, so nothing is uploaded and the selection
    // is cleared.
    auto result = lib.upload();  // the window closes without a connection
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(lib.current(), nullptr);
    EXPECT_EQ(lib.selectedRow(), std::nullopt);

    lib.selectRow(0);
    host.connectsDuringNotReady = true;
    host.calls.clear();
    result = lib.upload();
    EXPECT_EQ(result, 0);
    // The upload runs after the not-ready window, followed by afterUpload and endConnection in
    // that order.
    EXPECT_THAT(host.calls, ElementsAre("notReady", "upload", "afterUpload", "endConnection"));
    EXPECT_THAT(host.statusDuringUpload, ElementsAre("Uploading calibration to ECU...."));
    // The status shown during the upload is replaced by the one from before.
    EXPECT_EQ(host.status, "Connected");
    EXPECT_EQ(lib.current(), nullptr);
    EXPECT_THAT(fx.dialogs.texts(Kind::Info).back(), "Calibration loaded into ECU");
}

TEST_F(Library, CompareWithEcuReadsOnlyWhenConnectedAndNeverShowsAFailedRead) {
    store("930413", "a.klc", "A");
    lib.refresh();
    EXPECT_EQ(lib.readEcuForCompare(), std::nullopt);  // nothing selected
    EXPECT_THAT(fx.dialogs.texts(Kind::Info), ElementsAre("Please, select a calibration first"));

    lib.selectRow(0);
    host.isConnected = false;
    // Without an ECU only the not-ready window is shown; nothing is read.
    EXPECT_EQ(lib.readEcuForCompare(), std::nullopt);  // the window closed without an ECU
    EXPECT_THAT(host.calls, ElementsAre("notReady"));

    host.calls.clear();
    host.connectsDuringNotReady = true;
    host.ecuChanges = {{calibration::param::kFuelType, 1}};
    auto comparison = lib.readEcuForCompare();
    ASSERT_TRUE(comparison);
    EXPECT_THAT(host.calls, ElementsAre("notReady", "readEcu"));
    // The ECU copy carries fuel type 1, so the only differing id is kFuelType.
    EXPECT_EQ(calibration::compareCalibrations(comparison->calibration, comparison->ecu).ids(),
              std::vector<int32_t>{calibration::param::kFuelType});

    // The host's error text is passed into the error dialog, and no comparison is returned.
    host.readError = "the ECU did not answer the read of 32 bytes at 0x00C000";
    EXPECT_EQ(lib.readEcuForCompare(), std::nullopt);
    EXPECT_THAT(fx.dialogs.texts(Kind::Error).back(),
                ::testing::HasSubstr("did not answer the read of 32 bytes"));
}

TEST_F(Library, AnUploadStartedByTheConnectionWaitsForTheSoftwareDescription) {
    // The connection is reported before the description of the connected software is read.
    store("930413", "a.klc", "A");
    lib.refresh();
    lib.selectRow(0);
    host.isConnected = false;
    host.connectsDuringNotReady = true;
    withSoftware = false;
    int pauses = 0;
    // The description becomes available at the tenth pause; the upload still succeeds, so the
    // library keeps pausing while it is missing.
    host.onPause = [&] { withSoftware = ++pauses == 10; };
    EXPECT_EQ(lib.upload(), 0);
    EXPECT_THAT(fx.dialogs.texts(Kind::Info), ElementsAre("Calibration loaded into ECU"));
}

TEST_F(Library, UploadReportsTheBusyThreadAndUploadFailuresWithTheirCode) {
    store("930413", "a.klc", "A");
    struct Case {
        int busyChecks;
        int uploadResult;
        const char* message;
        bool uploaded;
    };
    // Always busy gives code 1000 and no upload. Busy 50 times still uploads. Upload result 3 is
    // reported as (3). Every case ends with endConnection.
    for (const Case& c :
         {Case{-1, 0, "Error uploading calibration to ECU. Please try again (1000)", false},
          Case{50, 0, nullptr, true},
          Case{0, 3, "Error uploading calibration to ECU. Please try again (3)", true}}) {
        SCOPED_TRACE(c.busyChecks);
        fx.dialogs.log.clear();
        host.calls.clear();
        host.busyChecks = c.busyChecks;
        host.uploadResult = c.uploadResult;
        lib.refresh();
        lib.selectRow(0);
        lib.upload();
        const bool uploaded = std::count(host.calls.begin(), host.calls.end(), "upload") == 1;
        EXPECT_EQ(uploaded, c.uploaded);
        if (c.message) {
            EXPECT_THAT(fx.dialogs.texts(Kind::Error), ElementsAre(c.message));
            EXPECT_THAT(fx.dialogs.texts(Kind::Info), IsEmpty());
        } else {
            EXPECT_THAT(fx.dialogs.texts(Kind::Info), ElementsAre("Calibration loaded into ECU"));
        }
        EXPECT_EQ(host.calls.back(), "endConnection");
    }
}

TEST_F(Library, VersionMismatchIsRefusedOrConvertedBeforeTheUpload) {
    store("930412", "old.klc", "Old", "93.04.12");
    lib.refresh();
    lib.selectRow(0);
    // Declining the conversion refuses the upload with both versions in the error, and the host is
    // never called.
    fx.dialogs.confirmAnswers = {false};
    EXPECT_EQ(lib.upload(), std::nullopt);
    EXPECT_THAT(fx.dialogs.texts(Kind::Confirm),
                ElementsAre("Calibration and Software version do not match. Convert calibration?"));
    EXPECT_THAT(fx.dialogs.texts(Kind::Error),
                ElementsAre("Calibration and Softwareversion do not match. Upload not allowed.\n"
                            "93.04.12\n93.04.13"));
    EXPECT_THAT(host.calls, IsEmpty());

    fx.dialogs.log.clear();
    // Accepting converts into 930413 before the upload, so the uploaded software is 93.04.13 and a
    // second row appears.
    fx.dialogs.confirmAnswers = {true};
    lib.selectRow(0);
    EXPECT_EQ(lib.upload(), 0);
    EXPECT_EQ(host.uploadedSoftware, "93.04.13");
    EXPECT_TRUE(fs::exists(library() + "/930413/old.klc"));
    EXPECT_EQ(lib.rows().size(), 2u);  // refreshed after the conversion
    EXPECT_THAT(fx.dialogs.texts(Kind::Info), ElementsAre("Calibration loaded into ECU"));
}

TEST_F(Library, AdjustNeedsASelectionAnLpgCalibrationAndItsDescription) {
    store("930413", "lpg.klc", "lpg");
    auto other = InstallationFixture::validCalibration("other fuel", "93.04.13");
    other.setValue(calibration::param::kFuelType, 1);  // CNG
    ASSERT_EQ(other.write(library() + "/930413/other.klc"), 0);
    store("abc", "x.klc", "foreign software", "abc");
    fs::create_directories(library() + "/abcdef");
    // The file keeps software "abc" but lives in the six-character folder "abcdef", so its
    // description is looked for under abc.
    fs::rename(library() + "/abc/x.klc", library() + "/abcdef/x.klc");
    lib.refresh();

    // With nothing selected there is no calibration to adjust.
    EXPECT_EQ(lib.prepareAdjust(), nullptr);
    lib.selectRow(rowOf("other fuel"));
    EXPECT_EQ(lib.prepareAdjust(), nullptr);
    lib.selectRow(rowOf("lpg"));
    // The LPG calibration is refused until the 930413 description file is written on the next
    // line.
    EXPECT_EQ(lib.prepareAdjust(), nullptr);  // no description file yet
    ASSERT_EQ(fx.software.write(model::softwareFilePath(fx.dir(), "930413")), 0);
    auto sw = lib.prepareAdjust();
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->identification, "93.04.13");
    lib.selectRow(rowOf("foreign software"));
    EXPECT_EQ(lib.prepareAdjust(), nullptr);  // looked for in software/abc
    // Three errors in order: the CNG fuel, the LPG row without a description, and the foreign
    // software.
    EXPECT_THAT(fx.dialogs.texts(Kind::Error),
                ElementsAre("Other fuels than LPG are not available yet",
                            fx.lang.message(Msg::NoSoftware), fx.lang.message(Msg::NoSoftware)));

    // OK saves over the row's file.
    lib.selectRow(rowOf("lpg"));
    lib.current()->setValue(1093, 77);
    const std::string file = lib.rows()[rowOf("lpg")].filename;
    // finishAdjust(true) writes the changed current calibration over the row's file and clears the
    // selection.
    lib.finishAdjust(true);
    model::t_version saved;
    ASSERT_EQ(saved.read(file), 0);
    EXPECT_EQ(saved.valueOf(1093), 77);
    EXPECT_EQ(lib.selectedRow(), std::nullopt);
}

TEST_F(Library, StoringACreatedCalibrationCreatesItsFolder) {
    fs::remove_all(library());
    // Without a current calibration nothing is stored and the result is empty.
    EXPECT_EQ(lib.storeCreated("Golf"), "");  // no current calibration
    lib.setCurrent(std::make_unique<model::t_version>(
        InstallationFixture::validCalibration("Golf", "93.04.13")));
    const std::string target = library() + "/930413/Golf.klc";
    // The save dialog's answer is the target, and its folder is created because the library was
    // removed.
    fx.dialogs.fileAnswers = {target};
    EXPECT_EQ(lib.storeCreated("Golf"), target);
    model::t_version saved;
    ASSERT_EQ(saved.read(target), 0);
    EXPECT_EQ(saved.name(), "Golf");
    // Storing asks exactly once, through a save-file dialog.
    ASSERT_EQ(fx.dialogs.log.size(), 1u);
    EXPECT_EQ(fx.dialogs.log[0].kind, Kind::SaveFile);
    lib.refresh();
    lib.selectSoftware("93.04.13");
    // After a refresh the stored calibration is listed under its software.
    EXPECT_THAT(names(), ElementsAre("Golf"));
}

}  // namespace
}  // namespace cs::app::library
