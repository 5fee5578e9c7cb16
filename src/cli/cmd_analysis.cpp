// dat dump, dat export, analyze: datalogs on file and the transient wall-film analysis.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "analysis/analysis_plot.h"
#include "analysis/transient_analysis.h"
#include "cli/cli_context.h"
#include "common/atomic_file.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "lang/language.h"
#include "measurement/datalog_file.h"

namespace cs::cli {
namespace {

using nlohmann::json;
namespace an = cs::analysis;
namespace ms = cs::measurement;

// The float as its shortest decimal text, so 0.1f prints as 0.1; NaN and infinities (possible
// in a damaged file) become null.
json number(float value) {
    // NaN and infinities have no JSON number, so they become null.
    if (!std::isfinite(value)) return nullptr;
    const std::string text = ms::floatText(value);
    double d = 0;
    // Reparsing the shortest text gives the double nearest that decimal, so 0.1f is emitted as 0.1
    // rather than its widened value 0.100000001490116. If the text does not parse, d stays 0.
    std::from_chars(text.data(), text.data() + text.size(), d);
    return d;
}

json sampleJson(const ms::t_sample& s) {
    // The column order is fixed: time, speed, petrol time and so on. The fuel-gas flag comes last
    // as an integer, so it never becomes null.
    return json::array({number(s.time), number(s.engineSpeed), number(s.petrolTime), number(s.auxA),
                        number(s.map), number(s.reserved), number(s.coolant),
                        number(s.petrolOffset), number(s.auxB), number(s.injectorGain),
                        int(s.fuelGas)});
}

// Loads a datalog; reports a failure on standard error. Records read before a failure stay.
int loadDatalog(CliContext& ctx, const std::string& file, ms::t_meetdata& into) {
    const int code = into.load(file);
    // count() is taken after the failed load, so the message tells how many records were read
    // before the failure and kept.
    if (code != ms::kDatalogOk)
        ctx.error(file + ": datalog read failed with code " + std::to_string(code) + " after " +
                  std::to_string(into.count()) + " records");
    return code;
}

std::string iniPathOf(const CliContext& ctx) {
    // The file name is matched without regard to case; when nothing matches, the lower-case name
    // in the program folder is used.
    if (auto found = findNoCase(ctx.programDir, "calstation.ini")) return *found;
    return ctx.programDir + "/calstation.ini";
}

struct ExportOptions {
    std::string in;   // datalog
    std::string out;  // CSV file
};

void setupDat(CLI::App& app, CommandRunner& runner) {
    auto* dat = app.add_subcommand("dat", "datalogs (.dat, .TXT)");
    // Exactly one of dump or export must follow dat.
    dat->require_subcommand(1);

    auto* dump = dat->add_subcommand("dump", "print the samples of a datalog");
    // The option target lives in a shared_ptr because the runner lambda reads it after parsing,
    // once this setup function has returned.
    auto dumpFile = std::make_shared<std::string>();
    dump->add_option("FILE", *dumpFile, "datalog file")->required();
    // The callback only stores the work in runner; it runs later, when a CliContext exists.
    dump->callback([&runner, dumpFile] {
        runner = [dumpFile](CliContext& ctx) {
            ms::t_meetdata m;
            const int code = loadDatalog(ctx, *dumpFile, m);
            ctx.result["result"] = code;
            // The samples array is filled even after a failed load, with the records read before
            // the failure.
            auto& samples = ctx.result["samples"] = json::array();
            for (const auto& node : m.nodes()) samples.push_back(sampleJson(node.sample));
            // With --json the samples reach standard output only through the JSON result;
            // otherwise the same data is printed as CSV.
            if (!ctx.json) std::cout << ms::datalogToCsv(m);
            return code == ms::kDatalogOk ? kExitOk : kExitFailed;
        };
    });

    auto* exportCsv = dat->add_subcommand("export", "write a datalog as CSV");
    auto files = std::make_shared<ExportOptions>();
    exportCsv->add_option("FILE", files->in, "datalog file")->required();
    exportCsv->add_option("OUT", files->out, "CSV file")->required();
    exportCsv->callback([&runner, files] {
        runner = [files](CliContext& ctx) {
            const std::string& exportIn = files->in;
            const std::string& exportOut = files->out;
            ms::t_meetdata m;
            const int code = loadDatalog(ctx, exportIn, m);
            ctx.result["result"] = code;
            // Here "samples" is a count, unlike the array that dump emits.
            ctx.result["samples"] = m.count();
            if (code != ms::kDatalogOk) return kExitFailed;
            if (!writeFileAtomic(exportOut, ms::datalogToCsv(m))) {
                ctx.error(exportOut + ": cannot be written");
                // A failed write of the output file is reported with the datalog code for a file
                // that cannot be opened.
                ctx.result["result"] = ms::kDatalogCannotOpen;
                return kExitFailed;
            }
            ctx.say(std::to_string(m.count()) + " samples written to " + exportOut);
            return kExitOk;
        };
    });
}

// Progress bars on standard error when it is a terminal.
struct TerminalProgress : an::AnalysisProgress {
    explicit TerminalProgress(const CliContext& c) : ctx(c) {}
    void setPosition(an::AnalysisBar bar, int position) override {
        // The static phase has no bar; only prepare and dynamic are shown, each on a scale of 0 to
        // 100.
        if (bar == an::AnalysisBar::Static) return;
        ctx.progress(bar == an::AnalysisBar::Prepare ? "prepare" : "dynamic", position, 100);
    }
    const CliContext& ctx;
};

json entriesJson(const std::vector<an::ResultEntry>& entries) {
    json out = json::array();
    for (const auto& e : entries)
        out.push_back({{"temperature", number(e.temperature)},
                       {"x", number(e.x)},
                       {"tau", number(e.tau)},
                       {"error", number(e.error)}});
    return out;
}

void describeResult(CliContext& ctx, const an::AnalysisResult& r) {
    ctx.result["result"] = r.result;
    ctx.result["delaytime_factor"] = number(r.delaytimeFactor);
    // x and tau are references into ctx.result, so the loops below fill the arrays in place.
    auto& x = ctx.result["x_map"] = json::array();
    auto& tau = ctx.result["tau_map"] = json::array();
    for (float v : r.xMap) x.push_back(number(v));
    for (float v : r.tauMap) tau.push_back(number(v));
    ctx.result["segments"] = r.segments;
    ctx.result["accepted"] = r.accepted;
    ctx.result["fitted"] = r.fitted;
    ctx.result["warm_temperature"] = number(r.warmTemperature);
    ctx.result["fitted_points"] = entriesJson(r.fittedPoints);
    ctx.result["x_line"] = {{"a", number(r.xLine.a)}, {"b", number(r.xLine.b)}};
    ctx.result["tau_line"] = {{"a", number(r.tauLine.a)}, {"b", number(r.tauLine.b)}};
    ctx.result["model_point_evaluations"] = r.modelPointEvaluations;
}

an::AnalysisEnvironment environmentFor(const CliContext& ctx, const std::string& out,
                                       const Language& lang) {
    an::AnalysisEnvironment env = an::installationEnvironment(ctx.programDir, iniPathOf(ctx));
    if (!out.empty()) {
        env.resultPath = out;
        const auto folder = std::filesystem::path(out).parent_path();
        // The diagnostics log goes next to the result file: --out run/r.txt gives
        // run/analysis.log, and a bare name such as r.txt gives ./analysis.log.
        env.diagnosticsPath =
            ((folder.empty() ? std::filesystem::path(".") : folder) / "analysis.log").string();
    }
    env.textErrorCreatingResult = lang.message(Msg::ErrorCreatingResult);
    env.textFewTransients = lang.message(Msg::FewTransients);
    return env;
}

Language languageOf(const CliContext& ctx) {
    IniFile ini;
    ini.load(iniPathOf(ctx));
    Language lang;
    // Without a language file, lang keeps its defaults. The language index comes from
    // Settings/Language in the main ini, defaulting to 0.
    if (auto file = findNoCase(ctx.programDir, Language::kFileName))
        lang.load(*file, static_cast<int>(ini.getInt("Settings", "Language", 0)));
    return lang;
}

struct AnalyzeOptions {
    std::string in;
    std::string out;   // result file
    std::string plot;  // SVG picture, when asked for
};

void setupAnalyze(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("analyze", "transient wall-film analysis of a datalog");
    auto o = std::make_shared<AnalyzeOptions>();
    cmd->add_option("IN", o->in, "datalog (.dat or .TXT)")->required();
    cmd->add_option("--out", o->out,
                    "result file (default: data/result.txt in the program folder)");
    cmd->add_option("--plot", o->plot, "write the fitted points and lines as an SVG picture");
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            const std::string &in = o->in, &out = o->out, &plot = o->plot;
            ms::t_meetdata m;
            const int loaded = loadDatalog(ctx, in, m);
            // Unlike dat dump, the analysis never runs on a partly read datalog.
            if (loaded != ms::kDatalogOk) {
                ctx.result["result"] = loaded;
                return kExitFailed;
            }
            const Language lang = languageOf(ctx);
            // ScriptedDialogs collects the analysis' messages instead of asking the user; they are
            // printed as errors once the run ends.
            ScriptedDialogs dialogs;
            TerminalProgress progress(ctx);
            an::AnalysisEnvironment env = environmentFor(ctx, out, lang);
            env.dialogs = &dialogs;
            env.progress = &progress;
            const an::AnalysisResult r = an::runTransientAnalysis(m, env);
            // The progress line is closed before the dialog messages, so they do not overwrite it.
            ctx.progressDone();
            for (const auto& entry : dialogs.log) ctx.error(entry.text);
            describeResult(ctx, r);
            // describeResult has already filled every key, so a failed analysis still reports its
            // numbers; the result file path and text come only on success.
            if (r.result != an::kAnalysisOk) return kExitFailed;
            ctx.result["result_file"] = env.resultPath;
            if (!ctx.json) std::cout << r.resultText;
            // The SVG is written only after a successful analysis and after the result text is
            // printed. If the picture cannot be written, the exit is a failure although the result
            // file exists.
            if (!plot.empty() && !writeFileAtomic(plot, an::renderAnalysisSvg(r))) {
                ctx.error(plot + ": cannot be written");
                return kExitFailed;
            }
            return kExitOk;
        };
    });
}

// Each registrar puts its setup function under the command word given.
CommandRegistrar regDat{"dat", setupDat};
CommandRegistrar regAnalyze{"analyze", setupAnalyze};

}  // namespace
}  // namespace cs::cli
