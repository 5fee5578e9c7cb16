// Section "Settings" of the main ini: what start-up removes, what is read, what closing writes.
#include <gtest/gtest.h>

#include "app/main_settings.h"

using namespace cs::app;
using cs::IniFile;

namespace {

// Builds an IniFile from literal text held in memory, so each test states its stored ini inline.
IniFile ini(const std::string& text) {
    IniFile f;
    f.loadFromString(text);
    return f;
}

}  // namespace

// An empty IniFile stands for a fresh installation. prepareAtStart turns on all three switches,
// and readVehicleForm falls back to its defaults. Closing with CNG off writes the twenty listed
// keys but none of the four keys that start-up removes.
TEST(MainSettings, AFreshInstallationStartsWithTheDefaultsAndWritesNoRemovedKey) {
    IniFile f;
    const ProgramSwitches s = prepareAtStart(f);
    EXPECT_TRUE(s.splitFuelOn);
    EXPECT_TRUE(s.newStyle);
    EXPECT_TRUE(s.enableScope);
    const VehicleFormValues v = readVehicleForm(f, s.splitFuelOn);
    EXPECT_FALSE(v.loose);
    EXPECT_EQ(v.fuel, 0);
    EXPECT_EQ(v.seq, 0);
    EXPECT_EQ(v.noc, 3);
    EXPECT_EQ(v.pga, 2);
    EXPECT_EQ(v.sf, 1);
    EXPECT_EQ(v.displacement, "1800");
    EXPECT_EQ(v.enginePower, "100");
    EXPECT_EQ(v.calibId, "Kalo-ZIZ");
    EXPECT_EQ(v.softwareId, "--.--.--");
    // The third argument is the CNG switch, off here, so Fuel and CNGtype stay out. Split fuel is
    // on, so Sf is written. v.loose is false, so Mode is not written.
    writeAtClose(f, v, false, s.splitFuelOn);
    for (const char* key : {"Fuel", "CNGtype", "Mode", "02"})
        EXPECT_FALSE(f.hasKey(kSettingsSection, key)) << key;
    for (const char* key : {"SoftwareId", "CalibId",   "Displacement", "EnginePower", "Ppc",
                            "Egr",        "Seq",       "Maf",          "Pga",         "noc",
                            "disunit",    "powunit",   "Sf",           "Injectors",   "Mapsensor",
                            "Gassensor",  "Ectsensor", "Switch",       "Regulator",   "Iatsensor"})
        EXPECT_TRUE(f.hasKey(kSettingsSection, key)) << key;
}

// This stored text turns all three switches off. Keys the window never writes, such as Language,
// FileCount, OwnKey and the other sections, must come through start-up and closing unchanged.
TEST(MainSettings, KeysRemovedAtStartAndAtCloseAndKeysLeftAlone) {
    const std::string stored =
        "[Settings]\nLanguage=2\nFuel=1\nCNGtype=2\n02=1\nMode=LOOSE\nSF_enabled=1\nSf=0\n"
        "NCM=0\nEnableScope=0\nFileCount=7\nFileCountMax=20\nOwnKey=kept\n"
        "[Defaults]\nHPS1=1000\n[Injectors]\nKeihin=1\n";
    IniFile f = ini(stored);
    const ProgramSwitches s = prepareAtStart(f);
    EXPECT_FALSE(s.splitFuelOn);
    EXPECT_FALSE(s.newStyle);
    EXPECT_FALSE(s.enableScope);
    // CNG is off at every start; split fuel is off, so its item is not read.
    for (const char* key : {"Fuel", "CNGtype", "Sf"}) EXPECT_FALSE(f.hasKey(kSettingsSection, key));
    const VehicleFormValues v = readVehicleForm(f, s.splitFuelOn);
    // Sf was removed at start and split fuel is off, so sf keeps its default of 1 rather than the
    // stored 0.
    EXPECT_EQ(v.sf, 1);
    EXPECT_TRUE(v.loose);
    EXPECT_EQ(v.o2, 1);
    // Mode=LOOSE is written back because loose is true. The 02 value is read, but closing removes
    // the key, as in the fresh case.
    writeAtClose(f, v, false, s.splitFuelOn);
    EXPECT_EQ(f.getString(kSettingsSection, "Mode"), "LOOSE");
    EXPECT_FALSE(f.hasKey(kSettingsSection, "02"));
    EXPECT_FALSE(f.hasKey(kSettingsSection, "Sf"));
    // Keys the window does not write stay as they were.
    EXPECT_EQ(f.getInt(kSettingsSection, "Language", 0), 2);
    EXPECT_EQ(f.getInt(kSettingsSection, "SF_enabled", 0), 1);
    EXPECT_EQ(f.getInt(kSettingsSection, "NCM", 1), 0);
    EXPECT_EQ(f.getInt(kSettingsSection, "FileCount", 0), 7);
    EXPECT_EQ(f.getString(kSettingsSection, "OwnKey"), "kept");
    EXPECT_EQ(f.getInt(kDefaultsSection, "HPS1", 0), 1000);
    EXPECT_EQ(f.keys("Injectors"), std::vector<std::string>{"Keihin"});
}

// Only the exact text "LOOSE" counts as loose. The comparison is case-sensitive, and a trailing
// blank also fails. Whatever was stored, closing with loose false leaves no Mode key.
TEST(MainSettings, ModeIsLooseOnlyForTheExactTextAndStrictClosingRemovesIt) {
    for (auto [stored, loose] :
         {std::pair{"LOOSE", true}, {"loose", false}, {"Loose ", false}, {"STRICT", false}}) {
        IniFile f = ini(std::string("[Settings]\nMode=") + stored + "\n");
        VehicleFormValues v = readVehicleForm(f, true);
        EXPECT_EQ(v.loose, loose) << stored;
        v.loose = false;
        writeAtClose(f, v, false, true);
        EXPECT_FALSE(f.hasKey(kSettingsSection, "Mode")) << stored;
    }
}

// The last two arguments of writeAtClose gate the CNG keys (Fuel, CNGtype) and the split-fuel key
// (Sf). sf=0 is written as 0, not dropped.
TEST(MainSettings, CngAndSplitFuelKeysAreWrittenOnlyWhileTheirSwitchIsOn) {
    VehicleFormValues v;
    v.fuel = 1;
    v.cngType = 3;
    v.sf = 0;
    IniFile on;
    writeAtClose(on, v, true, true);
    EXPECT_EQ(on.getInt(kSettingsSection, "Fuel", -1), 1);
    EXPECT_EQ(on.getInt(kSettingsSection, "CNGtype", -1), 3);
    EXPECT_EQ(on.getInt(kSettingsSection, "Sf", -1), 0);
    IniFile off;
    writeAtClose(off, v, false, false);
    for (const char* key : {"Fuel", "CNGtype", "Sf"})
        EXPECT_FALSE(off.hasKey(kSettingsSection, key));
}

// The close output goes through toString and is parsed again, as the next start would read it. CNG
// is off, so fuel and cngType are not compared. Split fuel is on, so sf=0 must survive.
TEST(MainSettings, ValuesSurviveACloseAndTheNextStart) {
    VehicleFormValues v;
    v.softwareId = "93.04.13";
    v.calibId = "Golf-4";
    v.displacement = "1598";
    v.enginePower = "77";
    v.ppc = 1;
    v.egr = 1;
    v.seq = 1;
    v.pga = 4;
    v.maf = 1;
    v.sf = 0;
    v.components = {"Keihin", "MAP 2.5", "GAS 4", "NTC 2k", "Switch A", "Reg B", "IAT C"};
    v.noc = 1;
    v.disunit = 1;
    v.powunit = 1;
    v.loose = true;
    IniFile f;
    writeAtClose(f, v, false, true);
    IniFile next = ini(f.toString());
    const ProgramSwitches s = prepareAtStart(next);
    const VehicleFormValues back = readVehicleForm(next, s.splitFuelOn);
    EXPECT_EQ(back.softwareId, v.softwareId);
    EXPECT_EQ(back.calibId, v.calibId);
    EXPECT_EQ(back.displacement, v.displacement);
    EXPECT_EQ(back.enginePower, v.enginePower);
    EXPECT_EQ(back.components, v.components);
    EXPECT_EQ(
        std::tie(back.ppc, back.egr, back.seq, back.pga, back.maf, back.sf, back.noc, back.disunit,
                 back.powunit, back.loose),
        std::tie(v.ppc, v.egr, v.seq, v.pga, v.maf, v.sf, v.noc, v.disunit, v.powunit, v.loose));
}

// The defaults are 400 to 850 for MAP and 750 to 1500 for rpm. MAP_DYNAMIC_HIGH=900 alone moves
// both high ends to 900, while both low ends keep their defaults.
TEST(MainSettings, OneGaugeKeySetsBothBands) {
    const GaugeBands none = readGaugeBands(IniFile{});
    EXPECT_EQ(std::tie(none.mapLow, none.mapHigh, none.rpmLow, none.rpmHigh),
              std::make_tuple(400.f, 850.f, 750.f, 1500.f));
    const GaugeBands high = readGaugeBands(ini("[Defaults]\nMAP_DYNAMIC_HIGH=900\n"));
    EXPECT_EQ(high.mapHigh, 900.f);
    EXPECT_EQ(high.rpmHigh, 900.f);
    EXPECT_EQ(high.mapLow, 400.f);
    EXPECT_EQ(high.rpmLow, 750.f);
}

// catalogueItems with 1 lists the keys of [MAP sensor] in file order. indexOfItem gives -1 for an
// absent or empty name. itemOrNone keeps an index only within 0 to count-1, so 3 of 3 and -1 both
// give -1.
TEST(MainSettings, CatalogueItemsAndStoredSelections) {
    IniFile f = ini("[MAP sensor]\nMPX4250=1\nMPX2=2\n[Injectors]\n");
    const auto items = catalogueItems(f, 1);
    EXPECT_EQ(items, (std::vector<std::string>{"MPX4250", "MPX2"}));
    EXPECT_EQ(indexOfItem(items, "MPX2"), 1);
    EXPECT_EQ(indexOfItem(items, "gone"), -1);
    EXPECT_EQ(indexOfItem(items, ""), -1);
    EXPECT_TRUE(catalogueItems(f, 0).empty());
    EXPECT_EQ(itemOrNone(2, 3), 2);
    EXPECT_EQ(itemOrNone(3, 3), -1);
    EXPECT_EQ(itemOrNone(-1, 3), -1);
}

// A non-numeric or empty value falls back to the default: noc "four" gives 3, an empty Pga gives
// 2, and Language "x" gives 0.
TEST(MainSettings, UnreadableNumbersGiveTheirDefaults) {
    IniFile f = ini("[Settings]\nnoc=four\nPga=\nLanguage=x\n");
    const VehicleFormValues v = readVehicleForm(f, true);
    EXPECT_EQ(v.noc, 3);
    EXPECT_EQ(v.pga, 2);
    EXPECT_EQ(readLanguage(f), 0);
    writeLanguage(f, 2);
    EXPECT_EQ(readLanguage(f), 2);
}
