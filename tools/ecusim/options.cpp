/*
 * Turns the command line into the simulator set-up using CLI11. Plain options are bound straight
 * to fields of CommandLine and SimSetup. Options that need parsing are first collected as text in
 * OptionTexts, then converted by applyTexts once CLI11 has read everything. Any rejected value is
 * reported on standard error and becomes an exit code, so main only continues when
 * parseCommandLine returns nothing.
 */
#include "ecusim/options.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace ecusim {

// For "93.04.13", the pairs at positions 0, 3 and 6 are read in base 16. The end check rejects a
// pair whose second character is not a hex digit, such as "9G".
bool parseSoftware(const std::string& text, std::array<uint8_t, 3>& out) {
    if (text.size() != 8 || text[2] != '.' || text[5] != '.') return false;
    for (int i = 0; i < 3; ++i) {
        std::string pair = text.substr(static_cast<size_t>(i) * 3, 2);
        char* end = nullptr;
        long v = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return true;
}

// The form is KIND:NUMBER, and the whole remainder must be one number. The integer kinds truncate
// it, so "stall-ms:250.7" sets 250. When the same kind is given twice, the later value replaces
// the earlier one.
bool parseFault(const std::string& text, Faults& faults) {
    auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = text.substr(0, colon);
    char* end = nullptr;
    double value = std::strtod(text.c_str() + colon + 1, &end);
    if (end == text.c_str() + colon + 1 || *end != '\0') return false;
    if (kind == "no-answer")
        faults.noAnswer = value;
    else if (kind == "bad-checksum")
        faults.badChecksum = value;
    else if (kind == "bad-echo")
        faults.badEcho = value;
    else if (kind == "negative")
        faults.negative = value;
    else if (kind == "stall")
        faults.stall = value;
    else if (kind == "stall-ms")
        faults.stallMs = static_cast<int>(value);
    else if (kind == "disconnect")
        faults.disconnectAfter = static_cast<int>(value);
    else
        return false;
    return true;
}

namespace {

// Writing the checks as !(x > 0) also rejects NaN. The dead time only has to be finite, so it may
// be negative.
bool engineOptionsValid(const SimSetup& setup) {
    const EngineConfig& e = setup.engine;
    if (setup.virtualTimeMs < 0 || !(e.rightGain > 0) || !(e.rightGainFactor > 0) ||
        !std::isfinite(e.rightDeadTime) || !(e.warmupSeconds >= 0)) {
        std::cerr << "ecusim: virtual time, warm-up and right gains must not be negative\n";
        return false;
    }
    return true;
}

// Options given as text, turned into the set-up once they have all been read.
struct OptionTexts {
    // Without --software, the ECU runs version 93.04.13.
    std::string software = "93.04.13", type;
    std::vector<std::string> faults, loaderFaults;
    std::string wallFilmX, wallFilmTau;
};

// CLI11 writes bound fields while parsing. --no-engine uses a callback because it clears a flag
// instead of setting one.
void addOptions(CLI::App& app, CommandLine& out, OptionTexts& texts) {
    SimSetup& setup = out.setup;
    app.add_flag("--trace", out.trace, "log every byte block in and out on standard error");
    app.add_flag("--pty", out.pty, "serve the ECU on a pseudo-terminal; prints PORT <device>");
    app.add_option("--program-dir", setup.programDir,
                   "installation whose description lays out memory");
    app.add_option("--software", texts.software, "software version, e.g. 93.04.13");
    app.add_option("--type", texts.type,
                   "type byte, e.g. 0x74 (replaces the version's first byte)");
    app.add_flag("--empty", setup.config.empty, "ECU without application software");
    app.add_flag("--diagnostic", setup.config.startInDiagnostic, "start in diagnostic mode");
    app.add_option("--baud", setup.config.startBaud,
                   "line speed of an ECU started in diagnostic mode");
    app.add_flag("--refuse-speed", setup.config.refuseSpeedChange, "refuse the line-speed change");
    app.add_flag("--startcomm-negative", setup.config.startCommNegative, "answer 81 with 7F 81 11");
    app.add_flag("--ident-moved", setup.config.versionAtSecondPosition,
                 "identification with the version at its second position");
    app.add_option("--latency-ms", setup.config.faults.latencyMs, "added before every answer");
    app.add_flag("--byte-timing", setup.byteTiming, "pace every byte at the line speed");
    app.add_option("--fault", texts.faults,
                   "KIND:RATE (no-answer, bad-checksum, bad-echo, negative, stall, disconnect:N, "
                   "stall-ms:MS)");
    app.add_option("--loader-fault", texts.loaderFaults,
                   "fault of the programming services, e.g. silent-chunks:3:2, pull-cable:5");
    app.add_option("--seed", setup.config.seed, "random seed of faults and engine");
    app.add_option("--scenario", setup.scenario,
                   "engine scenario: idle, cruise, transients, static");
    app.add_option("--wall-film-x", texts.wallFilmX,
                   "direct fuel fraction x: X or X0:SLOPE (x = X0 + SLOPE * coolant)");
    app.add_option("--wall-film-tau", texts.wallFilmTau,
                   "film time constant at 1500 1/min, ms: TAU or TAU0:SLOPE");
    app.add_option("--right-gain", setup.engine.rightGain,
                   "gain of the petrol injectors at which gas needs no petrol correction");
    app.add_option("--right-gain-factor", setup.engine.rightGainFactor,
                   "gain factor that goes with the right gain");
    app.add_option("--right-dead-time", setup.engine.rightDeadTime,
                   "dead-time correction at which gas needs no petrol correction, ms");
    app.add_option("--warmup-s", setup.engine.warmupSeconds,
                   "transients: seconds of engine time from cold to warm");
    app.add_option("--virtual-time-ms", setup.virtualTimeMs,
                   "engine time per live-data read, ms (default: real time)");
    app.add_flag(
        "--no-engine", [&setup](std::int64_t) { setup.withEngine = false; },
        "memory map only, no engine");
    app.add_option("--state-file", setup.stateFile,
                   "rewrite this JSON file after every memory write");
    app.add_option("--dump-memory", setup.dumpMemory, "write the memory image here on exit");
    app.add_option("--write-demo", out.writeDemo, "write a demo installation into DIR and exit");
}

// False (with the reason on standard error) when a text does not parse or a value is out of
// range.
bool applyTexts(const OptionTexts& t, SimSetup& setup) {
    // The version is parsed before the type byte, so --type replaces its first byte: 93.04.13 with
    // 0x74 becomes {0x74, 0x04, 0x13}. strtoul with base 0 accepts 0x74, 116 or octal 0164.
    if (!parseSoftware(t.software, setup.config.software)) {
        std::cerr << "ecusim: bad software version " << t.software << "\n";
        return false;
    }
    if (!t.type.empty()) {
        char* end = nullptr;
        const unsigned long byte = std::strtoul(t.type.c_str(), &end, 0);
        if (end == t.type.c_str() || *end != '\0' || byte > 0xFF) {
            std::cerr << "ecusim: bad type byte " << t.type << "\n";
            return false;
        }
        setup.config.software[0] = static_cast<uint8_t>(byte);
    }
    // The engine's seed is copied only after parsing, so a single --seed drives both the faults
    // and the engine.
    setup.engine.seed = setup.config.seed;
    if (!engineOptionsValid(setup)) return false;
    // An unset wall-film option keeps the engine's default. The message prints both texts because
    // it does not tell which one failed.
    if ((!t.wallFilmX.empty() && !parseLinearInT(t.wallFilmX, setup.engine.wallFilmX)) ||
        (!t.wallFilmTau.empty() && !parseLinearInT(t.wallFilmTau, setup.engine.wallFilmTau))) {
        std::cerr << "ecusim: bad wall film " << t.wallFilmX << " " << t.wallFilmTau << "\n";
        return false;
    }
    // Faults apply in command-line order, and the first bad one ends the parse.
    for (const auto& f : t.faults) {
        if (!parseFault(f, setup.config.faults)) {
            std::cerr << "ecusim: bad fault " << f << "\n";
            return false;
        }
    }
    for (const auto& f : t.loaderFaults) {
        if (!parseLoaderFault(f, setup.loader)) {
            std::cerr << "ecusim: bad loader fault " << f << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<int> parseCommandLine(int argc, const char* const* argv, CommandLine& out) {
    CLI::App app{"ecusim: virtual ECU on a pseudo-terminal"};
    OptionTexts texts;
    addOptions(app, out, texts);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the error. Help returns 0 and maps to kExitOk; any other
        // parse error maps to kExitUsage.
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }
    if (!applyTexts(texts, out.setup)) return kExitUsage;
    return std::nullopt;
}

}  // namespace ecusim
