// Writes the demo installation: program folder with settings, languages, software folders and
// a calibration library.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/atomic_file.h"
#include "common/paths.h"
#include "ecusim/demo/demo_internal.h"
#include "model/software_loader.h"

namespace ecusim::demo {

namespace fs = std::filesystem;

namespace {

// Paths are relative to root. Each helper returns false through fail, so a chain of && calls stops
// at the first failure with its message kept.
struct Writer {
    fs::path root;
    std::string* error;

    // error may be null, in which case only false is returned.
    bool fail(const std::string& what) {
        if (error) *error = what;
        return false;
    }
    // Errors from create_directories are ignored; success is judged by the folder existing
    // afterwards, so a folder that already exists passes.
    bool folder(const fs::path& relative) {
        std::error_code ec;
        fs::create_directories(root / relative, ec);
        return fs::is_directory(root / relative) || fail("cannot create " + relative.string());
    }
    bool text(const fs::path& relative, const std::string& content) {
        return cs::writeFileAtomic((root / relative).string(), content) ||
               fail("cannot write " + relative.string());
    }
    // write reports success with 0.
    bool calibration(const fs::path& relative, const cs::model::t_version& cal) {
        return cal.write((root / relative).string()) == 0 ||
               fail("cannot write " + relative.string());
    }
};

// Fixed sections come first, then one section per component group, opened whenever the section
// changes. The three Injectors rows give one [Injectors] header with three key=file lines. The
// [Settings] component entries name the variant-0 rows.
std::string mainSettings() {
    std::ostringstream ini;
    ini << "[Settings]\nLanguage=0\nSoftwareId=--.--.--\nCalibId=Kalo-ZIZ\nDisplacement=1800\n"
           "EnginePower=100\nPpc=0\nEgr=0\nSeq=0\nPga=2\nMaf=0\nInjectors=Type A 3 Ohm\n"
           "Mapsensor=MAP 2.5 bar\nGassensor=PS 04\nEctsensor=NTC 4k7 ECT\nSwitch=LED 5\n"
           "Regulator=Regulator 100 kPa\nIatsensor=NTC 2k2\nnoc=3\ndisunit=0\npowunit=0\n"
           "SF_enabled=0\nNCM=1\nEnableScope=1\nFileCount=0\nFileCountMax=20\n\n";
    ini << "[Defaults]\nGF_MAP_MIN=825\nGF_MAP_MAX=925\nDTPC_MAP_MIN=175\nDTPC_MAP_MAX=350\n"
           "GF_PERC_MIN=0.96\nGF_PERC_MAX=1.05\nDTPC_PERC_MIN=0.95\nDTPC_PERC_MAX=1.1\n"
           "RPM_STATIC_GF_LOW=2250\nRPM_STATIC_GF_HIGH=3000\nHPS1=3250\nHPS2=4000\n"
           "SequentialGPIFac=0.00667\nSemiSequentialGPIFac=0.005\n\n";
    ini << "[GasDefaults]\nRefTemp=20.0\nRefPres=101325.0\n\n";
    ini << "[CNG-L]\nMethane=81.4\nEthane=2.7\nPropane=0.4\nButane=0.2\nNitrogen=14.2\n"
           "CarbonDioxide=1.1\nOxygen=0\n\n";
    ini << "[CNG-M]\nMethane=88.5\nEthane=2.3\nPropane=0.29\nButane=0.1\nNitrogen=8.05\n"
           "CarbonDioxide=0.76\nOxygen=0\n\n";
    ini << "[CNG-H]\nMethane=95.6\nEthane=1.89\nPropane=0.18\nButane=0\nNitrogen=1.9\n"
           "CarbonDioxide=0.43\nOxygen=0\n\n";
    ini << "[UserDefinedCNG]\nMethane=90\nEthane=5\nPropane=1\nButane=0.5\nNitrogen=2\n"
           "CarbonDioxide=1.5\nOxygen=0\n\n";
    // Starts empty, so the first row always opens a section.
    std::string section;
    for (const ComponentRow& c : componentRows()) {
        if (section != c.section) {
            section = c.section;
            ini << "\n[" << section << "]\n";
        }
        ini << c.key << "=" << c.file << "\n";
    }
    ini << "\n[ScreenShot]\nnumber=0\n";
    return ini.str();
}

// The manual the build makes (one page per step of the road), the same in every language.
constexpr const char* kManualName = "demo_manual.pdf";
// Added to each language section, so all three point at the same manual and pages.
std::string manualKeys() {
    return std::string("ManualName=") + kManualName + "\nDynamicPage=3\nStaticPage=5\n";
}

// Copies the manual from the program's own folder when the build has made it.
bool copyManual(const fs::path& root) {
    // Looked for in the Manuals folder beside the running program.
    const fs::path made = fs::path(cs::executableDir()) / "Manuals" / kManualName;
    std::error_code ec;
    // A manual that was never made is not an error.
    if (!fs::is_regular_file(made, ec)) return true;
    fs::create_directories(root / "Manuals", ec);
    fs::copy_file(made, root / "Manuals" / kManualName, fs::copy_options::overwrite_existing, ec);
    // The result rests on the copy, whose error code replaces any left by create_directories.
    return !ec;
}

std::string languages() {
    return "[Languages]\nEnglish=1\nNederlands=2\nDeutsch=3\n\n"
           "[English]\nmif=File\nmiv=View\nmih=Help\ntss=Settings\ntsd=Aquisition\n"
           "S5=Uploading calibration to ECU....\n" +
           manualKeys() +
           "\n"
           "[Nederlands]\nmif=Bestand\nmiv=Beeld\nmih=Help\nmie=Afsluiten\nmia=Over\n"
           "mil=Taal\nmim=Modus\ntss=Instellingen\ntsd=Opname\ntsa=Analyse\ntst=Statisch\n"
           "yes=Ja\nno=Nee\ncan=Annuleren\nS0=Instellingen niet in orde||Controleer de "
           "instellingen\nS2=Bestand niet gevonden: \nS3=Wilt u dit bestand nu installeren?\n"
           "S4=Kies een bestand\nS5=Kalibratie naar ECU laden....\n"
           "S17=Kan niet verder\nS24=Kies eerst een kalibratie\n" +
           manualKeys() +
           "\n"
           "[Deutsch]\nmif=Datei\nmiv=Ansicht\nmih=Hilfe\nmie=Beenden\nmia=Info\n"
           "mil=Sprache\nmim=Modus\ntss=Einstellungen\ntsd=Aufzeichnung\ntsa=Analyse\n"
           "tst=Statisch\nyes=Ja\nno=Nein\ncan=Abbrechen\nS0=Einstellungen nicht in "
           "Ordnung||Einstellungen pruefen\nS2=Datei nicht gefunden: \nS3=Diese Datei jetzt "
           "installieren?\nS4=Datei waehlen\nS5=Kalibrierung wird ins Steuergeraet "
           "geladen....\nS17=Kann nicht fortfahren\nS24=Bitte zuerst eine Kalibrierung "
           "waehlen\n" +
           manualKeys();
}

// A header line followed by four rows of temperature, x, tau and error.
std::string wallFilmReference() {
    return "temperature x tau error\n"
           "-20 0.55 1600 3.0\n0 0.60 1400 3.0\n20 0.706 1028 3.0\n80 0.872 361 3.0\n";
}

// Lays out software/<folder> with the description, the basic and split-fuel calibrations, and one
// subfolder per component group. It stops at the first file that fails.
bool writeSoftwareFolder(Writer& w, const std::string& version) {
    const std::string name = cs::model::softwareFolderName(version);
    const fs::path folder = fs::path("software") / name;
    if (!w.folder(folder)) return false;
    auto sw = demoSoftware(version);
    if (sw->write((w.root / folder / (name + ".kld")).string()) != 0) {
        return w.fail("cannot write the description of " + version);
    }
    if (!w.calibration(folder / "basic.klc", *demoBasicCalibration(version, false)) ||
        !w.calibration(folder / "basic_sf.klc", *demoBasicCalibration(version, true))) {
        return false;
    }
    for (const ComponentRow& c : componentRows()) {
        if (!w.folder(folder / c.folder) ||
            !w.calibration(folder / c.folder / c.file, componentCalibration(c, version, false))) {
            return false;
        }
        // Only injectors get a CNG_ file, since componentCalibration changes nothing else for CNG.
        const bool injector = std::string(c.folder) == "injector";
        if (injector && !w.calibration(folder / c.folder / (std::string("CNG_") + c.file),
                                       componentCalibration(c, version, true))) {
            return false;
        }
    }
    return true;
}

// A library calibration: the basic calibration with components and an identification.
bool writeLibraryCalibration(Writer& w, const std::string& version, const std::string& name,
                             const std::string& file) {
    // Merges the variant-0 component values and tables into the basic calibration, matching the
    // components named in the settings file.
    auto cal = demoBasicCalibration(version);
    for (const ComponentRow& c : componentRows()) {
        if (c.variant == 0) {
            cs::model::t_version component = componentCalibration(c, version, false);
            for (const auto* v : component.valuesInFileOrder()) cal->mergeValue(*v);
            for (const auto* t : component.tablesInFileOrder()) cal->mergeTable(*t);
        }
    }
    cal->setName(name);
    // Table 1042 gets the name's character codes, at most 19 of them, and keeps its last element 0
    // as textElements does.
    std::vector<int32_t> ident(20, 0);
    for (size_t i = 0; i + 1 < ident.size() && i < name.size(); ++i) {
        ident[i] = static_cast<unsigned char>(name[i]);
    }
    cal->setTable(1042, ident);
    // Library files sit under klcalibs in a per-version folder.
    const fs::path folder = fs::path("klcalibs") / cs::model::softwareFolderName(version);
    return w.folder(folder) && w.calibration(folder / file, *cal);
}

}  // namespace

// The software image that an empty or old ECU is offered: S2 records of 32 bytes covering a
// small program area, with a header record and an end record.
std::string softwareImage() {
    // 8 KiB from 0x8000 in 32-byte lines gives 256 S2 records. Each record's count byte is 3
    // address bytes, 32 data bytes and 1 checksum byte, which is 36 (0x24).
    constexpr uint32_t kStart = 0x8000;
    constexpr uint32_t kBytes = 8 * 1024;
    constexpr int kPerLine = 32;
    std::string out = "S01100004B616C6F3933303431332E554C5014\n";
    // The longest piece written is "%06X", six characters plus the terminator, which fits in 8
    // bytes.
    char buf[8];
    for (uint32_t at = 0; at < kBytes; at += kPerLine) {
        const uint32_t address = kStart + at;
        unsigned sum =
            3 + kPerLine + 1 + (address >> 16) + ((address >> 8) & 0xFF) + (address & 0xFF);
        std::snprintf(buf, sizeof buf, "S2%02X", 3 + kPerLine + 1);
        out += buf;
        std::snprintf(buf, sizeof buf, "%06X", address);
        out += buf;
        for (int i = 0; i < kPerLine; ++i) {
            // Filler data; offset 0 gives 7 and offset 1 gives 36.
            const unsigned b = ((at + static_cast<unsigned>(i)) * 29u + 7u) & 0xFF;
            sum += b;
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
        }
        std::snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xFF);
        out += buf;
    }
    return out + "S8040080007B\n";
}

// Creates the root through ".", then writes the files in order. The && chain stops at the first
// failure and leaves the earlier files in place. Copying the manual comes last, and its absence
// does not fail the run.
bool writeDemoInstallation(const std::string& dir, std::string* error) {
    Writer w{fs::path(dir), error};
    return w.folder(".") && w.folder("data") && w.folder("klcalibs") &&
           w.text("calstation.ini", mainSettings()) && w.text("language.ini", languages()) &&
           w.text("stdww.txt", wallFilmReference()) && writeSoftwareFolder(w, kCurrentVersion) &&
           writeSoftwareFolder(w, kOldVersion) &&
           w.text("software/930413/Kalo930413.ULP", softwareImage()) &&
           writeLibraryCalibration(w, kCurrentVersion, "Demo 1600 LPG", "demo_1600.klc") &&
           writeLibraryCalibration(w, kOldVersion, "Old demo 1400", "old_demo_1400.klc") &&
           copyManual(w.root);
}

}  // namespace ecusim::demo
