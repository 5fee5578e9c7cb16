/*
 * Implements the shared runtime of the CLI commands. It reports errors and output in a way that
 * respects JSON mode and remembers the first error. It draws a terminal progress line with elapsed
 * and projected time, and resolves the port from the argument, the environment or calstation.ini.
 * It also holds the command table that CommandRegistrar objects append to.
 */
#include "cli/cli_context.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/ini_file.h"
#include "common/paths.h"
#include "link/port_names.h"

namespace cs::cli {

void CliContext::error(const std::string& text) const {
    // Only the first error is kept for the JSON error key; later errors are still printed.
    if (firstError.empty()) firstError = text;
    std::cerr << text << "\n";
}

void CliContext::say(const std::string& text) const {
    if (!json) std::cout << text << "\n";
}

namespace {

// Rounds to whole seconds and clamps negative values to zero, so 65.4 s gives "1:05".
std::string minutesText(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

}  // namespace

std::string progressText(const std::string& label, long done, long total, double elapsed) {
    std::string text = label + " " + std::to_string(done) + "/" + std::to_string(total);
    // Without a positive done within a positive total no rate can be derived, so only the counts
    // are shown.
    if (done <= 0 || total <= 0 || done > total) return text;
    // Projects the whole run linearly. For 3 s spent on 1200 of 4096 the whole run is 10.24 s,
    // shown as 0:10, with 0:07 left.
    const double whole = elapsed * static_cast<double>(total) / static_cast<double>(done);
    return text + "  " + minutesText(elapsed) + "/" + minutesText(whole) + ", " +
           minutesText(whole - elapsed) + " left";
}

void CliContext::progress(const std::string& label, long done, long total) const {
    if (!isatty(STDERR_FILENO)) return;
    const auto now = std::chrono::steady_clock::now();
    // A new label restarts the clock, so the elapsed time covers the current operation only.
    // Because progressDone clears the label, a later run with the same label also restarts the
    // clock.
    if (label != progressLabel_) {
        progressLabel_ = label;
        progressStart_ = now;
    }
    const double elapsed = std::chrono::duration<double>(now - progressStart_).count();
    // The trailing blanks wipe a longer line drawn before.
    std::fprintf(stderr, "\r%s    ", progressText(label, done, total, elapsed).c_str());
    std::fflush(stderr);
}

void CliContext::progressDone() const {
    progressLabel_.clear();
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
}

std::string CliContext::portOrDefault(const std::string& port) const {
    if (!port.empty()) return port;
    // The order is the argument, then a non-empty CALSTATION_PORT, then [Ports] Default. When no
    // calstation.ini is found the ini stays empty and the lookup gives an empty string.
    if (const char* env = std::getenv("CALSTATION_PORT"); env && *env) return env;
    IniFile ini;
    if (auto path = findNoCase(programDir, "calstation.ini")) ini.load(*path);
    std::string fromIni = ini.getString("Ports", "Default", "");
    if (fromIni.empty())
        error("no port given - use --port, CALSTATION_PORT or [Ports] Default in calstation.ini");
    return fromIni;
}

void failWith(CliContext& ctx, int result, const std::string& text) {
    ctx.result["result"] = result;
    ctx.result["error"] = text;
    ctx.error(text);
}

bool usePort(const CliContext& ctx, std::string& port) {
    port = ctx.portOrDefault(port);
    return !port.empty();
}

void describeCommand(CLI::App* cmd, const std::string& example,
                     const std::vector<std::string>& jsonKeys) {
    std::string keys = "ok, result, error";
    for (const auto& k : jsonKeys) keys += ", " + k;
    cmd->footer("Example:\n  " + example + "\nJSON keys: " + keys);
}

std::vector<std::pair<std::string, CommandSetup>>& commandTable() {
    // A function-local static, so registrars in other source files can append to it whatever the
    // order of static initialization.
    static std::vector<std::pair<std::string, CommandSetup>> table;
    return table;
}

CommandRegistrar::CommandRegistrar(const char* name, CommandSetup setup) {
    commandTable().emplace_back(name, std::move(setup));
}

std::string resolvePortArgument(const CliContext& ctx, const std::string& port) {
    IniFile ini;
    if (auto path = findNoCase(ctx.programDir, "calstation.ini")) ini.load(*path);
    return link::devicePathFor(port, ini);
}

}  // namespace cs::cli
