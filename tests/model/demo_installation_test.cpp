// The demo installation: complete, readable, consistent with the memory map, and every file
// refused cleanly when cut short anywhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "cli/json/model_json.h"
#include "common/ini_file.h"
#include "ecusim/demo/demo.h"
#include "model/ecu_address.h"
#include "model/software_loader.h"
#include "model_test_util.h"

namespace cs::model {
namespace {

namespace fs = std::filesystem;

// Writes the demo installation once for the whole suite into one temporary folder that every test
// reads. The folder lives from SetUpTestSuite to TearDownTestSuite, so tests must not change it.
class DemoInstallation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        std::string error;
        ASSERT_TRUE(ecusim::demo::writeDemoInstallation(dir->path().string(), &error)) << error;
    }
    static void TearDownTestSuite() { delete dir; }
    // Turns a path relative to the installation into a full path inside the temporary folder.
    static std::string at(const std::string& relative) { return dir->file(relative); }

    static test::TempDir* dir;
};
test::TempDir* DemoInstallation::dir = nullptr;

TEST_F(DemoInstallation, CurrentDescriptionHoldsEveryParameterTheToolUses) {
    t_software sw;
    // A read code of 0 means the description was read completely.
    ASSERT_EQ(sw.read(at("software/930413/930413.kld")), 0);
    EXPECT_EQ(sw.identification, "93.04.13");
    // Each id must resolve, and the streamed id names the one that is missing.
    const int32_t used[] = {// live values, fuel switch, atmospheric pressure, command words
                            1597, 1772, 2008, 2009, 1262, 1767, 3490, 1095, 3489, 1584, 1094, 1729,
                            1092, 1091, 4062, 1247, 1643, 1234, 4055, 3049, 1594, 3054, 4037,
                            // builder, put-aside values, adjustment dialog, conversion
                            4090, 4030, 1666, 1665, 4057, 1735, 1736, 1555, 1042, 3582, 3388, 3583,
                            1238, 3522, 1237, 1100, 3550, 396, 401, 1483, 1093, 1260, 1629, 3445,
                            3297, 1661, 1612, 3623, 3569, 3622, 1509, 1511, 1513, 1531, 1532, 1525,
                            1526, 3340, 4005, 4072};
    for (int32_t id : used) EXPECT_NE(sw.parameters.byId(id), nullptr) << id;
    for (const char* name :
         {"Delaytime_factor", "Ww_x_map", "Ww_tau_map", "Gain_petrol_injectors", "Gain_factor",
          "Dead_time_petrol_correction", "So_rpm_min", "So_pression_collecteur_max",
          "So_switchdelay_to_lpg_delay", "Tempo_maxi_pwrl", "Tempo_mini_pwrl"}) {
        EXPECT_NE(sw.parameters.byName(name), nullptr) << name;
    }
    // Parameter 1629 is a two-element table, and 1643 is read through a single bit.
    EXPECT_EQ(sw.parameters.byId(1629)->kind, kKindTable);
    EXPECT_EQ(sw.tables.byId(sw.parameters.byId(1629)->tableId)->elementCount, 2);
    EXPECT_EQ(sw.parameters.byId(1643)->conversion, kConversionBit);
    EXPECT_NE(sw.enums.byName("FS_STATE_PETROL"), nullptr);
    EXPECT_NE(sw.enums.byName("FS_STATE_LPG"), nullptr);
    EXPECT_EQ(sw.tables.byId(sw.parameters.byName("Ww_x_map")->tableId)->elementCount, 17);

    // The sizes of all live values must add up to at most 29 bytes.
    int liveBytes = 0;
    for (int32_t id : ecusim::demo::kLiveValueIds) liveBytes += sw.parameters.byId(id)->size;
    EXPECT_LE(liveBytes, 29);

    // The description must place parameters on both sides of the mapping threshold, so both
    // address rules get used. Parameter 1093 lies at or above 0x18000 and 1643 below it.
    const AddressMapping vkb = mappingForType(model::kTypeVKB310);
    bool below = false, above = false;
    for (const auto* p : sw.parameters.inFileOrder()) {
        (static_cast<uint32_t>(p->address) >= vkb.threshold ? above : below) = true;
    }
    EXPECT_TRUE(below && above);
    EXPECT_GE(sw.parameters.byId(1093)->address, 0x18000);
    EXPECT_LT(sw.parameters.byId(1643)->address, 0x18000);
}

TEST_F(DemoInstallation, DescriptionFileMatchesTheSimulatorsDescription) {
    for (const char* version : {"93.04.13", "93.04.07"}) {
        // The folder name must match the hard-coded software/930413 path above for 93.04.13.
        const std::string folder = softwareFolderName(version);
        // The written file must equal the simulator's own description serialized, byte for byte,
        // so the file and the simulator cannot disagree.
        EXPECT_EQ(test::readBytes(at("software/" + folder + "/" + folder + ".kld")),
                  ecusim::demo::demoSoftware(version)->toBytes());
    }
    // Unknown versions have no description. The older one lacks parameter 3550 and places 1093 at
    // a different address.
    EXPECT_EQ(ecusim::demo::demoSoftware("99.99.99"), nullptr);
    const auto old = ecusim::demo::demoSoftware("93.04.07");
    EXPECT_EQ(old->parameters.byId(3550), nullptr);
    EXPECT_NE(old->parameters.byId(1093)->address,
              ecusim::demo::demoSoftware("93.04.13")->parameters.byId(1093)->address);
}

TEST_F(DemoInstallation, BasicCalibrationsAreValidAndComponentsAreCatalogued) {
    // Both basic calibrations of both versions must read and pass isValid.
    for (const char* folder : {"930413", "930407"}) {
        for (const char* basic : {"basic.klc", "basic_sf.klc"}) {
            t_version cal;
            ASSERT_EQ(cal.read(at(std::string("software/") + folder + "/" + basic)), 0);
            EXPECT_TRUE(cal.isValid()) << folder << basic;
        }
    }
    IniFile ini;
    ASSERT_TRUE(ini.load(at("calstation.ini")));
    // Each catalogue section of calstation.ini is paired with the folder under software/930413
    // that holds its files.
    const std::pair<const char*, const char*> catalogue[] = {
        {"Injectors", "injector"}, {"Regulator", "regulator"}, {"IAT sensor", "iatsens"},
        {"MAP sensor", "mapsens"}, {"GAS sensor", "gassens"},  {"ECT sensor", "ectsens"},
        {"Switch", "switch"}};
    // Every key of a section names a file that must read, and each injector file also needs a CNG_
    // twin.
    for (auto [section, folder] : catalogue) {
        const auto keys = ini.keys(section);
        EXPECT_GE(keys.size(), 1u) << section;
        for (const auto& key : keys) {
            const std::string file = ini.getString(section, key);
            t_version cal;
            EXPECT_EQ(cal.read(at(std::string("software/930413/") + folder + "/" + file)), 0)
                << section << " " << key;
            if (std::string(folder) == "injector") {
                EXPECT_TRUE(fs::exists(at("software/930413/injector/CNG_" + file)));
            }
        }
    }
    // The default injector in Settings is the first key of the Injectors section.
    EXPECT_EQ(ini.getString("Settings", "Injectors"), ini.keys("Injectors").front());
    IniFile lang;
    ASSERT_TRUE(lang.load(at("language.ini")));
    EXPECT_EQ(lang.keys("Languages").size(), 3u);
    EXPECT_TRUE(fs::is_directory(at("data")));
    std::string name, software;
    // An older calibration under klcalibs must carry 93.04.07 as the software named in its header.
    EXPECT_EQ(readCalibrationHeader(at("klcalibs/930407/old_demo_1400.klc"), name, software), 0);
    EXPECT_EQ(software, "93.04.07");
}

TEST_F(DemoInstallation, MemoryHoldsTheCalibrationTwice) {
    const auto sw = ecusim::demo::demoSoftware("93.04.13");
    const auto placements = ecusim::demo::demoMemory("93.04.13", model::kTypeVKB310);
    // Parameter 3297 serves as a marker. Placements whose four bytes are all 197 must sit exactly
    // at its address and 0xC000 below it, and nowhere else.
    const uint32_t marker = static_cast<uint32_t>(sw->parameters.byId(3297)->address);
    std::set<uint32_t> markerAt;
    for (const auto& p : placements) {
        if (p.bytes == std::vector<uint8_t>{197, 197, 197, 197}) markerAt.insert(p.address);
    }
    EXPECT_EQ(markerAt, (std::set<uint32_t>{marker, marker - 0xC000}));
}

// Every file of the installation, cut at every length short of its whole, is refused with a
// read code; reading the cut files crashes nothing and allocates nothing unbounded.
TEST_F(DemoInstallation, EveryFileCutAnywhereIsRefused) {
    // Cut copies go to their own folder, so the shared installation stays whole.
    test::TempDir scratch;
    const std::string cut = scratch.file("cut");
    // Calibrations are read against the 93.04.13 description, copied here once.
    const t_software description = *ecusim::demo::demoSoftware("93.04.13");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir->path())) {
        const std::string ext = entry.path().extension().string();
        // Only description and calibration files are cut.
        if (ext != ".kld" && ext != ".klc") continue;
        ++files;
        const auto bytes = test::readBytes(entry.path().string());
        test::writeBytes(cut, bytes);
        // The post-decrement walks every shorter length and never the full size: a 3-byte file is
        // tried at 2, 1 and 0 bytes.
        for (size_t length = bytes.size(); length-- > 0;) {
            // truncate shrinks the same file in place by one byte per pass, so each file is
            // written only once.
            ASSERT_EQ(::truncate(cut.c_str(), static_cast<off_t>(length)), 0);
            if (ext == ".kld") {
                t_software sw;
                ASSERT_NE(sw.read(cut), 0) << entry.path() << " cut at " << length;
            } else {
                t_version cal;
                ASSERT_NE(cal.read(cut, &description), 0) << entry.path() << " cut at " << length;
            }
        }
    }
    // At least 40 such files must exist, so a missing folder cannot let the test pass with nothing
    // checked.
    EXPECT_GE(files, 40u);
}

// Every file of the installation with bytes damaged all over it (about 200 places per file,
// each byte's top bit flipped, which turns plain text into code page 1252 letters and
// scrambled text into anything): the readers return a code and the JSON that the command line
// prints is built and dumped as valid UTF-8 from whatever was read.
TEST_F(DemoInstallation, EveryFileWithDamagedBytesDumpsAsJson) {
    test::TempDir scratch;
    const std::string damaged = scratch.file("damaged");
    const t_software description = *ecusim::demo::demoSoftware("93.04.13");
    size_t dumps = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir->path())) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".kld" && ext != ".klc") continue;
        const auto bytes = test::readBytes(entry.path().string());
        // The stride gives about 200 spots per file: a 1000-byte file gets stride 5 and positions
        // 0, 5, ..., 995. Files under 200 bytes get every byte.
        const size_t stride = std::max<size_t>(1, bytes.size() / 200);
        for (size_t at = 0; at < bytes.size(); at += stride) {
            // Each spot damages a fresh copy, so exactly one byte differs from the original at a
            // time.
            auto copy = bytes;
            copy[at] ^= 0x80;
            test::writeBytes(damaged, copy);
            nlohmann::json j;
            if (ext == ".kld") {
                t_software sw;
                (void)sw.read(damaged);
                j = cli::softwareJson(sw);
            } else {
                t_version cal;
                // Names the reader could not resolve are collected here but not checked.
                std::vector<std::string> unresolved;
                (void)cal.read(damaged, &description, &unresolved);
                j = cli::calibrationJson(cal);
            }
            // nlohmann's dump throws on invalid UTF-8 by default, so no throw means every text
            // came out as valid UTF-8.
            ASSERT_NO_THROW((void)j.dump()) << entry.path() << " damaged at " << at;
            ++dumps;
        }
    }
    // At least 7000 damaged copies must have been dumped.
    EXPECT_GE(dumps, 7000u);
}

}  // namespace
}  // namespace cs::model
