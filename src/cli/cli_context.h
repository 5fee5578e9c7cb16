#pragma once
// What every calstation-cli command gets: the program folder, the JSON switch, the result
// object that is printed as the last line in JSON mode, and the terminal progress display.
#include <CLI/CLI.hpp>
#include <chrono>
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

    // The first error said: what the JSON "error" holds when the command fails.
    mutable std::string firstError;

    // Error text on standard error (the system's own message texts).
    void error(const std::string& text) const;
    // Human-readable line on standard output (suppressed in JSON mode).
    void say(const std::string& text) const;
    // Progress on standard error when it is a terminal: "label done/total, elapsed/total time
    // with time left" (the time shown once something is done and the total is known).
    void progress(const std::string& label, long done, long total) const;
    void progressDone() const;

    // The --port of a command, or the default port of calstation.ini [Ports] Default or the
    // CALSTATION_PORT environment variable; empty (and said) when there is none.
    std::string portOrDefault(const std::string& port) const;

  private:
    mutable std::chrono::steady_clock::time_point progressStart_{};
    mutable std::string progressLabel_;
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

constexpr const char* kPortHelp =
    "COM name or device path (default: CALSTATION_PORT, or [Ports] Default in calstation.ini)";

// Marks the command as failed in one shape for all commands: the result code and the "error"
// text in the JSON, the text on standard error.
void failWith(CliContext& ctx, int result, const std::string& text);

// Puts the default port into an empty --port; false (and said) when there is none, a usage
// error.
bool usePort(const CliContext& ctx, std::string& port);

// "upload 1200/4096  0:03/0:10, 0:07 left": the elapsed and the whole expected time once
// something is done of a known total.
std::string progressText(const std::string& label, long done, long total, double elapsedSeconds);

// Sets what `COMMAND --help` prints below the options: an example and the keys of the JSON
// object the command prints (besides ok, result and error, which every command has).
void describeCommand(CLI::App* cmd, const std::string& example,
                     const std::vector<std::string>& jsonKeys);

}  // namespace cs::cli
