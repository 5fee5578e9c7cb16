// klc diff: two calibrations compared by parameter, tables element by element, or a calibration
// and the values the connected ECU holds.
#include "calibration/adjust/calibration_diff.h"
#include "calibration/adjust/ecu_values.h"
#include "cli/cli_context.h"
#include "cli/ecu_session.h"
#include "cli/json/model_json.h"
#include "model/software_loader.h"

namespace cs::cli {
namespace {

using nlohmann::json;

// Filled by CLI11 during parsing through a shared instance and read by runDiff afterwards; left,
// right and kldFile serve the two-file mode, while ecu, port and stored serve the ECU mode.
struct DiffOptions {
    std::string left;
    std::string right;
    std::string kldFile;  // names, units and shown values; resolves old files' names
    bool ecu = false;     // B is the connected ECU's values
    std::string port;
    bool stored = false;  // the ECU's stored copy instead of the working copy
};

// An absent value becomes JSON null, so a parameter or element that only one side has still shows
// up, with null on the missing side.
json optionalJson(const std::optional<int32_t>& v) {
    return v ? json(*v) : json(nullptr);
}

json optionalJson(const std::optional<double>& v) {
    return v ? json(*v) : json(nullptr);
}

// Builds the machine-readable result whose keys match those listed to describeCommand; name and
// software are two-element arrays of left then right, and each value and table entry carries both
// sides.
json differenceJson(const calibration::CalibrationDifference& d, const model::t_version& a,
                    const model::t_version& b) {
    json out;
    out["identical"] = d.empty();
    out["name"] = {shownText(a.name()), shownText(b.name())};
    out["software"] = {shownText(a.software()), shownText(b.software())};
    auto& values = out["values"] = json::array();
    for (const auto& v : d.values) {
        values.push_back({{"id", v.id},
                          {"name", shownText(v.name)},
                          {"unit", shownText(v.unit)},
                          {"left", optionalJson(v.left)},
                          {"right", optionalJson(v.right)},
                          {"left_shown", optionalJson(v.leftShown)},
                          {"right_shown", optionalJson(v.rightShown)}});
    }
    auto& tables = out["tables"] = json::array();
    for (const auto& t : d.tables) {
        json elements = json::array();
        // Only the elements CalibrationDifference lists are written; the sizes are reported
        // separately, so a table whose length changed shows both left_size and right_size.
        for (const auto& e : t.elements)
            elements.push_back({{"index", e.index},
                                {"left", optionalJson(e.left)},
                                {"right", optionalJson(e.right)}});
        tables.push_back({{"id", t.id},
                          {"name", shownText(t.name)},
                          {"in_left", t.leftHas},
                          {"in_right", t.rightHas},
                          {"left_size", t.leftSize},
                          {"right_size", t.rightSize},
                          {"elements", elements}});
    }
    out["differing_ids"] = d.ids();
    return out;
}

// cal.read returns 0 on success; any other code goes into result["result"] with an error naming
// the path, and false makes the caller stop before comparing. sw may be null when no description
// was given.
bool readCalibration(CliContext& ctx, const std::string& path, const model::t_software* sw,
                     model::t_version& cal) {
    const int code = cal.read(path, sw);
    if (code == 0) return true;
    ctx.result["result"] = code;
    ctx.error(path + ": read failed with code " + std::to_string(code));
    return false;
}

void reportDifference(CliContext& ctx, const calibration::CalibrationDifference& diff,
                      const model::t_version& a, const model::t_version& b) {
    // Result 0 is set first, then update merges the difference keys into the result, keeping the
    // "a" and "b" the caller stored before.
    ctx.result["result"] = 0;
    ctx.result.update(differenceJson(diff, a, b));
    // The text output gives the name and software changes first, then each line of
    // describeDifference, and "no differences" only when diff.empty() holds.
    if (diff.nameDiffers)
        ctx.say("name: \"" + shownText(a.name()) + "\" -> \"" + shownText(b.name()) + "\"");
    if (diff.softwareDiffers)
        ctx.say("software: " + shownText(a.software()) + " -> " + shownText(b.software()));
    for (const std::string& line : calibration::describeDifference(diff)) ctx.say(shownText(line));
    if (diff.empty()) ctx.say("no differences");
}

// The calibration against what the connected ECU holds, read by the ECU's own description.
int runEcuDiff(CliContext& ctx, DiffOptions o) {
    // A bad or missing port is a usage error; a failed connection is a failed run.
    if (!usePort(ctx, o.port)) return kExitUsage;
    EcuSession session(ctx, {o.port});
    if (!connectOrFail(ctx, session)) return kExitFailed;
    // The description is the one the session got from the ECU, which is why runDiff refuses --kld
    // together with --ecu.
    const model::t_software& sw = *session.software();
    model::t_version a;
    if (!readCalibration(ctx, o.left, &sw, a)) return kExitFailed;
    const auto copy = o.stored ? calibration::EcuCopy::Stored : calibration::EcuCopy::Working;
    // The values read from the ECU form side B, laid out after calibration A and the ECU's
    // description.
    const auto reading = calibration::readEcuValues(session.thread(), a, sw, copy);
    // A failed read stops the command with result 1 and nothing compared.
    if (reading.result != 0) {
        failWith(ctx, 1,
                 std::string("Could not read the ") + calibration::ecuCopyText(copy) + ": " +
                     reading.error + " - nothing compared; check the cable and try again");
        return kExitFailed;
    }
    ctx.result["a"] = o.left;
    // B is recorded as the name of the copy read, not a file path.
    ctx.result["b"] = calibration::ecuCopyText(copy);
    // Without a place in the ECU's memory these are not read and cannot differ.
    ctx.result["not_in_ecu_memory"] = reading.notPlaced;
    if (!reading.notPlaced.empty())
        ctx.say(std::to_string(reading.notPlaced.size()) +
                " parameters have no place in the ECU's memory and are not compared");
    reportDifference(ctx, calibration::compareCalibrations(a, reading.values, &sw), a,
                     reading.values);
    return kExitOk;
}

int runDiff(CliContext& ctx, const DiffOptions& o) {
    if (o.ecu) {
        // With --ecu, a second file or a --kld is a usage error, since B and the description both
        // come from the ECU.
        if (!o.right.empty() || !o.kldFile.empty()) {
            ctx.error(
                "klc diff --ecu compares one calibration with the connected ECU, by the "
                "ECU's own description - give A only");
            return kExitUsage;
        }
        return runEcuDiff(ctx, o);
    }
    if (o.right.empty()) {
        ctx.error("klc diff: B is required - give a second calibration, or --ecu");
        return kExitUsage;
    }
    // Without --kld, sw is never read and description stays null, so both files are read and
    // compared without names, units or shown values.
    model::t_software sw;
    if (!o.kldFile.empty()) {
        const auto read = sw.readDetailed(o.kldFile);
        if (read.code != 0) {
            ctx.result["result"] = read.code;
            ctx.error(o.kldFile + ": " + model::softwareReadErrorText(read));
            return kExitFailed;
        }
    }
    const model::t_software* description = o.kldFile.empty() ? nullptr : &sw;
    model::t_version a, b;
    // Short-circuit order: when A fails, B is not read and the result holds A's code.
    if (!readCalibration(ctx, o.left, description, a) ||
        !readCalibration(ctx, o.right, description, b))
        return kExitFailed;
    ctx.result["a"] = o.left;
    ctx.result["b"] = o.right;
    reportDifference(ctx, calibration::compareCalibrations(a, b, description), a, b);
    return kExitOk;
}

// Joins the klc command that cmd_model.cpp registers (the table runs "klc" first).
void setupKlcDiff(CLI::App& app, CommandRunner& runner) {
    CLI::App* klc = app.get_subcommand("klc");
    auto* diff = klc->add_subcommand("diff", "compare two calibrations parameter by parameter");
    // Shared so the bound option storage stays alive after this function returns, for both the
    // parser and the runner.
    auto o = std::make_shared<DiffOptions>();
    diff->add_option("A", o->left, "first calibration file")->required();
    diff->add_option("B", o->right, "second calibration file (not with --ecu)");
    diff->add_option("--kld", o->kldFile, "software description: names, units, shown values");
    diff->add_flag("--ecu", o->ecu, "compare A with the values the connected ECU holds");
    diff->add_option("--port", o->port, kPortHelp);
    diff->add_flag("--stored", o->stored,
                   "with --ecu: the ECU's stored copy, not the working copy");
    describeCommand(diff,
                    "calstation-cli klc diff old.klc new.klc --kld 930413.kld\n"
                    "  calstation-cli klc diff basic.klc --ecu --port COM1",
                    {"a", "b", "identical", "name", "software", "values", "tables", "differing_ids",
                     "not_in_ecu_memory"});
    // The callback runs only when "klc diff" is chosen; it merely stores the runner, and the work
    // happens later when the runner gets a context, with o captured by value so the options
    // outlive this setup function.
    diff->callback([&runner, o] { runner = [o](CliContext& ctx) { return runDiff(ctx, *o); }; });
}

CommandRegistrar regKlcDiff{"klc diff", setupKlcDiff};

}  // namespace
}  // namespace cs::cli
