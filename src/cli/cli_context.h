#pragma once
// What every calstation-cli command gets: the program folder, the JSON switch, the result
// object that is printed as the last line in JSON mode, and the terminal progress display.
#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_ports.h"

namespace cs::cli {

// Exit codes of the command-line contract.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// "result" of a command that found no usable ECU (as an upload without a connection says).
constexpr int kResultNotConnected = -1;

struct CliContext {
    std::string programDir;  // calstation.ini, language.ini, software/, klcalibs/, data/
    bool json = false;
    // How long the first connection of a command, and a lost one, is searched for.
    double connectSeconds = 10;
    nlohmann::json result = nlohmann::json::object();
    std::shared_ptr<CliPorts> ports = std::make_shared<CliPorts>();  // opening, --trace

    // Error text on standard error (the system's own message texts).
    void error(const std::string& text) const;
    // Human-readable line on standard output (suppressed in JSON mode).
    void say(const std::string& text) const;
    // Progress on standard error when it is a terminal: "label done/total".
    void progress(const std::string& label, long done, long total) const;
    void progressDone() const;
};

// A command adds its subcommand to the app and returns the function that runs it once CLI11
// has parsed the arguments. The function returns the exit code. A command's options are one
// struct, shared by the parser that fills it and the runner that reads it:
//   auto o = std::make_shared<UploadOptions>();
//   cmd->add_option("--port", o->port, ...);
//   cmd->callback([&runner, o] { runner = [o](CliContext& ctx) { return runUpload(ctx, *o); }; });
using CommandRunner = std::function<int(CliContext&)>;
using CommandSetup = std::function<void(CLI::App& app, CommandRunner& runner)>;

// Commands register themselves from their own source file:
//   static cs::cli::CommandRegistrar reg{"identify", setupIdentify};
struct CommandRegistrar {
    CommandRegistrar(const char* name, CommandSetup setup);
};
std::vector<std::pair<std::string, CommandSetup>>& commandTable();

// Resolves --port: a COM name through the program folder's calstation.ini section [Ports]
// (COMn defaults to /dev/ttyUSB(n-1)), a device path as given.
std::string resolvePortArgument(const CliContext& ctx, const std::string& port);

}  // namespace cs::cli
