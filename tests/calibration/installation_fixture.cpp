/*
 * Builds a throwaway installation on disk for calibration builder tests: a software description
 * made from a fixed parameter list, a basic calibration and its split-fuel copy, one file per
 * component kind plus an extra CNG injector file, and an ini whose sections name the component
 * files. The constructor writes every file through writeCalibration, which places it below the
 * software folder and creates missing folders first. context hands the builder pointers to the
 * fixture's own ini, software, language and dialogs, so the fixture must outlive any context it
 * returns.
 */
#include "installation_fixture.h"

#include <gtest/gtest.h>

#include "calibration/installation.h"

namespace cs::calibration::testing {

namespace fs = std::filesystem;

namespace {

// Each entry gives id, factor and offset and, for tables, the table id and element count; ids
// without a named constant are referred to by number in the constructor.
const FixtureParameter kParameters[] = {
    {param::kFuelType, 1, 0},
    {param::kCleared4030, 1, 0},
    {1666, 10, 0},
    {1665, 1, 0},
    {4057, 0.1f, 0},
    {1735, 1, 0},
    {1736, 1, 0},
    {param::kPressureReference, kFactorPressure, 0},
    {param::kIdentificationTable, 1, 0, 42, 10},
    {param::kDisplacement, 1, 0},
    {param::kFiringOrder, 1, 0, 88, 4},
    {param::kCylinders, 1, 0},
    {param::kInjectionFactor, kFactorInjection, 0},
    {param::kAfr, kFactorAfr, 0},
    {param::kGasGain, kFactorGain, 0},
    {param::kFlowFactor, kFactorFlow, 0},
    {param::kNewStyle, 1, 0},
    {param::kCleared396, 1, 0},
    {param::kCleared401, 1, 0},
    {param::kZeroPoint1483, kFactorZeroPoint, kOffsetZeroPoint},
    {param::kZeroPoint1093, kFactorZeroPoint, kOffsetZeroPoint},
    {param::kInjectionMode, 1, 0},
    {param::kSaveCommand, 1, 0, 29, 4},
    {model::kMarkerTableId, 1, 0, 97, 4},
};

model::t_software makeSoftware(const std::string& identification) {
    model::t_software sw;
    sw.identification = identification;
    for (const auto& p : kParameters) {
        model::ParameterDescription d;
        d.name = "P" + std::to_string(p.id);
        // A non-zero tableId makes the parameter a table and adds a table description with that
        // id, the given element count and even breakpoints; otherwise it is a plain value.
        d.kind = p.tableId ? model::kKindTable : model::kKindValue;
        // The address is derived from the id: for example, id 1666 (0x682) lands at 0x1682, so
        // distinct ids give distinct addresses.
        d.address = 0x1000 + p.id;
        d.size = 2;
        d.conversion = model::kConversionLinear;
        d.tableId = p.tableId;
        d.id = p.id;
        d.factor = p.factor;
        d.offset = p.offset;
        sw.parameters.insert(d);
        if (p.tableId) sw.tables.insert({p.tableId, p.elements, "", model::kEvenBreakpoints});
    }
    return sw;
}

}  // namespace

InstallationFixture::InstallationFixture(const std::string& name, const std::string& sw)
    : software(makeSoftware(sw)), temp_("cs-calib-" + name), dir_(temp_.str()) {
    // Both folders are derived from dir_ and the software identification, so they can only be
    // created once the initializers have run.
    fs::create_directories(softwareDir());
    fs::create_directories(libraryDir());

    auto basic = validCalibration("basic", sw);
    // The basic calibration gets fixed placeholder tables: ten elements of 32 for the
    // identification, and four elements each for the firing order and the save command.
    basic.setTable(param::kIdentificationTable, std::vector<int32_t>(10, 32));
    basic.setTable(param::kFiringOrder, {9, 9, 9, 9});
    basic.setTable(param::kSaveCommand, {0, 0, 0, 0});
    basic.setValue(1666, 80);    // 800 rpm
    basic.setValue(1665, 1020);  // 1020 mbar
    basic.setValue(4057, 25);    // 2.5
    basic.setValue(1735, 70);
    basic.setValue(1736, 5);
    // With kFactorFlow 0.0001, the raw value 10000 gives a physical flow factor of 10000 × 0.0001
    // = 1.0.
    basic.setValue(param::kFlowFactor, kBasicFlowRaw);
    basic.setValue(param::kNewStyle, 0);
    writeCalibration("basic.klc", basic);
    // A copy of basic that differs only by the value 1 at kSplitFuelMarkerId (9100).
    auto basicSf = basic;
    basicSf.setValue(kSplitFuelMarkerId, 1);
    writeCalibration("basic_sf.klc", basicSf);

    std::string text;
    // For a kind with subFolder "x", this writes x/x_a.klc with 1 at 9000 plus the kind's number,
    // adds the line "A-x=x_a.klc" to the kind's section, and sets the vehicle's component to
    // "A-x".
    for (const auto& kind : componentKinds()) {
        auto file = validCalibration(std::string(kind.section), "00.00.00");
        file.setValue(kComponentMarkerId + static_cast<int32_t>(kind.component), 1);
        const std::string fileName = std::string(kind.subFolder) + "_a.klc";
        writeCalibration(std::string(kind.subFolder) + "/" + fileName, file);
        text += "[" + std::string(kind.section) + "]\nA-" + std::string(kind.subFolder) + "=" +
                fileName + "\n";
        vehicle.component(kind.component) = "A-" + std::string(kind.subFolder);
    }
    // An extra injector file marked at 9050; no ini entry names it.
    auto cngInjector = validCalibration("cng injector", "00.00.00");
    cngInjector.setValue(kComponentMarkerId + 50, 1);
    writeCalibration("injector/CNG_injector_a.klc", cngInjector);
    // The ini holds only the component sections assembled in the loop above.
    ini.loadFromString(text);

    vehicle.calibId = "Golf";
    vehicle.displacement = "1600";
}

InstallationFixture::~InstallationFixture() = default;

std::string InstallationFixture::softwareDir() const {
    return softwareFolder(dir_, software.identification);
}

std::string InstallationFixture::libraryDir() const {
    return libraryFolder(dir_, software.identification);
}

model::t_version InstallationFixture::validCalibration(const std::string& name,
                                                       const std::string& sw) {
    model::t_version cal(name, sw);
    // Every fixture calibration carries the marker table with four elements of 197, which the
    // header calls a valid calibration.
    cal.setTable(model::kMarkerTableId, {197, 197, 197, 197});
    return cal;
}

void InstallationFixture::writeCalibration(const std::string& relative,
                                           const model::t_version& cal) const {
    fs::path path = fs::path(softwareDir()) / relative;
    fs::create_directories(path.parent_path());
    // A failed write is recorded as a non-fatal test failure and construction goes on.
    if (cal.write(path.string()) != model::kCalWriteOk) ADD_FAILURE() << "cannot write " << path;
}

// Pointers into this fixture: the context is valid only while the fixture lives.
BuildContext InstallationFixture::context() {
    BuildContext ctx;
    ctx.ini = &ini;
    ctx.programDir = dir_;
    ctx.software = &software;
    ctx.lang = &lang;
    ctx.dialogs = &dialogs;
    return ctx;
}

}  // namespace cs::calibration::testing
