// build, gas: a calibration from a vehicle description, and the gas computation.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "calibration/builder.h"
#include "calibration/composition.h"
#include "calibration/gas.h"
#include "calibration/installation.h"
#include "cli/cli_checks.h"
#include "cli/cli_context.h"
#include "cli/json/model_json.h"
#include "common/cp1252.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/numtext.h"
#include "common/paths.h"
#include "lang/language.h"
#include "model/software_loader.h"

namespace cs::cli {
namespace {

using nlohmann::json;
using namespace cs::calibration;

// Non-finite doubles become null, since JSON has no NaN or infinity.
json number(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// Single-precision results print with the digits a float holds (0.7344, not 0.734399974...).
json number(float value) {
    // This float overload keeps single-precision results from printing the widened double's extra
    // digits.
    return floatJson(value);
}

json gasJson(const GasProperties& g) {
    return {{"afr", number(g.afr)}, {"density", number(g.density)}, {"cfc", number(g.cfc)}};
}

// ---- gas ------------------------------------------------------------------------------------

struct GasOptions {
    GasAmounts amounts;
    std::optional<double> pressure;
    std::optional<double> temperature;
    std::optional<int> composition;
};

// Total of the volume fractions; a composition is whole when it adds up to 100 %.
double totalPercent(const GasAmounts& a) {
    // The eight amounts are summed as given, so options not named count as 0 (the defaults of
    // GasAmounts).
    return a.methane + a.ethane + a.propane + a.butane + a.nitrogen + a.carbonDioxide + a.oxygen +
           a.argon;
}

constexpr double kWholePercent = 100.0;
// With this tolerance, 95 + 3 + 2 passes as whole, while 95 + 3 + 1.9 = 99.9 is 0.1 off and is
// refused.
constexpr double kPercentTolerance = 0.01;  // what two decimals per gas may round away

int runGas(CliContext& ctx, const GasOptions& o) {
    IniFile ini;  // the compositions and the reference conditions
    // The main ini is required only when the composition is read from it; otherwise it is optional
    // and supplies only the reference conditions.
    if (!(o.composition ? loadMainIni(ctx, ini) : loadMainIniIfPresent(ctx, ini)))
        return kExitFailed;
    GasAmounts amounts = o.amounts;
    // A composition from the ini replaces every amount given on the command line.
    if (o.composition) amounts = readComposition(ini, *o.composition).amounts();
    const double total = totalPercent(amounts);
    // No amounts and no --composition is a usage error. An ini composition that totals 0 goes on
    // to the 100 % check instead.
    if (!o.composition && total == 0) {
        ctx.error(
            "gas: no composition - give the gases in volume % (e.g. --methane 95 "
            "--ethane 5) or --composition N");
        return kExitUsage;
    }
    if (std::fabs(total - kWholePercent) > kPercentTolerance) {
        failWith(ctx, 1,
                 "gas: the fractions add up to " + cformat("%.6g", total) +
                     " %, not 100 % - correct them" +
                     (o.composition ? " in calstation.ini" : std::string()));
        // A bad composition in calstation.ini is a failure; bad amounts on the command line are a
        // usage error.
        return o.composition ? kExitFailed : kExitUsage;
    }
    // An option given on the command line wins; otherwise the GasDefaults key is used, and without
    // it the built-in reference value.
    const double p =
        o.pressure.value_or(ini.getDouble("GasDefaults", "RefPres", kDefaultRefPressurePa));
    const double t =
        o.temperature.value_or(ini.getDouble("GasDefaults", "RefTemp", kDefaultRefTemperatureC));
    const GasProperties g = computeGas(p, t, amounts);
    // The whole result object is replaced by the gas values before the conditions are added.
    ctx.result = gasJson(g);
    ctx.result["pressure"] = p;
    ctx.result["temperature"] = t;
    ctx.say("AFR      " + cformat("%.4f", g.afr) + " kg/kg");
    ctx.say("density  " + cformat("%.4f", g.density) + " kg/m3 at " + cformat("%.0f", p) + " Pa, " +
            cformat("%.1f", t) + " C");
    ctx.say("CFC      " + cformat("%.4f", g.cfc));
    return kExitOk;
}

void setupGas(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("gas", "air-fuel ratio, density and flow coefficient of a gas");
    auto o = std::make_shared<GasOptions>();
    cmd->add_option("--methane", o->amounts.methane, "volume %");
    cmd->add_option("--ethane", o->amounts.ethane, "volume %");
    cmd->add_option("--propane", o->amounts.propane, "volume %");
    cmd->add_option("--butane", o->amounts.butane, "volume %");
    cmd->add_option("--nitrogen", o->amounts.nitrogen, "volume %");
    cmd->add_option("--carbon-dioxide", o->amounts.carbonDioxide, "volume %");
    cmd->add_option("--oxygen", o->amounts.oxygen, "volume %");
    cmd->add_option("--argon", o->amounts.argon, "volume %");
    cmd->add_option("--composition", o->composition,
                    "composition of the main ini instead: 0 L-gas, 1 M-gas, 2 H-gas, 3 user")
        ->check(CLI::Range(0, 3));
    cmd->add_option("--pressure", o->pressure, "Pa (default: GasDefaults RefPres)");
    cmd->add_option("--temperature", o->temperature, "degrees C (default: GasDefaults RefTemp)");
    // The example and the JSON keys given here are what the manual page shows for this command.
    describeCommand(cmd, "calstation-cli gas --methane 95 --ethane 3 --nitrogen 2",
                    {"afr", "density", "cfc", "pressure", "temperature"});
    cmd->callback([&runner, o] { runner = [o](CliContext& ctx) { return runGas(ctx, *o); }; });
}

// ---- build ----------------------------------------------------------------------------------

struct BuildOptions {
    std::string vehicleFile;
    std::string software;
    std::string out;
};

json assignmentsJson(const CliContext& ctx, const std::vector<Assignment>& list) {
    json out = json::array();
    for (const auto& a : list) {
        out.push_back({{"id", a.id},
                       {"index", a.index},
                       {"raw", a.raw},
                       {"physical", physicalJson(a.physical)},
                       {"requested", number(a.requested)}});
        // The target is shown as "12[3]" for element 3 of id 12, and as "12" alone when the index
        // is negative.
        std::string where = std::to_string(a.id) +
                            (a.index >= 0 ? "[" + std::to_string(a.index) + "]" : std::string());
        ctx.say("set " + where + " raw " + std::to_string(a.raw) + " physical " +
                cformat("%.6g", a.physical) +
                (std::fabs(a.requested - a.physical) > 1e-6 * std::max(1.0, std::fabs(a.requested))
                     ? " (asked " + cformat("%.6g", a.requested) + ")"
                     : std::string()));
    }
    return out;
}

void reportBuild(CliContext& ctx, const BuildResult& r) {
    // The fuel gas is given both nested under "fuel" and as top-level keys.
    ctx.result["fuel"] = gasJson(r.fuelGas);
    ctx.result["afr"] = number(r.fuelGas.afr);
    ctx.result["density"] = number(r.fuelGas.density);
    ctx.result["cfc"] = number(r.fuelGas.cfc);
    ctx.result["air_density"] = number(r.air.density);
    ctx.result["fuel_volume_share"] = number(r.fuelVolumeShare);
    ctx.result["reference_factor"] = number(r.referenceFactor);
    ctx.result["gas_factor"] = number(r.gasFactor);
    ctx.result["displacement_cc"] = r.displacementCc;
    ctx.result["injection_factor"] = number(r.injectionFactor);
    ctx.say("AFR " + cformat("%.4f", r.fuelGas.afr) + ", density " +
            cformat("%.4f", r.fuelGas.density) + ", CFC " + cformat("%.4f", r.fuelGas.cfc) +
            ", air density " + cformat("%.4f", r.air.density));
    ctx.say("reference factor " + cformat("%.5f", r.referenceFactor) + ", gas factor " +
            cformat("%.2f", r.gasFactor) + ", displacement " + std::to_string(r.displacementCc) +
            " cc");
    // The key "composition" is present only when the builder read a composition.
    if (r.compositionRead) {
        const auto v = r.composition.values();
        auto& fractions = ctx.result["composition"] = json::array();
        for (float f : v) fractions.push_back(number(f));
    }
    auto& aside = ctx.result["put_aside"] = json::array();
    for (const auto& p : r.putAside) {
        aside.push_back({{"id", p.id},
                         {"name", p.name},
                         {"value", number(p.value)},
                         {"while_recording", p.whileRecording}});
        ctx.say(std::string("put aside ") + p.name + " = " + cformat("%.6g", p.value));
    }
    ctx.result["assignments"] = assignmentsJson(ctx, r.assignments);
}

std::unique_ptr<model::t_software> readSoftware(CliContext& ctx, const std::string& version) {
    // An empty folder name means the text is not a recognised software version.
    const std::string folder = model::softwareFolderName(version);
    if (folder.empty()) {
        ctx.error("Could not continue: " + version +
                  " is not a software version - give it as 93.04.13");
        return nullptr;
    }
    auto sw = std::make_unique<model::t_software>();
    const std::string path = model::softwareFilePath(ctx.programDir, folder);
    // readDetailed returns a code (0 on success) and the details that softwareReadErrorText puts
    // into words.
    const auto read = sw->readDetailed(path);
    if (read.code != 0) {
        ctx.error("no description for software " + version + " under " + ctx.programDir +
                  "/software (" + model::softwareReadErrorText(read) +
                  ") - use --program-dir to name the program folder that holds it");
        return nullptr;
    }
    return sw;
}

// Every component the vehicle names must be an entry of the catalogue; the builder would only
// say which kind to select. Empty optional components are left to the builder.
bool checkCatalogue(const CliContext& ctx, const IniFile& ini, const VehicleSettings& vehicle) {
    // These four components must be named and listed in the catalogue. Any other kind is checked
    // only when the vehicle names one.
    static constexpr Component kRequired[] = {Component::Injectors, Component::MapSensor,
                                              Component::GasSensor, Component::EctSensor};
    for (const auto& kind : componentKinds()) {
        const std::string& choice = vehicle.component(kind.component);
        const bool required = std::find(std::begin(kRequired), std::end(kRequired),
                                        kind.component) != std::end(kRequired);
        if (choice.empty() && !required) continue;
        const auto entries = catalogueChoices(ini, kind.component);
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const auto& e) { return equalsNoCase(e, choice); });
        if (listed) continue;
        const std::string what = std::string(kind.settingsKey) + " \"" + textToUtf8(choice) + "\"";
        // An empty required component gets "no X in the vehicle file"; a choice that is not listed
        // gets "X "name" is not in the catalogue". Both end with the list of valid entries.
        ctx.error((choice.empty() ? "no " + std::string(kind.settingsKey) + " in the vehicle file"
                                  : what + " is not in the catalogue") +
                  " - use one of the entries of [" + std::string(kind.section) +
                  "] in calstation.ini: " + textToUtf8(joinNames(entries)));
        return false;
    }
    return true;
}

int runBuild(CliContext& ctx, const BuildOptions& o) {
    // The result stays 1 unless the end of the build sets 0.
    ctx.result["result"] = 1;
    IniFile vehicleIni;
    if (!vehicleIni.load(o.vehicleFile)) {
        ctx.error("File not found: " + o.vehicleFile + " - check the name and the folder");
        return kExitFailed;
    }
    IniFile ini;
    if (!loadMainIni(ctx, ini)) return kExitFailed;
    auto software = readSoftware(ctx, o.software);
    if (!software) return kExitFailed;
    Language lang;
    // The language file is resolved without regard to case, and its index comes from
    // Settings/Language of the main ini.
    lang.load(resolveNoCase(ctx.programDir, Language::kFileName),
              static_cast<int>(ini.getInt("Settings", "Language", 0)));
    // ScriptedDialogs answers the builder's questions with their defaults and keeps every message
    // in its log.
    ScriptedDialogs dialogs;  // questions take their default answers

    VehicleSettings vehicle = readVehicleSettings(vehicleIni);
    if (!checkCatalogue(ctx, ini, vehicle)) return kExitFailed;
    BuildContext bc;
    bc.ini = &ini;
    bc.programDir = ctx.programDir;
    bc.software = software.get();
    bc.lang = &lang;
    bc.dialogs = &dialogs;
    // NCM is taken from the vehicle file, then from the main ini, and defaults to true.
    bc.newStyleFactor = vehicleIni.getBool("Settings", "NCM", ini.getBool("Settings", "NCM", true));

    // The calibration is built only for valid settings. The build is reported even when r.ok is
    // false, so partial figures still appear.
    bool ok = validateSettings(vehicle, bc);
    BuildResult r;
    if (ok) {
        r = buildCalibration(vehicle, bc);
        ok = r.ok;
        reportBuild(ctx, r);
    } else {
        // The "settings not OK" text joins the dialog log, so it is printed and listed with the
        // other messages.
        dialogs.info(lang.message(Msg::SettingsNotOk));
    }
    // Language texts and the vehicle file's identification are code page 1252 or UTF-8 text.
    for (const auto& e : dialogs.log) ctx.error(textToUtf8(e.text));
    ctx.result["messages"] = json::array();
    for (const auto& e : dialogs.log) ctx.result["messages"].push_back(textToUtf8(e.text));
    ctx.result["calibration_id"] = textToUtf8(vehicle.calibId);
    // The file is written only after a good build, which is also the only case in which
    // r.calibration is used.
    if (ok && r.calibration->write(o.out) != model::kCalWriteOk) {
        ctx.error("Could not write " + o.out);
        ok = false;
    }
    if (ok)
        ctx.say("calibration \"" + textToUtf8(r.calibration->name()) + "\" written to " + o.out);
    ctx.result["result"] = ok ? 0 : 1;
    return ok ? kExitOk : kExitFailed;
}

void setupBuild(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("build", "build a calibration from a vehicle description");
    auto o = std::make_shared<BuildOptions>();
    cmd->add_option("--vehicle", o->vehicleFile, "vehicle description (keys of section Settings)")
        ->required();
    cmd->add_option("--software", o->software, "software version, e.g. 93.04.13")->required();
    cmd->add_option("OUT", o->out, "calibration file to write")->required();
    describeCommand(cmd, "calstation-cli build --vehicle car.ini --software 93.04.13 car.klc",
                    {"fuel", "afr", "density", "cfc", "air_density", "fuel_volume_share",
                     "reference_factor", "gas_factor", "displacement_cc", "injection_factor",
                     "composition", "put_aside", "assignments", "messages", "calibration_id"});
    cmd->callback([&runner, o] { runner = [o](CliContext& ctx) { return runBuild(ctx, *o); }; });
}

CommandRegistrar regGas{"gas", setupGas};
CommandRegistrar regBuild{"build", setupBuild};

}  // namespace
}  // namespace cs::cli
