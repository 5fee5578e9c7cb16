// ecusim: the virtual ECU on a pseudo-terminal, and the demo-installation writer.
#include <CLI/CLI.hpp>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "ecusim/app_services.h"
#include "ecusim/options.h"
#include "ecusim/pty_server.h"
#include "ecusim/setup.h"

namespace {
std::atomic<bool> g_stop{false};  // set by the signal handler only
void onSignal(int) {
    g_stop = true;
}

bool engineOptionsValid(const ecusim::SimSetup& setup) {
    const ecusim::EngineConfig& e = setup.engine;
    if (setup.virtualTimeMs < 0 || !(e.rightGain > 0) || !(e.rightGainFactor > 0) ||
        !std::isfinite(e.rightDeadTime) || !(e.warmupSeconds >= 0)) {
        std::cerr << "ecusim: virtual time, warm-up and right gains must not be negative\n";
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"ecusim: virtual ECU on a pseudo-terminal"};
    ecusim::SimSetup setup;
    bool pty = false;
    bool trace = false;
    std::string software = "93.04.13", type, writeDemo;
    std::vector<std::string> faults, loaderFaults;
    app.add_flag("--trace", trace, "log every byte block in and out on standard error");
    app.add_flag("--pty", pty, "serve the ECU on a pseudo-terminal; prints PORT <device>");
    app.add_option("--program-dir", setup.programDir,
                   "installation whose description lays out memory");
    app.add_option("--software", software, "software version, e.g. 93.04.13");
    app.add_option("--type", type, "type byte, e.g. 0x74 (replaces the version's first byte)");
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
    app.add_option("--fault", faults,
                   "KIND:RATE (no-answer, bad-checksum, bad-echo, negative, stall, disconnect:N, "
                   "stall-ms:MS)");
    app.add_option("--loader-fault", loaderFaults,
                   "fault of the programming services, e.g. silent-chunks:3:2, pull-cable:5");
    app.add_option("--seed", setup.config.seed, "random seed of faults and engine");
    app.add_option("--scenario", setup.scenario,
                   "engine scenario: idle, cruise, transients, static");
    std::string wallFilmX, wallFilmTau;
    app.add_option("--wall-film-x", wallFilmX,
                   "direct fuel fraction x: X or X0:SLOPE (x = X0 + SLOPE * coolant)");
    app.add_option("--wall-film-tau", wallFilmTau,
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
        "--no-engine", [&setup](int64_t) { setup.withEngine = false; },
        "memory map only, no engine");
    app.add_option("--state-file", setup.stateFile,
                   "rewrite this JSON file after every memory write");
    app.add_option("--dump-memory", setup.dumpMemory, "write the memory image here on exit");
    app.add_option("--write-demo", writeDemo, "write a demo installation into DIR and exit");
    CLI11_PARSE(app, argc, argv);

    if (!ecusim::parseSoftware(software, setup.config.software)) {
        std::cerr << "ecusim: bad software version " << software << "\n";
        return 2;
    }
    if (!type.empty()) {
        char* end = nullptr;
        const unsigned long byte = std::strtoul(type.c_str(), &end, 0);
        if (end == type.c_str() || *end != '\0' || byte > 0xFF) {
            std::cerr << "ecusim: bad type byte " << type << "\n";
            return 2;
        }
        setup.config.software[0] = static_cast<uint8_t>(byte);
    }
    setup.engine.seed = setup.config.seed;
    if (!engineOptionsValid(setup)) return 2;
    if ((!wallFilmX.empty() && !ecusim::parseLinearInT(wallFilmX, setup.engine.wallFilmX)) ||
        (!wallFilmTau.empty() && !ecusim::parseLinearInT(wallFilmTau, setup.engine.wallFilmTau))) {
        std::cerr << "ecusim: bad wall film " << wallFilmX << " " << wallFilmTau << "\n";
        return 2;
    }
    for (const auto& f : faults) {
        if (!ecusim::parseFault(f, setup.config.faults)) {
            std::cerr << "ecusim: bad fault " << f << "\n";
            return 2;
        }
    }
    for (const auto& f : loaderFaults) {
        if (!ecusim::parseLoaderFault(f, setup.loader)) {
            std::cerr << "ecusim: bad loader fault " << f << "\n";
            return 2;
        }
    }
    if (!writeDemo.empty()) {
        std::string error;
        if (!ecusim::writeDemo(writeDemo, &error)) {
            std::cerr << "ecusim: " << error << "\n";
            return 1;
        }
        std::cout << "DEMO " << writeDemo << std::endl;
        return 0;
    }
    if (!pty) {
        std::cerr << "ecusim: nothing to do (use --pty or --write-demo)\n";
        return 2;
    }

    std::string error;
    auto sim = ecusim::buildSimulator(setup, &error);
    if (!sim) {
        std::cerr << "ecusim: " << error << "\n";
        return 2;
    }
    ecusim::PtyServer server(sim->ecu, setup.byteTiming);
    server.setTrace(trace);
    std::string device = server.open();
    if (device.empty()) {
        std::cerr << "ecusim: cannot create a pseudo-terminal\n";
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::cout << "PORT " << device << std::endl;
    for (const auto& line : sim->banner) std::cout << line << std::endl;
    server.run(g_stop);
    ecusim::finishSimulator(*sim, setup);
    return 0;
}
