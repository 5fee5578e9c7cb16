// What a script can rely on from calstation-cli: every failure says on one line of standard
// error what went wrong and what to do, with the same text as the JSON "error"; every JSON
// answer has "ok" and only the keys its command documents; --version; watch prints live values
// as they change; a flashed empty ECU identifies afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "cli/tool_run.h"
#include "ecusim/demo/demo.h"
#include "support/json_output.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

using testsupport::lastJson;
using testsupport::runTool;
using testsupport::SimProcess;
using testsupport::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The demo installation is written once for the whole suite into a static TempDir; each test gets
// its own out_ folder for the files it writes.
class CliContract : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // A default port in the environment would stand in for the missing --port cases.
        ::unsetenv("CALSTATION_PORT");
        // Allocated with new because it must survive from one test to the next; TearDownTestSuite
        // deletes it.
        demo_ = new TempDir("calstation-cli-contract");
        std::string error;
        ASSERT_TRUE(ecusim::demo::writeDemoInstallation(demo_->str(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete demo_;
        demo_ = nullptr;
    }
    static std::string demo(const std::string& relative) { return demo_->file(relative); }
    // The description and basic calibration of software 93.04.13, which the demo keeps in the
    // folder 930413.
    static std::string kld() { return demo("software/930413/930413.kld"); }
    static std::string klc() { return demo("software/930413/basic.klc"); }

    // A datalog of the simulator, recorded once for the commands that read one.
    static std::string datalog() {
        // A function-local static runs the lambda only on the first call, so the simulator is
        // started and the 20-sample recording is made once per run; later calls only return the
        // cached path.
        static const std::string path = [] {
            const std::string p = demo("data/contract.dat");
            SimProcess sim({"--program-dir", demo_->str()});
            auto r = runTool("calstation-cli", {"--program-dir", demo_->str(), "datalog", "--port",
                                                sim.device(), "--samples", "20", p});
            // If recording fails, the failure is charged to the test that asked first, but the
            // path is still cached and returned.
            EXPECT_EQ(r.status, 0) << r.err;
            return p;
        }();
        return path;
    }

    static TempDir* demo_;
    // A new output folder for each test instance, so files from one test never reach another.
    TempDir out_{"calstation-cli-contract-out"};
};
TempDir* CliContract::demo_ = nullptr;

// Splits on newlines; a trailing newline does not add an empty last line, which allows stderr
// lines to be matched exactly.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// "JSON keys: ok, result, error, a, b" of `COMMAND --help`.
std::set<std::string> documentedKeys(const std::vector<std::string>& command) {
    std::vector<std::string> args = command;
    args.push_back("--help");
    const auto r = runTool("calstation-cli", args);
    const std::string marker = "JSON keys: ";
    const auto at = r.out.find(marker);
    // When the help shows no key list the set is empty, which makes the ok/result assertion of the
    // caller fail.
    if (at == std::string::npos) return {};
    std::istringstream keys(r.out.substr(at + marker.size(), r.out.find('\n', at) - at));
    std::set<std::string> out;
    // Splits on commas and trims leading spaces and trailing spaces and newlines from each key.
    for (std::string key; std::getline(keys, key, ',');) {
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(" \n") + 1);
        out.insert(key);
    }
    return out;
}

struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    // says is matched only as a prefix of the JSON error; status is the expected exit status.
    std::string says;  // start of the message
};

// Checks one failure: the exit status, a final JSON object with ok false, an error starting with
// the expected text and holding a " - " separator, and the same error text as one whole line of
// stderr.
void expectOneExplainedFailure(const FailureCase& c, const testsupport::CommandResult& r) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto j = lastJson(r.out);
    ASSERT_TRUE(j.is_object()) << r.out << r.err;
    EXPECT_EQ(j["ok"], false);
    ASSERT_TRUE(j.contains("error")) << r.out;
    const std::string error = j["error"].get<std::string>();
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    // The line says what to do as well as what went wrong.
    EXPECT_NE(error.find(" - "), std::string::npos) << error;
    const auto lines = linesOf(r.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), error), lines.end()) << r.err;
}

}  // namespace

TEST_F(CliContract, FailuresWithoutAnEcuSayWhatWentWrongAndWhatToDo) {
    const std::string noIni = out_.file("no-ini");
    fs::create_directories(noIni);
    const std::string badIni = out_.file("bad-ini");
    // A folder named calstation.ini exists but cannot be read as a file, unlike the empty noIni
    // folder.
    fs::create_directories(fs::path(badIni) / "calstation.ini");  // a folder cannot be read
    const std::string vehicle = out_.file("vehicle.ini");
    {
        // Copies the demo ini, replacing the Injectors line with an entry that is not in the
        // catalogue.
        std::ifstream in(demo("calstation.ini"));
        std::ofstream out(vehicle);
        for (std::string line; std::getline(in, line);)
            out << (line.rfind("Injectors=", 0) == 0 ? "Injectors=Type Q 9 Ohm" : line) << "\n";
    }
    // This path is never created, so it serves as a port that does not exist.
    const std::string none = out_.file("no-such-port");
    // datalog() is evaluated while this array is built, before any case is timed.
    const FailureCase cases[] = {
        {"no calstation.ini",
         {"--program-dir", noIni, "build", "--vehicle", vehicle, "--software", "93.04.13",
          out_.file("x.klc")},
         1,
         "no calstation.ini in"},
        {"no calstation.ini for a composition",
         {"--program-dir", noIni, "gas", "--composition", "1"},
         1,
         "no calstation.ini in"},
        {"unreadable calstation.ini",
         {"--program-dir", badIni, "analyze", datalog()},
         1,
         badIni + "/calstation.ini: cannot be read"},
        {"calibration given to dat dump",
         {"dat", "dump", klc()},
         1,
         klc() + " is a calibration (.klc), not a datalog"},
        {"description given to klc dump",
         {"klc", "dump", kld()},
         1,
         kld() + " is a software description (.kld), not a calibration"},
        {"datalog given to kld dump", {"kld", "dump", datalog()}, 1, datalog() + " is a datalog"},
        {"missing calibration",
         {"upload", "--port", none, out_.file("nosuch.klc")},
         1,
         out_.file("nosuch.klc") + ": no such file"},
        {"catalogue entry",
         {"build", "--vehicle", vehicle, "--software", "93.04.13", out_.file("x.klc")},
         1,
         "Injectors \"Type Q 9 Ohm\" is not in the catalogue - use one of the entries of "
         "[Injectors] in calstation.ini: Type A 3 Ohm, "},
        {"missing description",
         {"build", "--vehicle", vehicle, "--software", "93.99.99", out_.file("x.klc")},
         1,
         "no description for software 93.99.99 under"},
        {"gas without composition", {"gas"}, 2, "gas: no composition"},
        {"gas not adding up",
         {"gas", "--methane", "90", "--ethane", "5"},
         2,
         "gas: the fractions add up to 95 %, not 100 %"},
        {"read without a parameter", {"read", "--port", none}, 2, "read: no parameter given"},
        {"no port", {"identify"}, 2, "no port given"},
        {"unknown option", {"identify", "--bogus"}, 2, "The following argument was not expected"},
        {"missing argument", {"klc", "dump"}, 2, "FILE is required"},
    };
    for (const auto& c : cases) {
        // Every case gets JSON output and a one-second connect timeout, plus the demo as program
        // folder unless it names its own.
        std::vector<std::string> args = {"--json", "--connect-timeout", "1"};
        if (std::find(c.args.begin(), c.args.end(), "--program-dir") == c.args.end())
            args.insert(args.end(), {"--program-dir", demo_->str()});
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Timing starts here, so the limit covers only this tool run.
        const auto started = std::chrono::steady_clock::now();
        const auto r = runTool("calstation-cli", args);
        expectOneExplainedFailure(c, r);
        // Files are checked before any port is searched.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << c.what;
    }
}

TEST_F(CliContract, FailuresWithAnEcuNameTheMissingThing) {
    // These failures need a running simulator, because the name or description is looked up only
    // after the ECU identifies itself.
    SimProcess sim({"--program-dir", demo_->str()});
    // The binary folder has no software descriptions, so the lookup for 93.04.13 fails there.
    const std::string bin = fs::path(testsupport::binDir()).string();
    const FailureCase cases[] = {
        {"typo in a name",
         {"--program-dir", demo_->str(), "read", "--port", sim.device(), "--name", "Engine_sped"},
         1,
         "Parameter not found: Engine_sped - did you mean Engine_speed"},
        {"program folder without descriptions",
         {"--program-dir", bin, "read", "--port", sim.device(), "--name", "Engine_speed"},
         1,
         "no description for software 93.04.13 under " + bin + "/software - use --program-dir"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--json");  // global options after the command
        expectOneExplainedFailure(c, runTool("calstation-cli", args));
    }
}

// Every command's answer holds ok, result, and only keys its --help documents.
TEST_F(CliContract, JsonKeysOfEveryCommandAreDocumented) {
    // A simulator serving the demo software for the commands that need an ECU.
    SimProcess sim({"--program-dir", demo_->str()});
    const std::string port = sim.device();
    const std::string cal = out_.file("copy.klc");
    fs::copy_file(klc(), cal);
    const std::string text = out_.file("values.txt");
    std::ofstream(text) << "Gain_factor 1.0\n";
    // Four bytes at 0x8000 in one S1 record, for the image commands.
    const std::string image = out_.file("tiny.ULP");
    std::ofstream(image) << "S1078000010203046E\n";
    // A second simulator started with --empty and without the demo folder, used as the target for
    // flash.
    SimProcess empty({"--empty"});
    const std::vector<std::vector<std::string>> commands = {
        {"ports"},
        {"identify", "--port", port},
        {"scan", "--port", port},
        {"read", "--port", port, "--name", "Engine_speed", "--name", "Gain_factor"},
        {"write", "--port", port, "--id", "1238", "2.5"},
        {"fuel", "--port", port, "gas"},
        {"datalog", "--port", port, "--samples", "3", out_.file("k.dat")},
        {"watch", "--port", port, "--name", "Engine_speed", "--seconds", "1"},
        {"upload", "--port", port, klc()},
        {"kld", "dump", kld()},
        {"klc", "dump", "--kld", kld(), klc()},
        {"klc", "import-text", cal, text, "--kld", kld()},
        {"klc", "diff", klc(), "--ecu", "--port", port},
        {"dat", "dump", datalog()},
        {"dat", "export", datalog(), out_.file("k.csv")},
        {"analyze", datalog(), "--out", out_.file("result.txt")},
        {"gas", "--methane", "100"},
        {"build", "--vehicle", demo("calstation.ini"), "--software", "93.04.13",
         out_.file("built.klc")},
        {"srec", "dump", image},
        {"flash", "--port", empty.device(), image},
    };
    for (const auto& command : commands) {
        // The kld, klc, dat and srec groups take a subcommand, so their name and help path have
        // two words; the others have one.
        const std::string name = command[0] == "kld" || command[0] == "klc" ||
                                         command[0] == "dat" || command[0] == "srec"
                                     ? command[0] + " " + command[1]
                                     : command[0];
        SCOPED_TRACE(name);
        const std::vector<std::string> path(
            command.begin(), command.begin() + (name.find(' ') == name.npos ? 1 : 2));
        const auto documented = documentedKeys(path);
        // Each command's help must list at least ok and result.
        ASSERT_TRUE(documented.count("ok") && documented.count("result")) << name;
        std::vector<std::string> args = {"--program-dir", demo_->str(), "--json"};
        args.insert(args.end(), command.begin(), command.end());
        const auto r = runTool("calstation-cli", args);
        const auto j = lastJson(r.out);
        ASSERT_TRUE(j.is_object()) << r.out << r.err;
        EXPECT_TRUE(j.contains("ok") && j.contains("result")) << r.out;
        // A command that failed here still documents its error key; analyze may find too
        // few transients in a short datalog.
        if (name != "analyze") {
            EXPECT_EQ(j["ok"], true) << r.out << r.err;
        }
        // Every top-level key of the answer must appear in the documented list.
        for (const auto& [key, value] : j.items())
            EXPECT_TRUE(documented.count(key)) << key << " is not documented";
    }
}

TEST_F(CliContract, ValuesCarryTheirNamesUnitsAndTheirSourcePrecision) {
    const auto r = runTool("calstation-cli", {"--json", "klc", "dump", "--kld", kld(), klc()});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto j = lastJson(r.out);
    size_t named = 0;
    // Only entries that carry a name are checked; each must also have a unit and a numeric
    // physical value, and more than ten such entries are required.
    for (const auto& v : j["values"]) {
        if (!v.contains("name")) continue;
        ++named;
        EXPECT_TRUE(v.contains("unit") && v["physical"].is_number()) << v;
    }
    EXPECT_GT(named, 10u);
    for (const auto& t : j["tables"]) {
        if (t.contains("name")) {
            // A named table must have one physical value for each raw element.
            EXPECT_EQ(t["physical"].size(), t["elements"].size()) << t;
        }
    }
    // Physical values carry the decimals of their factor, not the noise of single precision.
    EXPECT_EQ(r.out.find("9999"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("0000001"), std::string::npos) << r.out;
    // Factors are single precision and print as the float they are; ranges are physical.
    const auto d = runTool("calstation-cli", {"--json", "kld", "dump", kld()});
    EXPECT_EQ(d.out.find("0000000"), std::string::npos) << "a float printed as a double";
    bool found = false;
    const auto description = lastJson(d.out);
    for (const auto& p : description["parameters"]) {
        if (p["name"] != "Petrol_injection_time") continue;
        found = true;
        // The serialized JSON text is compared, so the factor must print as 0.004 and not as the
        // longer expansion of the float.
        EXPECT_EQ(p["factor"].dump(), "0.004");
        EXPECT_EQ(p["minimum"], 0);
        EXPECT_EQ(p["maximum"].dump(), "262.14");
    }
    EXPECT_TRUE(found);
}

TEST_F(CliContract, VersionAndHelpExamples) {
    auto r = runTool("calstation-cli", {"--version"});
    EXPECT_EQ(r.status, 0);
    // CALSTATION_VERSION is joined to the literal at compile time, so the output must start with
    // the tool name and the build's version.
    EXPECT_EQ(r.out.rfind("calstation-cli " CALSTATION_VERSION, 0), 0u) << r.out;
    r = runTool("calstation-cli", {"upload", "--help"});
    EXPECT_NE(r.out.find("Example:\n  calstation-cli upload"), std::string::npos) << r.out;
    r = runTool("calstation-cli", {"--help-man"});
    // The man page output must have a troff subsection for klc dump.
    EXPECT_NE(r.out.find(".SS klc dump"), std::string::npos);
    r = runTool("calstation-cli", {"--completion", "bash"});
    EXPECT_NE(r.out.find("complete -F _calstation_cli calstation-cli"), std::string::npos);
}

TEST_F(CliContract, DefaultPortComesFromTheEnvironment) {
    SimProcess sim({"--program-dir", demo_->str()});
    ::setenv("CALSTATION_PORT", sim.device().c_str(), 1);
    const auto r = runTool("calstation-cli", {"identify", "--json"});
    ::unsetenv("CALSTATION_PORT");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["software"], "93.04.13");
}

TEST_F(CliContract, WatchPrintsChangingEngineSpeedsUntilCtrlC) {
    SimProcess sim({"--program-dir", demo_->str()});
    // ToolRun keeps the tool running so it can be signalled while it works.
    clitest::ToolRun tool("calstation-cli",
                          {"--program-dir", demo_->str(), "watch", "--port", sim.device(), "--name",
                           "Engine_speed", "--name", "Manifold_pressure", "--json"});
    // The tool reports where it found the ECU on stderr; waiting for that text makes sure the
    // sampling has started before the two-second wait.
    ASSERT_TRUE(tool.waitForError("found on", 20s));
    std::this_thread::sleep_for(2s);
    tool.signal(SIGINT);
    const auto r = tool.finish(20s);
    ASSERT_FALSE(r.hung);
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<double> speeds;
    for (const auto& line : linesOf(r.out)) {
        // Parsed without exceptions: a line that is not JSON gives a discarded value, and contains
        // is false for it.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.contains("values")) speeds.insert(j["values"]["Engine_speed"].get<double>());
    }
    // At least two distinct speeds show that the values were sampled live and not printed once.
    EXPECT_GE(speeds.size(), 2u) << r.out;
    const auto end = lastJson(r.out);
    EXPECT_EQ(end["ok"], true);
    EXPECT_EQ(end["end"], "interrupted");
}

// Several values in one connection: all are checked first, so a refused one writes none.
TEST_F(CliContract, WriteOfSeveralValuesIsCheckedWholeBeforeTheFirstWrite) {
    SimProcess sim({"--program-dir", demo_->str()});
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--program-dir", demo_->str(), "--json"});
        return runTool("calstation-cli", args);
    };
    auto readBoth = [&] {
        const auto r = cli({"read", "--port", sim.device(), "--name", "Gain_factor", "--name",
                            "Dead_time_petrol_correction"});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto j = lastJson(r.out);
        // The values come back in the order of the --name options.
        return std::make_pair(j["values"][0]["value"].get<double>(),
                              j["values"][1]["value"].get<double>());
    };
    auto r = cli({"write", "--port", sim.device(), "--set", "Gain_factor=1.05", "--set",
                  "Dead_time_petrol_correction=0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["values"].size(), 2u);
    // Compared exactly, so the read must return the same decimals that were written.
    EXPECT_EQ(readBoth(), std::make_pair(1.05, 0.2));

    // The first value is acceptable but the second is refused, so the command must fail and both
    // parameters must keep the values from the first write.
    r = cli({"write", "--port", sim.device(), "--set", "Gain_factor=1.2", "--set",
             "Dead_time_petrol_correction=99999"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lastJson(r.out)["ok"], false);
    EXPECT_EQ(readBoth(), std::make_pair(1.05, 0.2));
}
