// calstation-cli static against the ecusim executable on a pseudo-terminal, engine in real
// time, hold times shortened in the program folder's settings.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/ini_file.h"
#include "support/json_output.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using testsupport::runTool;
using testsupport::SimProcess;

namespace fs = std::filesystem;

// Runs all four stages from the command line. The demo installation is written and its hold times
// are cut. A results file is seeded. calstation-cli then drives the static scenario of a separate
// ecusim process.
TEST(StaticCli, AllStagesAgainstTheSimulatorsEngine) {
    // The process id keeps concurrent runs on one machine from sharing a folder.
    const fs::path dir =
        fs::temp_directory_path() / ("calstation-static-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // ecusim --write-demo lays out a program folder, including the calstation.ini loaded next.
    ASSERT_EQ(runTool("ecusim", {"--write-demo", dir.string()}).status, 0);
    cs::IniFile ini;
    ASSERT_TRUE(ini.load((dir / "calstation.ini").string()));
    // HPS1 and HPS2 at 800 ms shorten both hold times, so the real-time engine gets through all
    // four stages within the stage timeout.
    ini.setInt("Defaults", "HPS1", 800);
    ini.setInt("Defaults", "HPS2", 800);
    ASSERT_TRUE(ini.save((dir / "calstation.ini").string()));

    // The analysis wrote its lines before; the static lines are appended to them.
    const std::string analysisLine = "Delaytime_factor                \t1.000\t-\n";
    fs::create_directories(dir / "data");
    // Binary mode keeps the line ending as written, so the file starts with exactly one analysis
    // line.
    std::ofstream(dir / "data" / "result.txt", std::ios::binary) << analysisLine;

    SimProcess sim({"--scenario", "static"});
    auto r = runTool("calstation-cli", {"--program-dir", dir.string(), "--json", "static", "--port",
                                        sim.device(), "--stage-timeout", "60"});
    ASSERT_EQ(r.status, 0) << r.err;
    // lastJson takes the last JSON document on standard output, which is the summary asked for by
    // --json.
    const auto j = testsupport::lastJson(r.out);
    EXPECT_EQ(j["result"], 0);
    EXPECT_NEAR(j["gain"].get<double>(), 3.0, 0.09);
    EXPECT_NEAR(j["dead_time"].get<double>(), 0.2, 0.1);
    ASSERT_EQ(j["stages"].size(), 4u);
    // Stages are numbered 0 to 3 in order: even ones correct the gain and odd ones the dead time.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(j["stages"][i]["stage"], i);
        EXPECT_EQ(j["stages"][i]["result"], "finished");
        EXPECT_EQ(j["stages"][i]["kind"], i % 2 == 0 ? "gain" : "dead_time");
    }
    EXPECT_NE(r.err.find("stage 3: Ready!"), std::string::npos) << r.err;

    // The results file, ready for the text import into the calibration.
    EXPECT_EQ(j["result_file"], (dir / "data" / "result.txt").string());
    const std::string results = testsupport::readAll(dir / "data" / "result.txt");
    std::istringstream lines(results);
    std::vector<std::string> names, values;
    // Only the first two whitespace-separated fields of each line are kept, the name and the
    // value.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        names.push_back(name);
        values.push_back(value);
    }
    const std::vector<std::string> expected = {
        "Delaytime_factor", "Gain_petrol_injectors",      "Dead_time_petrol_correction",
        "So_rpm_min",       "So_pression_collecteur_max", "Tempo_maxi_pwrl",
        "Tempo_mini_pwrl",  "So_switchdelay_to_lpg_delay"};
    // The analysis line stays first and the seven static lines follow in this order, so the file
    // is appended to, not rewritten.
    EXPECT_EQ(names, expected) << results;
    ASSERT_EQ(values.size(), expected.size());
    // The file carries three decimals, so rounding moves a value by at most 0.0005.
    EXPECT_NEAR(std::stod(values[1]), j["gain"].get<double>(), 0.0006);
    EXPECT_NEAR(std::stod(values[2]), j["dead_time"].get<double>(), 0.0006);
    // The switch-over values come from the basic calibration of the connected software.
    EXPECT_EQ(r.err.find("cannot be read"), std::string::npos) << r.err;

    // A reversed range such as 3-1 is rejected with exit status 2.
    EXPECT_EQ(
        runTool("calstation-cli", {"static", "--port", sim.device(), "--stages", "3-1"}).status, 2);
    fs::remove_all(dir);
}
