#pragma once
// Builds a configured virtual ECU: memory laid out from an installation's description, the
// service handlers, the engine model. Shared by the executable and the in-process tests.
#include <memory>
#include <string>
#include <vector>

#include "ecusim/ecu.h"

namespace ecusim {

class AppServices;

struct SimSetup {
    EcuConfig config;
    std::string programDir;  // empty: the built-in demo description
    std::string scenario;
    std::string dumpMemory;
    bool byteTiming = false;
};

struct Simulator {
    std::shared_ptr<Ecu> ecu;
    AppServices* app = nullptr;       // owned by the ecu
    std::vector<std::string> banner;  // lines printed after PORT (engine facts for tests)
};

std::unique_ptr<Simulator> buildSimulator(const SimSetup& setup, std::string* error);
// Writes what was asked for on exit (memory dump).
void finishSimulator(Simulator& sim, const SimSetup& setup);
bool writeDemo(const std::string& dir, std::string* error);

}  // namespace ecusim
