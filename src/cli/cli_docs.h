#pragma once
// The manual page and the bash completion of calstation-cli, made from the command
// definitions themselves so that they cannot drift from what the program accepts.
#include <CLI/CLI.hpp>
#include <string>

namespace cs::cli {

// troff source of calstation-cli(1): the global options, and per command its options, its
// example and its JSON keys.
std::string manPageOf(const CLI::App& app, const std::string& version);

// A bash completion script: command words, then the options of the command typed.
std::string bashCompletionOf(const CLI::App& app);

}  // namespace cs::cli
