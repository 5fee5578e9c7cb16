// The result step at the end of the static page, on the demo description: the seven lines in
// the results file, the imported values in the calibration, and what reaches the ECU.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "app/flow/result_step.h"
#include "ecusim/demo/demo.h"
#include "model/software.h"
#include "model/version.h"
#include "support/temp_dir.h"

using namespace cs;
using namespace cs::app::flow;
using testsupport::TempDir;

namespace {

// Stands in for the ECU and the window, logging each call and capturing what the upload received.
struct RecordingPort : ResultStepPort {
    bool online = true;
    int uploadResult = 0;
    std::vector<std::string> log;
    // Holds -1 until upload runs; it then holds the value of 1238 at upload time, which shows the
    // import happened before the upload.
    int32_t uploadedGain = -1;
    bool connected() const override { return online; }
    int upload(const model::t_version& cal, const model::t_software&) override {
        uploadedGain = cal.valueOf(1238);
        log.push_back("upload");
        return uploadResult;
    }
    void saveInEcu(const model::t_software&) override { log.push_back("save-ecu"); }
    // Uses the same "S<n>" wording as message(), so error boxes read "box S16 (2)" and the like.
    void statusMessage(Msg m) override { log.push_back("status S" + std::to_string(int(m))); }
    std::string message(Msg m) const override { return "S" + std::to_string(int(m)); }
    void errorBox(const std::string& t) override { log.push_back("box " + t); }
};

// Static-page results; the gain 1.234 is expected as the text "1.234" in the file and as 1234 in
// the uploaded value.
correction::StaticResultValues someResults() {
    correction::StaticResultValues v;
    v.newStyleFactor = true;
    v.gain = 1.234f;
    v.deadTime = 0.25f;
    v.soRpmMin = 1500;
    v.soPressionCollecteurMax = 650;
    v.tempoMaxiPwrl = 2.5;
    v.tempoMiniPwrl = 0.5;
    v.soSwitchdelayToLpgDelay = 3;
    return v;
}

// Reads a file line by line; a missing file gives an empty vector.
std::vector<std::string> lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Each test gets a temp folder, the demo software and calibration for the same version string, a
// recording port and the results-file path.
struct Fixture {
    TempDir dir{"calstation-result"};
    std::unique_ptr<model::t_software> sw = ecusim::demo::demoSoftware("93.04.13");
    std::unique_ptr<model::t_version> cal = ecusim::demo::demoBasicCalibration("93.04.13");
    RecordingPort port;
    std::string resultFile;
    Fixture() {
        // What the analysis left: three lines.
        resultFile = dir.write("data/result.txt",
                               "Delaytime_factor                \t0.500\tms/bar\n"
                               "Ww_x_map                        \t"
                               "0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t"
                               "0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t\t-\n"
                               "Ww_tau_map                      \t"
                               "100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t"
                               "100\t100\t100\t100\t100\t\tms\n");
        // Zeroes two elements of table 1629 so that nonzero values after the step show the import
        // wrote them.
        cal->setTableElement(1629, 0, 0);
        cal->setTableElement(1629, 1, 0);
    }
};

// A full run appends seven lines, imports them into the calibration, uploads, saves in the ECU and
// reports the load.
TEST(ResultStep, AppendsImportsUploadsAndSaves) {
    Fixture f;
    const auto outcome =
        runResultStep(f.port, f.cal.get(), f.sw.get(), someResults(), f.resultFile);
    EXPECT_EQ(outcome, ResultStepOutcome::Loaded);
    const auto l = lines(f.resultFile);
    // 3 analysis lines plus 7 static lines make 10.
    ASSERT_EQ(l.size(), 10u) << "three lines of the analysis and seven of the static page";
    EXPECT_EQ(l[3], "Gain_petrol_injectors           \t1.234\t-");
    EXPECT_EQ(l[4], "Dead_time_petrol_correction     \t0.250\tms");
    EXPECT_EQ(l[5], "So_rpm_min                      \t1500.0\t1/min");
    EXPECT_EQ(l[9], "So_switchdelay_to_lpg_delay     \t3.00\ts");
    // The import took the static and the analysis lines into the calibration before the upload.
    EXPECT_EQ(f.port.uploadedGain, 1234);
    EXPECT_EQ(f.cal->valueOf(1666), 1500);
    EXPECT_EQ(f.cal->valueOf(2101), 500);
    int32_t e0 = 0, e1 = 0;
    ASSERT_TRUE(f.cal->tableElement(1629, 0, e0));
    ASSERT_TRUE(f.cal->tableElement(1629, 1, e1));
    EXPECT_EQ(e0, 236);
    EXPECT_EQ(e1, 236);
    EXPECT_EQ(f.port.log,
              (std::vector<std::string>{"status S5", "upload", "save-ecu", "status S41"}));
}

// Each failure stops at its own point: no calibration writes nothing (3 lines), offline writes the
// lines but stops after status S5, and a failed upload shows its code without saving.
TEST(ResultStep, FailuresStopWhereTheyHappen) {
    struct Case {
        const char* what;
        bool noCalibration;
        bool online;
        int uploadResult;
        ResultStepOutcome outcome;
        std::vector<std::string> log;
        size_t lines;
    };
    const Case cases[] = {
        {"no calibration", true, true, 0, ResultStepOutcome::NoCalibration, {"box S21"}, 3},
        {"not connected", false, false, 0, ResultStepOutcome::NotConnected, {"status S5"}, 10},
        {"upload fails",
         false,
         true,
         2,
         ResultStepOutcome::UploadFailed,
         {"status S5", "upload", "box S16 (2)"},
         10},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.port.online = c.online;
        f.port.uploadResult = c.uploadResult;
        const auto outcome = runResultStep(f.port, c.noCalibration ? nullptr : f.cal.get(),
                                           f.sw.get(), someResults(), f.resultFile);
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(f.port.log, c.log) << c.what;
        EXPECT_EQ(lines(f.resultFile).size(), c.lines) << c.what;
    }
    // A null software description is reported the same way as a missing calibration.
    Fixture f;
    EXPECT_EQ(runResultStep(f.port, f.cal.get(), nullptr, someResults(), f.resultFile),
              ResultStepOutcome::NoCalibration);
}

// A results file that cannot be written stops the step before any upload.
TEST(ResultStep, AResultsFileThatCannotBeWrittenUploadsNothing) {
    Fixture f;
    // The data folder is gone and a file stands in its place.
    const std::string blocked = f.dir.write("blocked", "x") + "/result.txt";
    const int32_t gainBefore = f.cal->valueOf(1238);
    EXPECT_EQ(runResultStep(f.port, f.cal.get(), f.sw.get(), someResults(), blocked),
              ResultStepOutcome::ResultsNotWritten);
    // Only box S18 appears; no status message, upload or save is logged.
    EXPECT_EQ(f.port.log, std::vector<std::string>{"box S18"});
    // The calibration keeps its gain, so nothing was imported before the write failed.
    EXPECT_EQ(f.cal->valueOf(1238), gainBefore);
}

}  // namespace
