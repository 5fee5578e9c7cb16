// watch: live values of the connected ECU, printed as they change until Ctrl-C.
#include <chrono>
#include <iostream>
#include <thread>

#include "cli/ecu_session.h"
#include "cli/interruption.h"
#include "cli/json/model_json.h"
#include "cli/parameter_access.h"
#include "common/numtext.h"
#include "model/conversion.h"

namespace cs::cli {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct WatchOptions {
    std::string port;
    std::vector<int> ids;
    std::vector<std::string> names;
    // --interval-ms is limited to 10 to 60000 ms by setupWatch.
    int intervalMs = 200;
    double seconds = 0;  // 0: until Ctrl-C
};

// Pairs the description used for naming and conversion with a copy from readPlace used for the
// reads.
struct Watched {
    const model::ParameterDescription* description;
    model::ParameterDescription at;  // where it is read
    // Empty until the first read, so the first successful pass always counts as changed and is
    // printed.
    std::optional<int32_t> last;
};

// The parameters asked for; empty after saying which one cannot be watched.
std::vector<Watched> watchedParameters(CliContext& ctx, EcuSession& session,
                                       const WatchOptions& o) {
    std::vector<const model::ParameterDescription*> found;
    // Ids come first, then names, so the printed order is ids then names, each in the order given.
    for (int id : o.ids) found.push_back(findParameter(ctx, session, id, {}));
    for (const auto& name : o.names) found.push_back(findParameter(ctx, session, 0, name));
    std::vector<Watched> out;
    const model::AddressMapping mapping = ecuMapping(session.thread());
    for (const auto* p : found) {
        // One parameter that is not found empties the whole list; the existing comment places the
        // message with findParameter.
        if (!p) return {};
        if (p->kind == model::kKindTable) {
            ctx.error(shownText(p->name) + " is a table - read it with read --name " +
                      shownText(p->name));
            return {};
        }
        // readPlace uses the ECU's address mapping taken once above, so the places are fixed for
        // the whole watch.
        out.push_back({p, readPlace(*p, mapping, false), std::nullopt});
    }
    return out;
}

// One pass over the parameters; true when a value differs from the pass before. A failed read
// ends the watch (1).
int readPass(comm::TComThread& t, std::vector<Watched>& list, bool& changed) {
    // changed ends true when any parameter differs from its last value.
    changed = false;
    for (auto& w : list) {
        int32_t raw = 0;
        // Stops at the first failing read; entries before it in the pass already hold their new
        // values.
        if (readRaw(t, w.at, raw) != 0) return 1;
        changed = changed || w.last != raw;
        w.last = raw;
    }
    return 0;
}

void printPass(const CliContext& ctx, const std::vector<Watched>& list, double seconds) {
    // In JSON mode, each changed pass is one object on its own line, keyed by parameter name.
    if (ctx.json) {
        json values = json::object();
        for (const auto& w : list)
            values[shownText(w.description->name)] =
                physicalJson(*w.description, model::toPhysical(*w.description, *w.last));
        std::cout << json{{"time", floatJson(static_cast<float>(seconds))}, {"values", values}}
                  << std::endl;
        return;
    }
    // Example line: "    1.25 s  Engine_speed 850 rpm".
    std::string line = cformat("%8.2f s", seconds);
    for (const auto& w : list)
        line += "  " + shownText(w.description->name) + " " +
                physicalText(*w.description, model::toPhysical(*w.description, *w.last)) + " " +
                shownText(w.description->unit);
    std::cout << line << std::endl;
}

int runWatch(CliContext& ctx, WatchOptions o) {
    // The parameter check comes before the port check and the connection.
    if (o.ids.empty() && o.names.empty()) {
        ctx.error("watch: no parameter given - name them with --name or --id");
        return kExitUsage;
    }
    if (!usePort(ctx, o.port)) return kExitUsage;
    InterruptWatch interrupt;
    EcuSession session(ctx, {o.port});
    if (!connectOrFail(ctx, session)) return kExitFailed;
    auto list = watchedParameters(ctx, session, o);
    if (list.empty()) {
        ctx.result["result"] = 1;
        return kExitFailed;
    }
    const auto start = Clock::now();
    long passes = 0, printed = 0;
    // The loop ends on Ctrl-C or, with --seconds above 0, once that time has passed.
    while (!InterruptWatch::requested()) {
        // Elapsed is taken before the reads, so the printed time is when the pass began.
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (o.seconds > 0 && elapsed >= o.seconds) break;
        bool changed = false;
        // A failed read ends the command at once, without the passes, changes or end fields.
        if (readPass(session.thread(), list, changed) != 0) {
            failWith(ctx, 1, "Disconnected: the ECU stopped answering - check the cable");
            return kExitFailed;
        }
        ++passes;
        if (changed) {
            printPass(ctx, list, elapsed);
            ++printed;
        }
        // The sleep comes after the reads, so a pass takes read time plus interval: reads of 50 ms
        // with 200 ms give about 250 ms per pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(o.intervalMs));
    }
    ctx.result["result"] = 0;
    ctx.result["passes"] = passes;
    ctx.result["changes"] = printed;
    // A run stopped by --seconds reports completed; one stopped by Ctrl-C reports interrupted, and
    // both exit with kExitOk.
    ctx.result["end"] = InterruptWatch::requested() ? "interrupted" : "completed";
    return kExitOk;
}

void setupWatch(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand(
        "watch", "print live values of the connected ECU as they change, until Ctrl-C");
    auto o = std::make_shared<WatchOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    cmd->add_option("--id", o->ids, "parameter identifier (may be given several times)");
    cmd->add_option("--name", o->names, "parameter name (may be given several times)");
    cmd->add_option("--interval-ms", o->intervalMs, "time between two reads")
        ->check(CLI::Range(10, 60000));
    cmd->add_option("--seconds", o->seconds, "stop after this many seconds (default: Ctrl-C)")
        ->check(CLI::NonNegativeNumber);
    describeCommand(cmd,
                    "calstation-cli watch --port COM1 --name Engine_speed --name Manifold_pressure",
                    {"passes", "changes", "end"});
    // The runner receives a copy of the options, so runWatch works on its own WatchOptions.
    cmd->callback([&runner, o] { runner = [o](CliContext& ctx) { return runWatch(ctx, *o); }; });
}

CommandRegistrar regWatch{"watch", setupWatch};

}  // namespace
}  // namespace cs::cli
