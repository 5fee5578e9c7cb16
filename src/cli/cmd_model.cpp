// kld dump, klc dump, klc import-text: software descriptions and calibrations on file.
#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/cli_context.h"
#include "cli/json/model_json.h"
#include "common/numtext.h"
#include "model/software.h"
#include "model/software_loader.h"
#include "model/version.h"

namespace cs::cli {
namespace {

using nlohmann::json;

void describeSoftware(CliContext& ctx, const model::t_software& sw) {
    ctx.result.update(softwareJson(sw));
    if (ctx.json) return;
    for (const auto* p : sw.parameters.inFileOrder()) {
        ctx.say(cformat("parameter %d %s kind %d size %d address 0x%06X unit %s", p->id,
                        shownText(p->name).c_str(), p->kind, p->size,
                        static_cast<unsigned>(p->address), shownText(p->unit).c_str()));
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

void describeCalibration(CliContext& ctx, const model::t_version& cal) {
    ctx.result.update(calibrationJson(cal));
    ctx.say("calibration \"" + shownText(cal.name()) + "\" for software " +
            shownText(cal.software()));
    for (const auto* v : cal.valuesInFileOrder()) {
        ctx.say("value " + std::to_string(v->id) + " = " + std::to_string(v->value));
    }
    for (const auto* t : cal.tablesInFileOrder()) {
        ctx.say("table " + std::to_string(t->id) + " (" + std::to_string(t->elements.size()) +
                " elements)");
    }
    ctx.say(cal.isValid() ? "valid calibration" : "not a valid calibration");
}

// Reads the description named by --kld; false after reporting the failure.
bool readDescription(CliContext& ctx, const std::string& path, model::t_software& sw) {
    const auto read = sw.readDetailed(path);
    if (read.code == 0) return true;
    ctx.result["result"] = read.code;
    ctx.error(path + ": " + model::softwareReadErrorText(read));
    return false;
}

// Applies the text file to the calibration file and writes it back.
int importText(CliContext& ctx, const model::t_software& sw, const std::string& calFile,
               const std::string& textFile, bool overwrite) {
    model::t_version cal;
    if (int code = cal.read(calFile, &sw); code != 0) {
        ctx.result["result"] = code;
        ctx.error(calFile + ": read failed with code " + std::to_string(code));
        return kExitFailed;
    }
    const auto imported = cal.importParameterTexts(textFile, sw, overwrite);
    ctx.result["applied"] = imported.applied;
    if (!imported.opened) {
        ctx.result["result"] = 1;
        ctx.error(textFile + ": " + std::strerror(errno));
        return kExitFailed;
    }
    const int code = cal.write(calFile);
    ctx.result["result"] = code;
    if (code != 0) {
        ctx.error(calFile + ": cannot be written");
        return kExitFailed;
    }
    ctx.say(std::to_string(imported.applied) + " lines applied");
    return kExitOk;
}

void setupKld(CLI::App& app, CommandRunner& runner) {
    auto* kld = app.add_subcommand("kld", "software descriptions (.kld)");
    kld->require_subcommand(1);
    auto* dump = kld->add_subcommand("dump", "print a software description in file order");
    auto file = std::make_shared<std::string>();
    dump->add_option("FILE", *file, "description file")->required();
    dump->callback([&runner, file] {
        runner = [file](CliContext& ctx) {
            model::t_software sw;
            const auto read = sw.readDetailed(*file);
            ctx.result["result"] = read.code;
            if (read.code != 0) ctx.error(*file + ": " + model::softwareReadErrorText(read));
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
    dump->add_option("--kld", o->kldFile, "description that resolves parameter names of old files");
    dump->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            const std::string &file = o->file, &kldFile = o->kldFile;
            model::t_software sw;
            if (!kldFile.empty() && !readDescription(ctx, kldFile, sw)) return kExitFailed;
            model::t_version cal;
            std::vector<std::string> unresolved;
            const int code = cal.read(file, &sw, &unresolved);
            ctx.result["result"] = code;
            if (code != 0) ctx.error(file + ": read failed with code " + std::to_string(code));
            describeCalibration(ctx, cal);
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
    import->callback([&runner, in] {
        runner = [in](CliContext& ctx) {
            model::t_software sw;
    if (!readDescription(ctx, in->kldFile, sw)) return kExitFailed;
    return importText(ctx, sw, in->calFile, in->textFile, !in->noOverwrite);
};
}  // namespace
);
}  // namespace cs::cli

CommandRegistrar regKld{"kld", setupKld};
CommandRegistrar regKlc{"klc", setupKlc};

}  // namespace
}  // namespace cs::cli
