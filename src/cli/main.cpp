// calstation-cli: the command-line front-end on the core libraries.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "cli/cli_context.h"
#include "cli/cli_docs.h"
#include "common/cp1252.h"
#include "common/paths.h"

namespace {

using cs::cli::CliContext;

// Every JSON answer says whether the command did what was asked, besides the command's own
// result code (whose meaning differs by command), and why not when it did not.
void completeAnswer(CliContext& ctx, int code) {
    const bool ok = code == cs::cli::kExitOk;
    auto& r = ctx.result;
    r["ok"] = ok;
    if (!r.contains("result")) r["result"] = ok ? 0 : 1;
    if (!ok && !r.contains("error"))
        r["error"] = ctx.firstError.empty() ? std::string("failed") : ctx.firstError;
}

void printAnswer(const CliContext& ctx) {
    // Texts are decoded where they are put in; replacing what is still not UTF-8 only keeps
    // a missed one from costing the whole answer.
    std::cout << ctx.result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << std::endl;
}

// Runs the command and prints its JSON. Whatever a file or a device holds, the command ends
// with an exit status and a message, never with an abort.
int runCommand(const cs::cli::CommandRunner& runner, CliContext& ctx) {
    using namespace cs::cli;
    int code = kExitFailed;
    try {
        code = runner(ctx);
    } catch (const std::exception& e) {
        const std::string text = std::string("Could not continue: ") + cs::textToUtf8(e.what());
        ctx.result["result"] = -1;
        ctx.result["error"] = text;
        ctx.error(text);
        code = kExitFailed;
    } catch (...) {
        ctx.result["result"] = -1;
        ctx.error("Could not continue");
        code = kExitFailed;
    }
    if (code == kExitUsage && ctx.firstError.empty())
        ctx.error("Usage error - run with --help for the options");
    if (ctx.json) {
        completeAnswer(ctx, code);
        printAnswer(ctx);
    }
    return code;
}

// A usage error is printed as CLI11 words it; with --json anywhere on the line the JSON
// answer says it too.
int usageError(const CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
    std::string text = e.what();
    CliContext ctx;
    ctx.error(text + " - run with --help for the options");
    (void)app;
    for (int i = 1; i < argc; ++i) ctx.json = ctx.json || std::strcmp(argv[i], "--json") == 0;
    if (ctx.json) {
        ctx.result["result"] = -1;
        completeAnswer(ctx, cs::cli::kExitUsage);
        printAnswer(ctx);
    }
    return cs::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace cs::cli;
    CLI::App app{"calstation-cli: workshop tool for the gas-injection ECU"};
    app.require_subcommand(1);
    // Global options may stand after the command too ("identify --port P --json").
    app.fallthrough();
    app.set_version_flag("--version", std::string("calstation-cli ") + CALSTATION_VERSION);
    app.footer(
        "Run 'calstation-cli COMMAND --help' for a command's options, an example and its "
        "JSON keys.");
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
    bool manPage = false;
    std::string completion;
    app.add_flag("--help-man", manPage, "print the manual page (troff)")->group("");
    app.add_option("--completion", completion, "print the completion script of a shell (bash)")
        ->group("");

    auto& table = commandTable();
    std::sort(table.begin(), table.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    CommandRunner runner;
    for (auto& [name, setup] : table) setup(app, runner);

    // The documents are made from the command definitions, with no command needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help-man") == 0) {
            std::cout << manPageOf(app, CALSTATION_VERSION);
            return kExitOk;
        }
        if (std::strcmp(argv[i], "--completion") == 0 && i + 1 < argc) {
            if (std::strcmp(argv[i + 1], "bash") != 0) {
                std::cerr << "--completion: only bash is known\n";
                return kExitUsage;
            }
            std::cout << bashCompletionOf(app);
            return kExitOk;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(app, e, argc, argv);
    }
    if (ctx.programDir.empty()) ctx.programDir = cs::executableDir();
    if (trace->count() && !ctx.ports->startTrace(traceFile, ctx.programDir)) {
        ctx.error("Cannot write the trace to " + traceFile +
                  " - name a file in a folder you may "
                  "write to");
        return kExitFailed;
    }
    if (!runner) return kExitUsage;
    return runCommand(runner, ctx);
}
