// fuel and datalog: switching the fuel and recording live data from the connected ECU.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/cli_checks.h"
#include "cli/ecu_session.h"
#include "cli/interruption.h"
#include "comm/fuel_switch.h"
#include "measurement/datalog_file.h"

namespace cs::cli {
namespace {

// Filled by the parser and read later by the runner through a shared pointer, so the options
// outlive setupFuel.
struct FuelOptions {
    std::string port;
    std::string fuel;  // "petrol" or "gas"
};

// Registering only stores a runner in the callback. The port check, connection and switch happen
// when the runner is later called with the context. runner is captured by reference, so it must
// outlive the parse.
void setupFuel(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("fuel", "switch the connected ECU to petrol or gas");
    auto o = std::make_shared<FuelOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    // IsMember admits exactly these two words, so below any value other than "gas" means petrol.
    cmd->add_option("fuel", o->fuel, "petrol or gas")
        ->required()
        ->check(CLI::IsMember({"petrol", "gas"}));
    describeCommand(cmd, "calstation-cli fuel --port COM1 gas", {});
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            const std::string& fuel = o->fuel;
            // A bad port is a usage error (kExitUsage), kept apart from a failed connection or
            // switch (kExitFailed).
            if (!usePort(ctx, o->port)) return kExitUsage;
            EcuSession session(ctx, {o->port});
            if (!connectOrFail(ctx, session)) return kExitFailed;
            const bool gas = fuel == "gas";
            // Any code other than 0 goes to failWith, and the command ends without the
            // confirmation message or a result field of its own.
            int result = comm::switchFuel(session.thread(),
                                          gas ? comm::kSwitchToGas : comm::kSwitchToPetrol);
            if (result != 0) {
                failWith(ctx, result, "Could not switch the fuel - check the cable and try again");
                return kExitFailed;
            }
            ctx.say(session.language().message(gas ? Msg::SwitchedToGas : Msg::SwitchedToPetrol));
            ctx.result["result"] = result;
            return kExitOk;
        };
    });
}

// Whether a file can be created next to the output, so that a recording is never made only to
// find that it cannot be kept.
bool canWriteNextTo(const std::string& path) {
    // mkstemp needs a template ending in six X characters; the suffix goes on the whole output
    // path, so the probe lands in the output's folder. For example, "logs/drive.dat" probes
    // "logs/drive.dat.probe" followed by six generated characters.
    std::string probe = path + ".probeXXXXXX";
    // A negative descriptor means nothing was created, for example when the folder is missing or
    // cannot be written, and the recording is refused before any connection.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    // The probe is removed at once. Only the folder is tested, not whether an existing output file
    // can be replaced.
    std::remove(probe.c_str());
    return true;
}

// Both lengths default to 0. The runner rejects a run where neither is above 0, and record counts
// samples when samples is above 0, otherwise seconds.
struct DatalogOptions {
    std::string port, out;
    long samples = 0;
    double seconds = 0;
};

// How a recording ended.
enum class RecordingEnd { Completed, Disconnected, Interrupted };

// Text stored in the result's "end" field.
const char* endName(RecordingEnd end) {
    switch (end) {
        case RecordingEnd::Completed:
            return "completed";
        case RecordingEnd::Disconnected:
            return "disconnected";
        case RecordingEnd::Interrupted:
            return "interrupted";
    }
    return "";
}

// Records until the asked number of new ECU samples or seconds, an interruption, or a
// connection that stays away longer than the connect time-out. A dropped line is searched
// again by the thread and the recording goes on.
RecordingEnd record(CliContext& ctx, EcuSession& session, const DatalogOptions& opt) {
    auto& t = session.thread();
    // One start time serves both the seconds limit and the progress shown.
    const auto start = std::chrono::steady_clock::now();
    const auto reconnectLimit = std::chrono::duration<double>(ctx.connectSeconds);
    // Starting at the start time gives a line that is down at the first check the whole connect
    // time-out to come back.
    auto lastConnected = start;
    RecordingEnd end = RecordingEnd::Completed;
    // Called by the loop and as the wait predicate, and each call refreshes lastConnected.
    // Interruption is tested before disconnection and both before the length, so Ctrl-C wins. end
    // keeps Completed only when the length check ends the recording.
    auto done = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (t.connected()) lastConnected = now;
        if (InterruptWatch::requested()) {
            end = RecordingEnd::Interrupted;
            return true;
        }
        // Example: with connectSeconds 10, a line lost at 30 s that never returns ends the
        // recording just after 40 s as Disconnected.
        if (now - lastConnected > reconnectLimit) {
            end = RecordingEnd::Disconnected;
            return true;
        }
        // Example: --samples 500 ends at the first check where liveSamples is 500 or more.
        if (opt.samples > 0) return static_cast<long>(t.measurement.liveSamples()) >= opt.samples;
        return now - start >= std::chrono::duration<double>(opt.seconds);
    };
    while (!done()) {
        // The wait returns once done holds or after 200 ms, and its result is ignored; the loop
        // condition re-checks done and so sets end. Progress is therefore refreshed about every
        // 200 ms.
        session.bridge().waitUntil(done, std::chrono::milliseconds(200));
        // A recording by time counts seconds, so that the total and the time left are known.
        if (opt.samples > 0) {
            ctx.progress("samples", static_cast<long>(t.measurement.liveSamples()), opt.samples);
        } else {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            // Elapsed time is whole seconds cut down, and the total is rounded: --seconds 2.5
            // shows a total of 3.
            ctx.progress("seconds",
                         std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(),
                         std::lround(opt.seconds));
        }
    }
    // Reached on every kind of end, so the progress output is closed before any message is
    // printed.
    ctx.progressDone();
    return end;
}

int runDatalog(CliContext& ctx, const DatalogOptions& opt) {
    // Checked before connecting, so a folder that cannot be written costs no connection or
    // recording.
    if (!canWriteNextTo(opt.out)) {
        failWith(ctx, measurement::kDatalogCannotOpen,
                 "Error writing file: " + opt.out + " - choose a folder you may write to");
        return kExitFailed;
    }
    // Kept alive over connection and recording; record polls InterruptWatch::requested() for a
    // Ctrl-C.
    InterruptWatch interrupt;
    EcuSession session(ctx, {opt.port});
    if (!connectOrFail(ctx, session)) return kExitFailed;
    auto& t = session.thread();
    // Called before datalog mode is switched on, so it comes before any sample of this run.
    t.measurement.replace();
    // The thread's counter is not reset, so polls are the difference: 1200 before and 1245 after
    // gives 45.
    const long pollsBefore = t.datalogPolls;
    t.setDatalogMode(true);
    const RecordingEnd end = record(ctx, session, opt);
    // Stop sampling and wait for the last pass before saving.
    t.setDatalogMode(false);
    t.claimLink();
    t.releaseLink();

    const long polls = t.datalogPolls - pollsBefore;
    // The counts are read before saving and go into the result even when the save fails.
    const size_t nodes = t.measurement.count();
    const size_t samples = t.measurement.liveSamples();
    const int code = t.measurement.save(opt.out);
    ctx.result["result"] = code;
    ctx.result["polls"] = polls;
    ctx.result["nodes"] = nodes;
    ctx.result["samples"] = samples;
    ctx.result["end"] = endName(end);
    // saved is reported beside result, so a caller can tell a kept but shortened recording from a
    // lost one.
    ctx.result["saved"] = code == measurement::kDatalogOk;
    if (code != measurement::kDatalogOk) {
        failWith(ctx, code, "Error writing file: " + opt.out + " (" + std::to_string(code) + ")");
        return kExitFailed;
    }
    // Example: "120 nodes of 40 samples from 45 polls saved in drive.dat".
    const std::string saved = std::to_string(nodes) + " nodes of " + std::to_string(samples) +
                              " samples from " + std::to_string(polls) + " polls saved in " +
                              opt.out;
    if (end == RecordingEnd::Completed) {
        ctx.say(saved);
        return kExitOk;
    }
    // The file holds what was recorded; the command still did not do all it was asked.
    failWith(ctx, 1,
             std::string(end == RecordingEnd::Interrupted ? "Interrupted" : "Disconnected") +
                 ": recording ended early; " + saved);
    return kExitFailed;
}

// Same pattern as setupFuel: options in a shared pointer, with the work deferred to the runner.
void setupDatalog(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("datalog", "record live samples into a datalog file");
    auto o = std::make_shared<DatalogOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    auto* n = cmd->add_option("--samples", o->samples, "stop after this many new ECU samples");
    // excludes makes giving both a parse error, so at most one length reaches the runner.
    cmd->add_option("--seconds", o->seconds, "stop after this many seconds")->excludes(n);
    cmd->add_option("out", o->out, "datalog file (.dat)")->required();
    describeCommand(cmd, "calstation-cli datalog --port COM1 --seconds 60 drive.dat",
                    {"polls", "nodes", "samples", "end", "saved"});
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            // This also catches negative values and an explicit 0: --seconds 0 is a usage error
            // before the port or the file is touched.
            if (o->samples <= 0 && o->seconds <= 0) {
                ctx.error("datalog: no length given - use --samples N or --seconds S, more than 0");
                return kExitUsage;
            }
            if (!usePort(ctx, o->port)) return kExitUsage;
            return runDatalog(ctx, *o);
        };
    });
}

// Namespace-scope objects, constructed before main, that pass each command name with its setup
// function to CommandRegistrar.
CommandRegistrar regFuel{"fuel", setupFuel};
CommandRegistrar regDatalog{"datalog", setupDatalog};

}  // namespace
}  // namespace cs::cli
