#pragma once
// Command-line set-up of the virtual ECU, shared by the executable and the tests that start it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ecusim/ecu.h"
#include "ecusim/setup.h"

namespace ecusim {

// "93.04.13" -> {0x93, 0x04, 0x13}; false when the text is not three hex pairs.
bool parseSoftware(const std::string& text, std::array<uint8_t, 3>& out);
// "no-answer:0.05", "bad-checksum:0.1", "bad-echo:0.1", "negative:0.1", "disconnect:40".
bool parseFault(const std::string& text, Faults& faults);

// What the command line asks of the program.
struct CommandLine {
    SimSetup setup;
    bool pty = false;       // serve the ECU on a pseudo-terminal
    bool trace = false;     // log the byte blocks on standard error
    std::string writeDemo;  // write a demo installation here and end
};

// Exit codes of ecusim.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Reads the arguments into a CommandLine. Returns the exit code when the program ends here
// (help shown, or a usage error already reported on standard error), nothing to go on.
std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& out);

}  // namespace ecusim
