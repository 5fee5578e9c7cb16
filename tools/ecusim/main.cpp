// ecusim: the virtual ECU on a pseudo-terminal, and the demo-installation writer.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "ecusim/app_services.h"
#include "ecusim/options.h"
#include "ecusim/pty_server.h"
#include "ecusim/setup.h"

namespace {
// Atomic because the signal handler sets it while run() may be reading it; run() checks it once
// per pass of its loop.
std::atomic<bool> g_stop{false};  // set by the signal handler only
void onSignal(int) {
    g_stop = true;
}
}  // namespace

int main(int argc, char** argv) {
    ecusim::CommandLine cl;
    if (auto code = ecusim::parseCommandLine(argc, argv, cl)) return *code;
    const ecusim::SimSetup& setup = cl.setup;
    // With --write-demo the program writes the installation and ends here, so --pty and every
    // simulator option are ignored.
    if (!cl.writeDemo.empty()) {
        std::string error;
        if (!ecusim::writeDemo(cl.writeDemo, &error)) {
            std::cerr << "ecusim: " << error << "\n";
            return ecusim::kExitFailed;
        }
        std::cout << "DEMO " << cl.writeDemo << std::endl;
        return ecusim::kExitOk;
    }
    if (!cl.pty) {
        std::cerr << "ecusim: nothing to do (use --pty or --write-demo)\n";
        return ecusim::kExitUsage;
    }

    std::string error;
    auto sim = ecusim::buildSimulator(setup, &error);
    if (!sim) {
        std::cerr << "ecusim: " << error << "\n";
        return ecusim::kExitUsage;
    }
    ecusim::PtyServer server(sim->ecu, setup.byteTiming);
    server.setTrace(cl.trace);
    std::string device = server.open();
    if (device.empty()) {
        std::cerr << "ecusim: cannot create a pseudo-terminal\n";
        return ecusim::kExitFailed;
    }
    // A signal makes run() return normally, so finishSimulator still runs instead of the process
    // ending at once.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    // std::endl flushes, so a parent process reading standard output gets the device name before
    // any tester connects.
    std::cout << "PORT " << device << std::endl;
    for (const auto& line : sim->banner) std::cout << line << std::endl;
    server.run(g_stop);
    ecusim::finishSimulator(*sim, setup);
    return ecusim::kExitOk;
}
