// static: the static gain correction on the connected ECU, the stages started in turn.
#include <chrono>
#include <iostream>
#include <regex>

#include "calibration/parameter_writer.h"
#include "cli/cli_checks.h"
#include "cli/ecu_session.h"
#include "cli/json/model_json.h"
#include "comm/static_mode.h"
#include "common/ini_file.h"
#include "common/numtext.h"
#include "common/paths.h"
#include "correction/static_procedure.h"
#include "correction/static_result.h"
#include "model/software_loader.h"
#include "model/version.h"

namespace cs::cli {
namespace {

// A fixed 15 s for the line to come back during a stage, unlike datalog, which uses the connect
// time-out.
constexpr auto kReconnectLimit = std::chrono::seconds(15);

// The defaults cover all four stages, 0 to 3.
struct StageRange {
    int first = 0;
    int last = 3;
};

// "0-3", "2-3" or "1".
std::optional<StageRange> parseStages(const std::string& text) {
    // Accepts one digit 0 to 3, optionally followed by a dash and a second digit, with spaces
    // allowed: "2" gives 2 to 2, " 1 - 3 " gives 1 to 3, and "4" or "0-4" are rejected.
    static const std::regex form(R"(^\s*([0-3])\s*(?:-\s*([0-3]))?\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    StageRange r;
    // The regex guarantees a single digit, so stoi cannot fail here.
    r.first = std::stoi(m[1]);
    r.last = m[2].matched ? std::stoi(m[2]) : r.first;
    // A reversed range such as "3-1" is rejected.
    if (r.last < r.first) return std::nullopt;
    return r;
}

const char* kindName(int stage) {
    return correction::isGainStage(stage) ? "gain" : "dead_time";
}

// The static page on standard error: what the procedure shows in its two edits.
struct ProgressPage : correction::StaticDisplaySink {
    // runStage sets this before each stage, so the printed lines carry the stage that is running.
    int stage = correction::kStagePrepare;
    void apply(const correction::StaticDisplayUpdate& u) override {
        // Only fields present and not empty are printed; an update may carry one, both or neither.
        if (u.targetMap && !u.targetMap->empty())
            std::cerr << "stage " << stage << ": target MAP " << *u.targetMap << "\n";
        if (u.petrolReference && !u.petrolReference->empty())
            std::cerr << "stage " << stage << ": petrol reference " << *u.petrolReference
                      << ", switched to gas\n";
    }
};

struct CorrectedValues {
    float gain = 0;
    float deadTime = 0;
};

// The new-style setting chooses which live gain field counts as the gain; the dead time is the
// same field either way.
CorrectedValues readBack(comm::TComThread& t, bool newStyle) {
    const measurement::LiveDisplayValues v = t.display.read();
    return {newStyle ? v.injectorGain : v.gainFactor, v.deadTimeCorrection};
}

class StaticRun {
  public:
    StaticRun(EcuSession& session, comm::StaticMode& mode, ProgressPage& page,
              std::chrono::seconds stageLimit)
        : session_(session), mode_(mode), page_(page), stageLimit_(stageLimit) {}

    // Runs one stage to its end; "finished", "stopped" (time limit) or "disconnected".
    std::string runStage(int stage) {
        // The same press starts the stage here and, at the deadline below, stops it.
        auto& c = mode_.controller();
        page_.stage = stage;
        c.press();
        std::cerr << "stage " << stage << " (" << kindName(stage) << "): started\n";
        const auto deadline = std::chrono::steady_clock::now() + stageLimit_;
        int corrections = 0;
        auto lastConnected = std::chrono::steady_clock::now();
        while (true) {
            // The end test comes before the connection and deadline checks, so a stage that ends
            // within its last wait counts as finished.
            const bool ended = waitForEnd(std::chrono::milliseconds(250));
            reportCorrections(stage, corrections);
            if (ended) break;
            // A failed read drops the line and the thread searches again; the stage goes on
            // once it is back.
            const auto now = std::chrono::steady_clock::now();
            // Each wait refreshes lastConnected while the line is up. A line gone for more than 15
            // s ends the stage as disconnected, with no further press.
            if (session_.thread().connected())
                lastConnected = now;
            else if (now - lastConnected > kReconnectLimit)
                return "disconnected";
            if (now >= deadline) {
                std::cerr << "stage " << stage << ": not steady in time, stopped\n";
                // After the stopping press, the end is waited for at most 5 s, and "stopped" is
                // returned whether or not it came.
                c.press();
                waitForEnd(std::chrono::seconds(5));
                return "stopped";
            }
        }
        if (c.showReadyIfRequested(session_.dialogs()))
            std::cerr << "stage " << stage << ": " << c.readyText() << "\n";
        return "finished";
    }

  private:
    // A stage has ended when the controller is waiting and no longer running. The wait returns
    // early once that holds, otherwise after the limit.
    bool waitForEnd(std::chrono::milliseconds limit) {
        auto& c = mode_.controller();
        return session_.bridge().waitUntil(
            [&] {
                const auto s = c.status();
                return s.waiting && !s.running;
            },
            limit);
    }
    // A correction is reported one wait later, once the thread has read the new value back.
    void reportCorrections(int stage, int& shown) {
        // Example: the count goes from 0 to 1 in one wait; pending_ is set and nothing is printed.
        // In the next wait, due is true and the read-back gain and dead time are printed.
        const int now = mode_.controller().status().corrections;
        const bool due = pending_;
        pending_ = now != shown;
        shown = now;
        if (!due) return;
        const bool newStyle = mode_.controller().settings().newStyleFactor;
        const CorrectedValues v = readBack(session_.thread(), newStyle);
        std::cerr << "stage " << stage << ": corrected, gain " << formatFixed(v.gain, 3)
                  << ", dead time " << formatFixed(v.deadTime, 3) << " ms\n";
    }

    EcuSession& session_;
    comm::StaticMode& mode_;
    // pending_ lives as long as the run and carries over between stages, while the shown count is
    // local to each runStage.
    bool pending_ = false;
    ProgressPage& page_;
    std::chrono::seconds stageLimit_;
};

// The switch-over values the calibration builder puts aside, as the basic calibration of the
// connected software holds them: what the result step restores. 0 where not described.
void putAsideFromBasic(const CliContext& ctx, EcuSession& session,
                       correction::StaticResultValues& values) {
    const model::t_software* sw = session.software();
    const link::Identification* id = session.thread().identification();
    if (!sw || !id) return;
    // The folder name comes from the identified software. An empty name or an unreadable basic.klc
    // is reported, and the values are left as they were.
    const std::string folder = model::softwareFolderName(id->software);
    model::t_version basic;
    if (folder.empty() ||
        basic.read(resolveNoCase(ctx.programDir, "software/" + folder + "/basic.klc"), sw) != 0) {
        ctx.error("The basic calibration of " + id->software +
                  " cannot be read: its switch-over values are written as 0");
        return;
    }
    // The writer is used only as a reader through physicalOf, so its assignment list stays unused.
    std::vector<calibration::Assignment> unused;
    const calibration::ParameterWriter reader(basic, *sw, unused);
    // Filled by index from putAsideTable, so that table must list its entries in this same order
    // and hold no more than these five.
    double* targets[] = {&values.soRpmMin, &values.soPressionCollecteurMax,
                         &values.soSwitchdelayToLpgDelay, &values.tempoMaxiPwrl,
                         &values.tempoMiniPwrl};
    const auto table = calibration::putAsideTable();
    for (size_t i = 0; i < table.size(); ++i) *targets[i] = reader.physicalOf(table[i].id);
}

// Appends the static result lines to the results file; false (and said) when it cannot.
bool appendResults(CliContext& ctx, EcuSession& session, const std::string& resultFile,
                   bool newStyle, const CorrectedValues& corrected) {
    correction::StaticResultValues values;
    values.newStyleFactor = newStyle;
    values.gain = corrected.gain;
    values.deadTime = corrected.deadTime;
    // The put-aside values are filled in just before appending, so the basic calibration is read
    // only when a complete run is kept.
    putAsideFromBasic(ctx, session, values);
    // Set before the append, so the result names the file even when the append fails.
    ctx.result["result_file"] = resultFile;
    if (correction::appendStaticResults(resultFile, values)) return true;
    failWith(ctx, 1, session.language().message(Msg::ErrorCreatingResult) + ": " + resultFile);
    return false;
}

int runStatic(CliContext& ctx, const std::string& port, StageRange range, int stageSeconds,
              const std::string& resultFile) {
    IniFile ini;
    if (!loadMainIni(ctx, ini)) {
        ctx.result["result"] = 1;
        return kExitFailed;
    }
    // The settings are read before the session, so newStyleFactor is fixed for the whole run.
    const correction::StaticSettings settings = correction::readStaticSettings(ini);

    EcuSession session(ctx, {port});
    ProgressPage page;
    comm::StaticModeOptions options;
    options.display = &page;
    // The static mode is built and installed before connecting, with page as its display sink.
    comm::StaticMode mode(session.thread(), settings, options);
    mode.install();
    if (!connectOrFail(ctx, session)) return kExitFailed;
    auto& t = session.thread();
    auto& c = mode.controller();
    // After entering the page, the controller has 10 s to reach its waiting state; otherwise the
    // run ends as Disconnected before any stage.
    mode.enterPage(true);
    if (!session.bridge().waitUntil([&] { return c.status().waiting; }, std::chrono::seconds(10))) {
        failWith(ctx, 1, "Disconnected");
        return kExitFailed;
    }
    // The controller starts at the first asked stage, matching the loop's stage numbers below.
    c.startNextAt(range.first);

    StaticRun run(session, mode, page, std::chrono::seconds(stageSeconds));
    nlohmann::json stages = nlohmann::json::array();
    bool allFinished = true;
    // Stages run in order and the first that does not finish ends the loop. Example: with --stages
    // 1-3 and stage 2 stopped, stages holds 1 and 2, and stage 3 never runs.
    for (int stage = range.first; stage <= range.last; ++stage) {
        const std::string end = run.runStage(stage);
        // The values are read after each stage so each entry records what that stage left.
        const CorrectedValues v = readBack(t, settings.newStyleFactor);
        stages.push_back({{"stage", stage},
                          {"kind", kindName(stage)},
                          {"result", end},
                          {"gain", floatJson(v.gain)},
                          {"dead_time", floatJson(v.deadTime)},
                          {"corrections", c.status().corrections}});
        if (end != "finished") {
            allFinished = false;
            break;
        }
    }
    // The page is left before the link is claimed and released, as the comment below relies on.
    mode.leavePage();
    t.claimLink();  // the last static pass has ended
    t.releaseLink();

    // The final values are reported even for an unfinished run, but are appended only when every
    // stage finished.
    const CorrectedValues final = readBack(t, settings.newStyleFactor);
    ctx.result["result"] = allFinished ? 0 : 1;
    ctx.result["gain"] = floatJson(final.gain);
    ctx.result["dead_time"] = floatJson(final.deadTime);
    // The reported parameter name follows the same new-style setting as readBack.
    ctx.result["gain_parameter"] =
        settings.newStyleFactor ? "Gain_petrol_injectors" : "Gain_factor";
    ctx.result["stages"] = stages;
    ctx.say(std::string(settings.newStyleFactor ? "Gain_petrol_injectors" : "Gain_factor") + " " +
            formatFixed(final.gain, 3) + ", Dead_time_petrol_correction " +
            formatFixed(final.deadTime, 3) + " ms");
    if (!allFinished) {
        // Half-corrected values are not offered to the calibration.
        failWith(ctx, 1, "Static correction not completed; nothing added to " + resultFile);
        return kExitFailed;
    }
    if (!appendResults(ctx, session, resultFile, settings.newStyleFactor, final))
        return kExitFailed;
    ctx.say("Added to " + resultFile);
    return kExitOk;
}

struct StaticOptions {
    std::string port;
    std::string stages = "0-3";
    // An unsteady stage is stopped after 600 s unless --stage-timeout says otherwise;
    // PositiveNumber keeps the value above 0.
    int stageSeconds = 600;
    std::string resultFile;  // empty: data/result.txt of the program folder
};

void setupStatic(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("static", "static gain correction on the connected ECU");
    auto o = std::make_shared<StaticOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    cmd->add_option("--result", o->resultFile,
                    "results file to append to (default data/result.txt)");
    cmd->add_option("--stages", o->stages, "stages to run in turn, e.g. 0-3 or 2");
    cmd->add_option("--stage-timeout", o->stageSeconds,
                    "seconds before an unsteady stage is stopped")
        ->check(CLI::PositiveNumber);
    describeCommand(cmd, "calstation-cli static --port COM1 --stages 0-3",
                    {"gain", "dead_time", "gain_parameter", "stages", "result_file"});
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            // The stages are parsed before the port is checked, so a bad range is a usage error
            // with nothing opened.
            const auto range = parseStages(o->stages);
            if (!range) {
                ctx.error("--stages: expected a stage 0 to 3 or a range such as 0-3");
                return kExitUsage;
            }
            if (!usePort(ctx, o->port)) return kExitUsage;
            // The default results file is resolved under the program folder.
            const std::string out = o->resultFile.empty()
                                        ? resolveNoCase(ctx.programDir, "data/result.txt")
                                        : o->resultFile;
            return runStatic(ctx, o->port, *range, o->stageSeconds, out);
        };
    });
}

// Registers the static command by name with its setup function, as in the other command files.
CommandRegistrar regStatic{"static", setupStatic};

}  // namespace
}  // namespace cs::cli
