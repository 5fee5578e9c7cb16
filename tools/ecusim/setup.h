#pragma once
// Builds a configured virtual ECU: memory laid out from an installation's description, the
// service handlers, the engine model. Shared by the executable and the in-process tests.
#include <memory>
#include <string>
#include <vector>

#include "ecusim/ecu.h"
#include "ecusim/engine.h"
#include "ecusim/loader_side.h"
#include "ecusim/memory_map.h"

namespace ecusim {

class AppServices;

struct SimSetup {
    EcuConfig config;
    std::string programDir;  // empty: the built-in demo description
    std::string scenario;    // idle, cruise, transients (default) or static
    std::string dumpMemory;
    bool byteTiming = false;
    // Engine time per live-data read, ms; 0 runs the engine in real time.
    int virtualTimeMs = 0;
    // Wall film, right gain and dead time, warm-up, seed of the engine (its scenario and
    // virtual time come from the two fields above).
    EngineConfig engine;
    bool withEngine = true;
    // The loader's programming services, and the faults they show.
    LoaderSideConfig loader;
    // Rewritten after every memory write: {"writes", "saves", "fuel_state", "gain",
    // "gain_factor", "dead_time"}.
    std::string stateFile;
    // A zeroed 16 MB buffer the ECU takes as its memory instead of a new one; nullptr: new.
    std::vector<uint8_t>* spareMemory = nullptr;
    // The memory map to use instead of loading one (the fuzzer builds it once).
    std::shared_ptr<const MemoryMap> memoryMap;
};

struct Simulator {
    std::shared_ptr<Ecu> ecu;
    AppServices* app = nullptr;                  // owned by the ecu
    LoaderSide* loader = nullptr;                // owned by the ecu
    EngineService* engine = nullptr;             // owned by the ecu; nullptr without a memory map
    std::shared_ptr<const MemoryMap> memoryMap;  // nullptr when no description was found
    std::vector<std::string> banner;  // lines printed after PORT (engine facts for tests)
};

// nullptr with a reason in error for a set-up that cannot run (an unknown scenario).
std::unique_ptr<Simulator> buildSimulator(const SimSetup& setup, std::string* error);
// Writes what was asked for on exit (memory dump).
void finishSimulator(Simulator& sim, const SimSetup& setup);
bool writeDemo(const std::string& dir, std::string* error);

}  // namespace ecusim
