// calstation-cli against ecusim on a pseudo-terminal: upload with save, read, write, fuel,
// datalog and scan, checked against what the simulator holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "ecusim/demo/demo.h"
#include "model/ecu_address.h"
#include "model/memory_image.h"
#include "support/json_output.h"
#include "support/sim_process.h"

using testsupport::lastJson;
using testsupport::runTool;
using testsupport::SimProcess;
namespace fs = std::filesystem;

namespace {

// Builds a path in the system temp folder that carries the process id, so test binaries running at
// the same time never share files; pid 4242 and "demo" give ".../calstation-cli-4242-demo".
std::string tempPath(const std::string& name) {
    return (fs::temp_directory_path() /
            ("calstation-cli-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The demo installation is written once per process, on first call, into a fresh folder after
// anything left at that path is removed. Later calls return the same path. A failed write is only
// reported through EXPECT_TRUE and the path is still returned, so later tests fail on their own
// checks.
const std::string& demoDir() {
    static std::string dir = [] {
        std::string d = tempPath("demo");
        fs::remove_all(d);
        std::string error;
        EXPECT_TRUE(ecusim::demo::writeDemoInstallation(d, &error)) << error;
        return d;
    }();
    return dir;
}

// nlohmann throws on a missing or malformed file, which gtest reports as a failure of the calling
// test.
nlohmann::json readJsonFile(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

// A missing file gives an empty vector, so size checks on the result fail instead of crashing.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Program directory and JSON output go before the caller's arguments, so every subcommand sees the
// same demo installation and prints JSON that lastJson can pick up.
testsupport::CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--program-dir", demoDir(), "--json"});
    return runTool("calstation-cli", args);
}

}  // namespace

TEST(CliEndToEnd, UploadWithSavePutsTheCalibrationAtTheOffsetAddresses) {
    const std::string dump = tempPath("memory.bin"), state = tempPath("state.json");
    const std::string klc = demoDir() + "/software/930413/basic.klc";
    {
        // The simulator lives only in this scope, so the memory dump and state file are read after
        // it has been stopped.
        SimProcess sim({"--program-dir", demoDir(), "--dump-memory", dump, "--state-file", state});
        auto r = cli({"upload", "--port", sim.device(), klc, "--save"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto j = lastJson(r.out);
        EXPECT_EQ(j["result"], 0);
        EXPECT_GT(j["bytes"].get<int>(), 0);
        sim.stop();
    }
    auto memory = readBytes(dump);
    // The dump covers a 24-bit address space: 1 << 24 = 16,777,216 bytes.
    ASSERT_EQ(memory.size(), 1u << 24);
    auto sw = ecusim::demo::demoSoftware("93.04.13");
    cs::model::t_version cal;
    ASSERT_EQ(cal.read(klc, sw.get()), 0);
    // The expected bytes are rebuilt here from the same calibration and software description,
    // independent of the CLI, and then compared with the simulator's memory.
    auto image = cs::model::makeUploadImage(cal, *sw);
    ASSERT_TRUE(image);
    // blockWriteAddress translates each image address through this mapping, so byte i is looked
    // for at the mapped address rather than at image->start + i.
    const cs::model::AddressMapping vkb = cs::model::mappingForType(0x93);
    for (size_t i = 0; i < image->bytes.size(); ++i)
        ASSERT_EQ(
            memory[cs::model::blockWriteAddress(vkb, image->start + static_cast<uint32_t>(i))],
            image->bytes[i])
            << "at " << i;
    // The simulator counts saves in its state file; at least one shows that --save reached the
    // ECU.
    EXPECT_GE(readJsonFile(state)["saves"].get<int>(), 1);
}

// Each step is checked against the simulator's state file after the command, not only against the
// CLI's own output.
TEST(CliEndToEnd, ReadWriteAndFuel) {
    const std::string state = tempPath("state2.json");
    SimProcess sim({"--program-dir", demoDir(), "--state-file", state});
    auto r = cli({"read", "--port", sim.device(), "--id", "1238"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = lastJson(r.out);
    // Parameter 1238 starts at 2.668 in the demo; the state file's "gain" follows its writes
    // below.
    EXPECT_NEAR(j["value"].get<double>(), 2.668, 0.001);
    EXPECT_EQ(j["id"], 1238);

    r = cli({"write", "--port", sim.device(), "--id", "1238", "3.0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(readJsonFile(state)["gain"].get<double>(), 3.0, 0.001);

    r = cli({"fuel", "--port", sim.device(), "gas"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["result"], 0);
    // fuel_state is dumped as text and searched, so the check holds whatever JSON shape carries
    // "gas".
    EXPECT_NE(readJsonFile(state)["fuel_state"].dump().find("gas"), std::string::npos)
        << readJsonFile(state).dump();

    // The first port does not exist, so a reported port equal to the simulator's device shows that
    // scan moved on to the next --port.
    r = cli({"scan", "--port", "/dev/null-does-not-exist", "--port", sim.device()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["port"], sim.device());
    EXPECT_EQ(lastJson(r.out)["software"], "93.04.13");
}

// A write the parameter cannot hold is refused and writes nothing, unless clamped; a live
// value is never written; a write prints what the working copy then holds, which read shows
// too, while read --stored shows the saved copy until the save command runs.
TEST(CliEndToEnd, WriteChecksTheRangeAndReadsBackTheWorkingCopy) {
    const std::string state = tempPath("state-write.json");
    SimProcess sim({"--program-dir", demoDir(), "--state-file", state});
    // A session writes a few words of its own when it connects (and writes again whatever
    // answer it missed on a loaded machine): a read shows which places those are.
    ASSERT_EQ(cli({"read", "--port", sim.device(), "--id", "1238"}).status, 0);
    // Taken after one session has connected, so the words a session writes on connecting are
    // already in the list and later comparisons only see parameter writes.
    const auto placesBefore = readJsonFile(state)["written_addresses"];
    struct Refused {
        std::vector<std::string> args;
        std::string says;
    };
    // Each case is the arguments after the port and a text the error must contain; the "--" keeps
    // "-5" from being parsed as an option.
    const Refused refused[] = {
        {{"--id", "1238", "999"}, "0 to 65.535 mg/ms"},  // a gain that holds 65.535
        {{"--id", "1238", "--", "-5"}, "0 to 65.535 mg/ms"},
        {{"--id", "1597", "100"}, "live value"},  // engine speed
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"write", "--port", sim.device()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = cli(args);
        // c.args[2] is the value written, used to label a failing case.
        EXPECT_EQ(r.status, 1) << c.args[2];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(lastJson(r.out)["result"], 1);
    }
    // Refused writes, including the live value, leave the written addresses exactly as before.
    EXPECT_EQ(readJsonFile(state)["written_addresses"], placesBefore);  // nothing was written
    EXPECT_NEAR(readJsonFile(state)["gain"].get<double>(), 2.668, 0.0005);

    // With --clamp, the value out of range is replaced by the limit instead of being refused: 999
    // becomes 65.535, and the output sets "clamped".
    auto r = cli({"write", "--port", sim.device(), "--id", "1238", "999", "--clamp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(lastJson(r.out)["value"].get<double>(), 65.535, 0.0005);
    EXPECT_TRUE(lastJson(r.out)["clamped"].get<bool>());
    EXPECT_NEAR(readJsonFile(state)["gain"].get<double>(), 65.535, 0.0005);

    // Writing by name reaches the same parameter as id 1238, so the read of 1238 that follows
    // shows 3.1.
    r = cli({"write", "--port", sim.device(), "--name", "Gain_petrol_injectors", "3.1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(lastJson(r.out)["value"].get<double>(), 3.1, 0.0005);
    r = cli({"read", "--port", sim.device(), "--id", "1238"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(lastJson(r.out)["value"].get<double>(), 3.1, 0.0005);
    // --stored reads the saved copy, which still holds 2.668 because no save ran after the clamped
    // and named writes.
    r = cli({"read", "--port", sim.device(), "--id", "1238", "--stored"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(lastJson(r.out)["value"].get<double>(), 2.668, 0.0005);

    // A bit parameter (the fuel switch, bit 3 of its byte) changes its bit and no other.
    for (const char* bit : {"1", "0", "1"}) {
        // Writing 1, 0, 1 in turn tests both directions; masking raw with ~0x08 keeps only the
        // other bits, which must all stay zero.
        r = cli({"write", "--port", sim.device(), "--id", "1643", bit});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lastJson(r.out)["value"].get<double>(), std::stod(bit));
        EXPECT_EQ(lastJson(r.out)["raw"].get<int>() & ~0x08, 0);
    }
}

// Names in files are code page 1252: an accented calibration name dumps as UTF-8 JSON.
TEST(CliEndToEnd, CalibrationNameInCodePage1252DumpsAsJson) {
    // A copy of basic.klc gets bytes 50 to 149 zeroed and the name written at offset 50, so the
    // rest of those 100 bytes stays zero after it.
    auto bytes = readBytes(demoDir() + "/software/930413/basic.klc");
    const std::string name = "Caf\xE9 \xE9\xFF";
    std::fill(bytes.begin() + 50, bytes.begin() + 150, 0);
    std::copy(name.begin(), name.end(), bytes.begin() + 50);
    const std::string klc = tempPath("cafe.klc");
    {
        std::ofstream out(klc, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    }
    // Both the JSON dump and the plain text dump must show the name converted to UTF-8.
    auto r = runTool("calstation-cli", {"--json", "klc", "dump", klc});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["name"], "Caf\u00E9 \u00E9\u00FF");
    r = runTool("calstation-cli", {"klc", "dump", klc});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Caf\u00E9 \u00E9\u00FF"), std::string::npos);
}

TEST(CliEndToEnd, DatalogRecordsTheSimulatedTransients) {
    const std::string dat = tempPath("log.dat");
    // Engine time runs 10 ms per live read, so a few seconds cover several load steps.
    SimProcess sim({"--program-dir", demoDir(), "--virtual-time-ms", "10"});
    // Four seconds of real time at 10 ms of engine time per live read.
    auto r = cli({"datalog", "--port", sim.device(), "--seconds", "4", dat});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = lastJson(r.out);
    EXPECT_EQ(j["result"], 0);
    // More than 100 polls and more than 50 stored nodes; nodes are fewer than polls because
    // samples can be merged.
    EXPECT_GT(j["polls"].get<long>(), 100);
    ASSERT_GT(j["nodes"].get<long>(), 50);

    r = runTool("calstation-cli", {"--json", "dat", "dump", dat});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each sample is an array: index 0 is the time stamp, and index 4 is the column whose range
    // must cover both idle and tip-in values.
    auto samples = lastJson(r.out)["samples"];
    // The dump gives one sample per stored node, so its count must equal the nodes the datalog
    // reported.
    EXPECT_EQ(samples.size(), j["nodes"].get<size_t>());
    double mapLow = 1e9, mapHigh = 0, lastTime = -1;
    for (const auto& s : samples) {
        mapLow = std::min(mapLow, s[4].get<double>());
        mapHigh = std::max(mapHigh, s[4].get<double>());
        EXPECT_GT(s[0].get<double>(), lastTime);  // time stamps keep rising
        lastTime = s[0].get<double>();
    }
    EXPECT_LT(mapLow, 400);   // idle phases
    EXPECT_GT(mapHigh, 850);  // and tip-ins
}

TEST(CliEndToEnd, FlashProgramsExactlyTheImageBytes) {
    // Two blocks with a gap, S2 and S3 records.
    const std::string image = tempPath("image.ULP"), dump = tempPath("flash.bin");
    std::map<uint32_t, uint8_t> expected;
    {
        std::ofstream out(image);
        out << "S00600004844521B\n";
        // Writes one S-record: S2 uses 3 address bytes, S3 uses 4. The count field is address
        // bytes + data bytes + 1 for the checksum, and the checksum is the one's complement of the
        // low byte of the sum of count, address and data bytes. An S2 line with 28 data bytes has
        // count 3 + 28 + 1 = 32 = 0x20.
        auto line = [&](int type, uint32_t address, int count) {
            const int addressBytes = type == 2 ? 3 : 4;
            unsigned sum = static_cast<unsigned>(addressBytes + count + 1);
            char buf[16];
            std::snprintf(buf, sizeof buf, "S%d%02X", type, addressBytes + count + 1);
            out << buf;
            for (int i = addressBytes - 1; i >= 0; --i) {
                unsigned b = (address >> (8 * i)) & 0xFF;
                sum += b;
                std::snprintf(buf, sizeof buf, "%02X", b);
                out << buf;
            }
            for (int i = 0; i < count; ++i) {
                // Each data byte is the low byte of its address times 13: 0x8001 * 13 = 0x6800D,
                // which gives 0x0D. Every byte written is recorded in expected.
                unsigned b = (address + static_cast<unsigned>(i)) * 13u & 0xFF;
                expected[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(b);
                sum += b;
                std::snprintf(buf, sizeof buf, "%02X", b);
                out << buf;
            }
            std::snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
            out << buf;
        };
        // 700 / 28 = 25 S2 records cover 0x8000 to 0x82BB; 333 / 37 = 9 S3 records cover 0x20000
        // to 0x2014C, which leaves a gap between the two blocks.
        for (uint32_t a = 0x8000; a < 0x8000 + 700; a += 28) line(2, a, 28);
        for (uint32_t a = 0x20000; a < 0x20000 + 333; a += 37) line(3, a, 37);
    }
    {
        // --empty starts the simulator with nothing programmed, so it can only identify the
        // software after the flash.
        SimProcess sim({"--empty", "--dump-memory", dump});
        auto r = runTool("calstation-cli", {"--json", "flash", "--port", sim.device(), image});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        auto j = lastJson(r.out);
        EXPECT_EQ(j["result"], 0);
        EXPECT_FALSE(j["memo"].empty());
        // The empty ECU is programmed now: the identification says so.
        r = runTool("calstation-cli", {"identify", "--port", sim.device(), "--json"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(lastJson(r.out)["result"], 1);
        EXPECT_EQ(lastJson(r.out)["software"], "93.04.13");
        sim.stop();
    }
    auto memory = readBytes(dump);
    ASSERT_EQ(memory.size(), 1u << 24);
    // Only addresses present in the records are checked; the gap between the blocks is not.
    for (const auto& [address, byte] : expected) ASSERT_EQ(memory[address], byte) << address;
}

TEST(CliEndToEnd, EveryDemoFileDumpsWithCodeZero) {
    int klds = 0, klcs = 0;
    for (const auto& entry : fs::recursive_directory_iterator(demoDir())) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".kld" && ext != ".klc") continue;
        std::vector<std::string> args = {"--json", ext == ".kld" ? "kld" : "klc", "dump",
                                         entry.path().string()};
        if (ext == ".klc") {
            // Resolve names of older calibrations through the description of their folder.
            fs::path folder = entry.path().parent_path();
            // Walks up from the calibration's folder to the first folder that holds a .kld named
            // after itself, stopping at the demo root; for software/930413/basic.klc it tries
            // software/930413/930413.kld, then software/software.kld.
            while (folder != demoDir() &&
                   !fs::exists(folder / (folder.filename().string() + ".kld")))
                folder = folder.parent_path();
            fs::path kld = folder / (folder.filename().string() + ".kld");
            // When no description is found, the calibration is dumped without --kld.
            if (fs::exists(kld)) args.insert(args.end(), {"--kld", kld.string()});
        }
        auto r = runTool("calstation-cli", args);
        EXPECT_EQ(r.status, 0) << entry.path() << r.err;
        EXPECT_EQ(lastJson(r.out)["result"], 0) << entry.path();
        (ext == ".kld" ? klds : klcs)++;
    }
    // The demo holds exactly two descriptions and more than ten calibrations.
    EXPECT_EQ(klds, 2);
    EXPECT_GT(klcs, 10);
}

TEST(CliEndToEnd, BuiltCalibrationIsValidAndUploads) {
    const std::string out = tempPath("built.klc");
    // The calibration is built from the demo's vehicle file for software 93.04.13, checked as
    // valid by klc dump, then uploaded with a save.
    auto r =
        cli({"build", "--vehicle", demoDir() + "/calstation.ini", "--software", "93.04.13", out});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(lastJson(r.out)["result"], 0);

    r = runTool("calstation-cli", {"--json", "klc", "dump", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(lastJson(r.out)["valid"].get<bool>());

    SimProcess sim({"--program-dir", demoDir()});
    r = cli({"upload", "--port", sim.device(), out, "--save"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastJson(r.out)["result"], 0);
}

TEST(CliEndToEnd, GasForPureMethane) {
    // Runs without the program directory or a port; the expected values are checked to the given
    // tolerances.
    auto r = runTool("calstation-cli", {"--json", "gas", "--methane", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = lastJson(r.out);
    EXPECT_NEAR(j["afr"].get<double>(), 17.236, 0.001);
    EXPECT_NEAR(j["density"].get<double>(), 0.6672, 0.0001);
    EXPECT_NEAR(j["cfc"].get<double>(), 0.7381, 0.0001);
}
