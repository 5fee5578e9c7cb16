/*
 * Replaces the settings, analysis, static-stage and library work of a form with fixed behaviour,
 * using the form's flow hooks. The hooks write into the RoadStandIns fields, namely the built
 * calibration, the store status, the folder flag and the step outcomes, which a test reads
 * afterwards.
 */
#include "support/road_stand_ins.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace {

// The analysis the analysis page would run: its three lines, as it leaves them.
const char* kAnalysisLines =
    "Delaytime_factor                \t0.500\tms/bar\n"
    "Ww_x_map                        \t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t"
    "0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t0.10\t\t-\n"
    "Ww_tau_map                      \t100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t100\t"
    "100\t100\t100\t100\t100\t100\t\tms\n";

cs::correction::StaticResultValues staticStageResults() {
    cs::correction::StaticResultValues v;
    v.gain = 1.111f;
    v.deadTime = 0.2f;
    v.soRpmMin = 1400;
    v.soPressionCollecteurMax = 700;
    v.tempoMaxiPwrl = 2;
    v.tempoMiniPwrl = 1;
    v.soSwitchdelayToLpgDelay = 3;
    return v;
}

}  // namespace

// The hooks capture this and form by reference and dir by value, so the object and the form must
// outlive every hook call.
void RoadStandIns::install(cs::app::TMainForm& form, const std::string& programDir) {
    const std::filesystem::path dir = programDir;
    auto& hooks = form.flowHooks();
    hooks.leaveSettingsPage = [this, &form, dir](bool) {
        // Succeeds only when reading the demo's basic calibration returns 0. The page's bool
        // argument is ignored.
        return created.read((dir / "software/930413/basic.klc").string(), form.software()) == 0;
    };
    hooks.currentCalibration = [this] { return &created; };
    hooks.runAnalysis = [dir] {
        // The analysis always reports success after leaving the fixed lines in data/result.txt.
        std::ofstream(dir / "data/result.txt") << kAnalysisLines;
        return true;
    };
    hooks.staticResults = [] { return staticStageResults(); };
    hooks.storeCreatedCalibration = [this, dir] {
        std::filesystem::create_directories(dir / "klcalibs/930413");
        // The status of this write is kept so a test can check it. It stays -1 until the hook
        // runs.
        storeStatus = created.write((dir / "klcalibs/930413/ROAD1.klc").string());
    };
    hooks.selectLibraryFolder = [this] { folderSelected = true; };
    hooks.resultStepDone = [this](cs::app::flow::ResultStepOutcome o) { outcomes.push_back(o); };
}

}  // namespace testsupport
