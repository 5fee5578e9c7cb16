// calstation-cli: the command-line front-end on the core libraries.
#include <algorithm>
#include <iostream>

#include "cli/cli_context.h"
#include "common/cp1252.h"
#include "common/paths.h"

namespace {

// Runs the command and prints its JSON. Whatever a file or a device holds, the command ends
// with an exit status and a message, never with an abort.
int runCommand(const cs::cli::CommandRunner& runner, cs::cli::CliContext& ctx) {
    using namespace cs::cli;
    int code = kExitFailed;
    try {
        code = runner(ctx);
    } catch (const std::exception& e) {
        ctx.error(std::string("Could not continue: ") + e.what());
        ctx.result["result"] = -1;
        ctx.result["error"] = cs::textToUtf8(e.what());
        code = kExitFailed;
    } catch (...) {
        ctx.error("Could not continue");
        ctx.result["result"] = -1;
        code = kExitFailed;
    }
    // Texts are decoded where they are put in; replacing what is still not UTF-8 only keeps
    // a missed one from costing the whole answer.
    if (ctx.json) {
        std::cout << ctx.result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << std::endl;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace cs::cli;
    CLI::App app{"calstation-cli: workshop tool for the gas-injection ECU"};
    app.require_subcommand(1);
    CliContext ctx;
    app.add_option("--program-dir", ctx.programDir, "program folder (default: executable's)");
    app.add_flag("--json", ctx.json, "print one JSON object as the last line");
    app.add_option("--connect-timeout", ctx.connectSeconds, "seconds to search for the ECU")
        ->check(CLI::PositiveNumber);
    std::string traceFile;
    auto* trace = app.add_option("--trace", traceFile,
                                 "log every byte block on the serial ports, in hex with its "
                                 "time, to standard error or FILE (a bare name lies in data/)")
                      ->expected(0, 1);

    auto& table = commandTable();
    std::sort(table.begin(), table.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    CommandRunner runner;
    for (auto& [name, setup] : table) setup(app, runner);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    if (ctx.programDir.empty()) ctx.programDir = cs::executableDir();
    if (trace->count() && !ctx.ports->startTrace(traceFile, ctx.programDir)) {
        ctx.error("Cannot write the trace to " + traceFile);
        return kExitFailed;
    }
    if (!runner) return kExitUsage;
    return runCommand(runner, ctx);
}
