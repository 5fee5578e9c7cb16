// fuel and datalog: switching the fuel and recording live data from the connected ECU.
#include <chrono>
#include <thread>

#include "cli/ecu_session.h"
#include "comm/fuel_switch.h"

namespace cs::cli {
namespace {

void setupFuel(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("fuel", "switch the connected ECU to petrol or gas");
    static std::string port, fuel;
    cmd->add_option("--port", port, "COM name or device path")->required();
    cmd->add_option("fuel", fuel, "petrol or gas")
        ->required()
        ->check(CLI::IsMember({"petrol", "gas"}));
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            EcuSession session(ctx, {port});
            if (!session.connect()) {
                ctx.result["result"] = 1;
                ctx.error("Disconnected");
                return kExitFailed;
            }
            const bool gas = fuel == "gas";
            int result = comm::switchFuel(session.thread(),
                                          gas ? comm::kSwitchToGas : comm::kSwitchToPetrol);
            ctx.result["result"] = result;
            if (result != 0) {
                ctx.error("Could not switch the fuel");
                return kExitFailed;
            }
            ctx.say(session.language().message(gas ? Msg::SwitchedToGas : Msg::SwitchedToPetrol));
            return kExitOk;
        };
    });
}

constexpr auto kGiveUpAfter = std::chrono::seconds(10);

void setupDatalog(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("datalog", "record live samples into a datalog file");
    static std::string port, out;
    static long samples = 0;
    static double seconds = 0;
    cmd->add_option("--port", port, "COM name or device path")->required();
    auto* n = cmd->add_option("--samples", samples, "stop after this many recorded samples");
    cmd->add_option("--seconds", seconds, "stop after this many seconds")->excludes(n);
    cmd->add_option("out", out, "datalog file (.dat)")->required();
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            if (samples <= 0 && seconds <= 0) return kExitUsage;
            EcuSession session(ctx, {port});
            if (!session.connect()) {
                ctx.result["result"] = 1;
                ctx.error("Disconnected");
                return kExitFailed;
            }
            auto& t = session.thread();
            t.measurement.replace();
            const long pollsBefore = t.datalogPolls;
            t.setDatalogMode(true);
            const auto start = std::chrono::steady_clock::now();
            // A dropped line is searched again by the thread and the recording goes on; only a
            // connection that stays away ends it early.
            auto lastConnected = start;
            bool gaveUp = false;
            auto done = [&] {
                const auto now = std::chrono::steady_clock::now();
                if (t.connected()) lastConnected = now;
                if (now - lastConnected > kGiveUpAfter) gaveUp = true;
                if (gaveUp) return true;
                if (samples > 0) return static_cast<long>(t.measurement.count()) >= samples;
                return std::chrono::steady_clock::now() - start >=
                       std::chrono::duration<double>(seconds);
            };
            while (!done()) {
                session.bridge().waitUntil(done, std::chrono::milliseconds(200));
                ctx.progress("samples", static_cast<long>(t.measurement.count()),
                             samples > 0 ? samples : 0);
            }
            ctx.progressDone();
            // Stop sampling and wait for the last pass before saving.
            t.setDatalogMode(false);
            t.claimLink();
            t.releaseLink();
            const long polls = t.datalogPolls - pollsBefore;
            const size_t nodes = t.measurement.count();
            int code = t.measurement.save(out);
            ctx.result["result"] = gaveUp ? 1 : code;
            if (gaveUp) ctx.error("Disconnected");
            ctx.result["polls"] = polls;
            ctx.result["nodes"] = nodes;
            ctx.say(std::to_string(nodes) + " samples from " + std::to_string(polls) +
                    " polls in " + out);
            if (code != 0)
                ctx.error("Error writing file: " + out + " (" + std::to_string(code) + ")");
            return code == 0 && !gaveUp ? kExitOk : kExitFailed;
        };
    });
}

CommandRegistrar regFuel{"fuel", setupFuel};
CommandRegistrar regDatalog{"datalog", setupDatalog};

}  // namespace
}  // namespace cs::cli
