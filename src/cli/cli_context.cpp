#include "cli/cli_context.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "common/ini_file.h"
#include "common/paths.h"
#include "link/port_names.h"

namespace cs::cli {

void CliContext::error(const std::string& text) const {
    std::cerr << text << "\n";
}

void CliContext::say(const std::string& text) const {
    if (!json) std::cout << text << "\n";
}

void CliContext::progress(const std::string& label, long done, long total) const {
    if (!isatty(STDERR_FILENO)) return;
    std::fprintf(stderr, "\r%s %ld/%ld", label.c_str(), done, total);
    std::fflush(stderr);
}

void CliContext::progressDone() const {
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
}

std::vector<std::pair<std::string, CommandSetup>>& commandTable() {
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
