// kld dump, klc dump, klc import-text: software descriptions and calibrations on file.
#include <cerrno>
#include <cstring>
#include <iostream>

#include <map>

#include "cli/cli_checks.h"
#include "cli/cli_context.h"
#include "cli/json/model_json.h"
#include "common/numtext.h"
#include "model/conversion.h"
#include "model/software.h"
#include "model/software_loader.h"
#include "model/version.h"

namespace cs::cli {
namespace {

using nlohmann::json;

// The physical values the parameter can hold, lowest first.
std::pair<double, double> physicalRange(const model::ParameterDescription& p) {
    // The raw limits come from the description; without a linear conversion they are returned
    // unchanged as low and high.
    const model::RawRange r = model::rawRange(p);
    double low = static_cast<double>(r.lowest), high = static_cast<double>(r.highest);
    if (p.conversion == model::kConversionLinear) {
        low = model::toPhysical(p, static_cast<int32_t>(r.lowest));
        high = model::toPhysical(p, static_cast<int32_t>(r.highest));
        // A falling conversion gives the lowest raw value the higher physical value. For example,
        // 100 and -27.5 are swapped to -27.5 to 100, so low is never above high.
        if (low > high) std::swap(low, high);
    }
    return {low, high};
}

void describeSoftware(CliContext& ctx, const model::t_software& sw) {
    ctx.result.update(softwareJson(sw));
    // Minimum and maximum are added by position: entry i is taken to be the i-th parameter of
    // inFileOrder.
    auto& params = ctx.result["parameters"];
    size_t i = 0;
    for (const auto* p : sw.parameters.inFileOrder()) {
        const auto [low, high] = physicalRange(*p);
        params[i]["minimum"] = physicalJson(*p, low);
        params[i]["maximum"] = physicalJson(*p, high);
        ++i;
        // The address is printed as at least six hex digits, for example 0x01A2F0.
        ctx.say(cformat("parameter %d %s kind %d size %d address 0x%06X range %.7g to %.7g %s",
                        p->id, shownText(p->name).c_str(), p->kind, p->size,
                        static_cast<unsigned>(p->address), low, high, shownText(p->unit).c_str()));
    }
    for (const auto* g : sw.groups.inFileOrder()) {
        ctx.say("group " + shownText(g->name()) + " (" + std::to_string(g->memberCount()) +
                " members)");
    }
    for (const auto* t : sw.tables.inFileOrder()) {
        ctx.say("table " + std::to_string(t->id) + " elements " + std::to_string(t->elementCount));
    }
    for (const auto* e : sw.enums.inFileOrder()) {
        ctx.say("enum " + shownText(e->name) + " = " + std::to_string(e->value));
    }
}

// The description of every id of a kind, the first in file order as the upload takes it.
std::map<int32_t, const model::ParameterDescription*> describedIds(const model::t_software& sw,
                                                                   int32_t kind) {
    // emplace leaves an existing key untouched, so for two parameters of id 12 the first in file
    // order is kept.
    std::map<int32_t, const model::ParameterDescription*> out;
    for (const auto* p : sw.parameters.inFileOrder())
        if (p->kind == kind) out.emplace(p->id, p);
    return out;
}

// Name, unit and physical value of a raw value of the calibration, when described.
void nameEntry(json& entry, const model::ParameterDescription* p, const std::vector<int32_t>& raws,
               bool table) {
    // Without a description the entry gets no name, unit or physical value, and only the fields
    // from calibrationJson remain.
    if (!p) return;
    entry["name"] = shownText(p->name);
    entry["unit"] = shownText(p->unit);
    json values = json::array();
    for (int32_t raw : raws) values.push_back(physicalJson(*p, model::toPhysical(*p, raw)));
    // A table gives an array of physical values; a single value gives its one physical value.
    entry["physical"] = table ? values : values.at(0);
}

std::string valuesText(const model::ParameterDescription& p, const std::vector<int32_t>& raws) {
    std::string out;
    for (int32_t raw : raws)
        out += (out.empty() ? "" : " ") + physicalText(p, model::toPhysical(p, raw));
    return out + (p.unit.empty() ? "" : " " + shownText(p.unit));
}

void describeCalibration(CliContext& ctx, const model::t_version& cal,
                         const model::t_software& sw) {
    ctx.result.update(calibrationJson(cal));
    ctx.say("calibration \"" + shownText(cal.name()) + "\" for software " +
            shownText(cal.software()));
    // Values and tables are looked up in separate maps, so one id number can name both a value and
    // a table.
    const auto valueIds = describedIds(sw, model::kKindValue);
    const auto tableIds = describedIds(sw, model::kKindTable);
    // Returns nullptr for an undescribed id. Without --kld the description is empty and every
    // lookup misses.
    auto find = [](const auto& ids, int32_t id) {
        auto it = ids.find(id);
        return it == ids.end() ? nullptr : it->second;
    };
    size_t i = 0;
    for (const auto* v : cal.valuesInFileOrder()) {
        const auto* p = find(valueIds, v->id);
        nameEntry(ctx.result["values"][i++], p, {v->value}, false);
        ctx.say("value " + std::to_string(v->id) + " = " + std::to_string(v->value) +
                (p ? "  " + shownText(p->name) + " = " + valuesText(*p, {v->value}) : ""));
    }
    // The tables array has its own numbering, starting again at 0.
    i = 0;
    for (const auto* t : cal.tablesInFileOrder()) {
        const auto* p = find(tableIds, t->id);
        nameEntry(ctx.result["tables"][i++], p, t->elements, true);
        ctx.say("table " + std::to_string(t->id) + " (" + std::to_string(t->elements.size()) +
                " elements)" +
                (p ? "  " + shownText(p->name) + " = [" + valuesText(*p, t->elements) + "]" : ""));
    }
    ctx.say(cal.isValid() ? "valid calibration" : "not a valid calibration");
}

// Reads the description named by --kld; false after reporting the failure.
bool readDescription(CliContext& ctx, const std::string& path, model::t_software& sw) {
    // A code of 0 means success; any other code is stored as the result and explained with
    // softwareReadErrorText.
    const auto read = sw.readDetailed(path);
    if (read.code == 0) return true;
    ctx.result["result"] = read.code;
    ctx.error(path + ": " + model::softwareReadErrorText(read) +
              " - check that it is a software description (.kld)");
    return false;
}

// Applies the text file to the calibration file and writes it back.
int importText(CliContext& ctx, const model::t_software& sw, const std::string& calFile,
               const std::string& textFile, bool overwrite) {
    // Read, import, then write: the calibration file is rewritten only after both earlier steps
    // succeed.
    model::t_version cal;
    if (int code = cal.read(calFile, &sw); code != 0) {
        ctx.result["result"] = code;
        ctx.error(calFile + ": read failed with code " + std::to_string(code) +
                  " - check that it is a calibration (.klc) of this software");
        return kExitFailed;
    }
    // With overwrite false the import keeps values the calibration already holds. applied is
    // recorded even when the step below fails.
    const auto imported = cal.importParameterTexts(textFile, sw, overwrite);
    ctx.result["applied"] = imported.applied;
    // When the text file cannot be opened, the message uses the system text for errno and the
    // calibration file is left as it was.
    if (!imported.opened) {
        ctx.result["result"] = 1;
        ctx.error(textFile + ": " + std::strerror(errno) + " - check the name and the folder");
        return kExitFailed;
    }
    // The calibration is written back to its own path, replacing the file read above.
    const int code = cal.write(calFile);
    ctx.result["result"] = code;
    if (code != 0) {
        ctx.error(calFile + ": cannot be written - check the folder's permissions");
        return kExitFailed;
    }
    ctx.say(std::to_string(imported.applied) + " lines applied");
    return kExitOk;
}

void setupKld(CLI::App& app, CommandRunner& runner) {
    auto* kld = app.add_subcommand("kld", "software descriptions (.kld)");
    // Exactly one of the subcommands below must follow kld.
    kld->require_subcommand(1);
    auto* dump = kld->add_subcommand("dump", "print a software description in file order");
    auto file = std::make_shared<std::string>();
    dump->add_option("FILE", *file, "description file")->required();
    describeCommand(dump, "calstation-cli kld dump software/930413/930413.kld",
                    {"identification", "parameters", "groups", "tables", "enums"});
    dump->callback([&runner, file] {
        runner = [file](CliContext& ctx) {
            // A file that fails the input check gets result -1 and is never read.
            if (!checkInputFile(ctx, *file, FileKind::Description)) {
                ctx.result["result"] = -1;
                return kExitFailed;
            }
            model::t_software sw;
            const auto read = sw.readDetailed(*file);
            ctx.result["result"] = read.code;
            if (read.code != 0)
                ctx.error(*file + ": " + model::softwareReadErrorText(read) +
                          " - the file is damaged or not a software description");
            describeSoftware(ctx, sw);  // what was read before a failure
            return read.code == 0 ? kExitOk : kExitFailed;
        };
    });
}

struct KlcDumpOptions {
    std::string file;
    std::string kldFile;  // resolves the names of old files
};

struct ImportOptions {
    std::string calFile;
    std::string textFile;
    std::string kldFile;
    bool noOverwrite = false;
};

void setupKlc(CLI::App& app, CommandRunner& runner) {
    auto* klc = app.add_subcommand("klc", "calibrations (.klc)");
    klc->require_subcommand(1);

    auto* dump = klc->add_subcommand("dump", "print a calibration in file order");
    auto o = std::make_shared<KlcDumpOptions>();
    dump->add_option("FILE", o->file, "calibration file")->required();
    dump->add_option("--kld", o->kldFile,
                     "description that names the values, gives their physical values and units, "
                     "and resolves parameter names of old files");
    describeCommand(dump, "calstation-cli klc dump --kld software/930413/930413.kld basic.klc",
                    {"name", "software", "values", "tables", "valid", "unresolved"});
    dump->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            const std::string &file = o->file, &kldFile = o->kldFile;
            if (!checkInputFile(ctx, file, FileKind::Calibration)) {
                ctx.result["result"] = -1;
                return kExitFailed;
            }
            model::t_software sw;
            // --kld is optional here. Without it, sw stays empty: values print without names, and
            // names of old files cannot be resolved.
            if (!kldFile.empty() && !readDescription(ctx, kldFile, sw)) return kExitFailed;
            model::t_version cal;
            std::vector<std::string> unresolved;
            // Names the read could not match to the description are collected rather than failing
            // the read.
            const int code = cal.read(file, &sw, &unresolved);
            ctx.result["result"] = code;
            if (code != 0)
                ctx.error(file + ": read failed with code " + std::to_string(code) +
                          " - the file is damaged or not a calibration");
            // The calibration is described even after a failed read, showing what was read.
            describeCalibration(ctx, cal, sw);
            // The unresolved array is always present, even when it is empty.
            auto& names = ctx.result["unresolved"] = json::array();
            for (const auto& name : unresolved) {
                names.push_back(shownText(name));
                ctx.error("parameter not in the description, value skipped: " + shownText(name));
            }
            return code == 0 ? kExitOk : kExitFailed;
        };
    });

    auto* import =
        klc->add_subcommand("import-text", "apply a parameter text file to a calibration");
    auto in = std::make_shared<ImportOptions>();
    import->add_option("CAL", in->calFile, "calibration file, written back")->required();
    import->add_option("TEXT", in->textFile, "text file of name and value lines")->required();
    import->add_option("--kld", in->kldFile, "software description")->required();
    import->add_flag("--no-overwrite", in->noOverwrite,
                     "keep values the calibration already holds");
    describeCommand(import,
                    "calstation-cli klc import-text my.klc values.txt --kld "
                    "software/930413/930413.kld",
                    {"applied"});
    import->callback([&runner, in] {
        runner = [in](CliContext& ctx) {
            model::t_software sw;
    // The description is required for an import, and a failed read ends the command before the
    // calibration is touched.
    if (!readDescription(ctx, in->kldFile, sw)) return kExitFailed;
    // The --no-overwrite flag is negated into the overwrite argument.
    return importText(ctx, sw, in->calFile, in->textFile, !in->noOverwrite);
};
}  // namespace
);
}  // namespace cs::cli

// As in the other command files, these namespace-scope objects pass each name and setup function
// to CommandRegistrar.
CommandRegistrar regKld{"kld", setupKld};
CommandRegistrar regKlc{"klc", setupKlc};

}  // namespace
}  // namespace cs::cli
