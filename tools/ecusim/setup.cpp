/*
 * Builds a ready-to-serve virtual ECU. It creates the Ecu over the caller's spare memory or a
 * fresh buffer, then takes the supplied memory map or loads one for the configured software
 * version. With a map, it places the basic calibration and may attach the engine service. The
 * loader and application handlers are then added after it, in that order. finishSimulator runs at
 * exit and optionally dumps the memory, and writeDemo writes the demo installation only when the
 * build includes it.
 */
#include "ecusim/setup.h"

#include <iostream>
#include <set>
#include <string_view>

#include "common/atomic_file.h"
#include "common/numtext.h"
#include "ecusim/app_services.h"
#if HAVE_ECUSIM_DEMO
#include "ecusim/demo/demo.h"
#endif

namespace ecusim {

namespace {

// The distinct addresses written so far, in order: unlike the count of writes it does not
// change when a tester repeats a write whose answer it missed.
std::string writtenAddresses(const std::vector<Ecu::WriteRecord>& log) {
    // A std::set keeps ascending order and drops repeats, so writes to 16, 8 and 16 give "[8,
    // 16]".
    std::set<uint32_t> addresses;
    for (const auto& w : log) addresses.insert(w.address);
    std::string out = "[";
    // The separator is added only once out holds more than the opening bracket.
    for (uint32_t a : addresses) out += (out.size() > 1 ? ", " : "") + std::to_string(a);
    return out + "]";
}

std::string stateJson(Ecu& ecu, const EngineService& engine, const std::vector<uint8_t>& memory) {
    // The kit values are decoded from the memory passed in, so the file reports what the written
    // bytes now say.
    const KitSettings kit = engine.kitIn(memory);
    const auto log = ecu.writeLog();
    return "{\"writes\": " + std::to_string(log.size()) +
           ", \"written_addresses\": " + writtenAddresses(log) +
           ", \"saves\": " + std::to_string(engine.saves()) + ", \"fuel_state\": \"" +
           (engine.engine().gas() ? "gas" : "petrol") +
           "\", \"gain\": " + cs::formatDouble(kit.gainInjectors) +
           ", \"gain_factor\": " + cs::formatDouble(kit.gainFactor) +
           ", \"dead_time\": " + cs::formatDouble(kit.deadTime) + "}\n";
}

// The engine inside the ECU: a handler before the application services, and the hook that
// lets memory writes take effect once they are answered.
EngineService* attachEngine(Ecu& ecu, const SimSetup& setup,
                            const std::shared_ptr<const MemoryMap>& map, std::string* error) {
    EngineConfig config = setup.engine;
    config.virtualTimeMs = setup.virtualTimeMs;
    if (!setup.scenario.empty()) {
        const auto scenario = parseScenario(setup.scenario);
        if (!scenario) {
            if (error) *error = "unknown scenario " + setup.scenario;
            return nullptr;
        }
        config.scenario = *scenario;
    }
    auto service = std::make_unique<EngineService>(std::make_unique<Engine>(config), map, ecu);
    // The raw pointer is kept before ownership moves into the ecu; it stays usable as long as the
    // ecu holds the handler.
    EngineService* engine = service.get();
    ecu.addHandler(std::move(service));
    Ecu* owner = &ecu;
    // This replaces whatever onRequest hook the ecu had; the lambda captures only raw pointers to
    // the ecu and its own handler.
    ecu.onRequest = [owner, engine] { engine->afterRequest(*owner); };
    if (!setup.stateFile.empty()) {
        // The path is copied into the lambda so it does not refer to setup after this function
        // returns.
        const std::string path = setup.stateFile;
        engine->afterWrite = [owner, engine, path] {
            if (!cs::writeFileAtomic(path, stateJson(*owner, *engine, owner->memory())))
                std::cerr << "ecusim: cannot write " << path << "\n";
        };
        // Called once right away so the state file exists before the first write.
        engine->afterWrite();
    }
    return engine;
}

}  // namespace

std::unique_ptr<Simulator> buildSimulator(const SimSetup& setup, std::string* error) {
    auto sim = std::make_unique<Simulator>();
    // A spare buffer is moved out, leaving the caller's vector in a moved-from state; without one
    // the Ecu gets an empty vector.
    sim->ecu = std::make_shared<Ecu>(
        setup.config, setup.spareMemory ? std::move(*setup.spareMemory) : std::vector<uint8_t>{});
    Ecu& ecu = *sim->ecu;
    if (setup.memoryMap) {
        sim->memoryMap = setup.memoryMap;
    } else if (!setup.config.empty) {
        const std::string version = versionText(setup.config.software);
        // A map is loaded only when the config is not empty; otherwise the simulator runs with no
        // map and no engine.
        sim->memoryMap = MemoryMap::load(setup.programDir, version, setup.config.software[0]);
    }
    if (sim->memoryMap) {
        sim->memoryMap->placeBasicCalibration(ecu.memory());
        sim->banner.push_back("ENGINE memory=" + sim->memoryMap->origin());
        if (setup.withEngine) {
            sim->engine = attachEngine(ecu, setup, sim->memoryMap, error);
            // attachEngine has already filled in error, and the partly built simulator is
            // discarded.
            if (!sim->engine) return nullptr;
            for (const std::string& line : sim->engine->engine().facts()) {
                sim->banner.push_back(line);
            }
        }
    } else {
        sim->banner.push_back("ENGINE memory=none");
    }
    // Handlers are added engine first, then loader, then application services.
    auto loader = std::make_unique<LoaderSide>(setup.loader);
    sim->loader = loader.get();
    ecu.addHandler(std::move(loader));
    auto app = std::make_unique<AppServices>();
    sim->app = app.get();
    ecu.addHandler(std::move(app));
    return sim;
}

void finishSimulator(Simulator& sim, const SimSetup& setup) {
    if (setup.dumpMemory.empty()) return;
    // The ecu's mutex is held for the whole dump, so the memory is read in one consistent state.
    std::lock_guard lock(sim.ecu->mutex);
    const auto& mem = sim.ecu->memory();
    if (!cs::writeFileAtomic(
            setup.dumpMemory,
            std::string_view(reinterpret_cast<const char*>(mem.data()), mem.size())))
        std::cerr << "ecusim: cannot write " << setup.dumpMemory << "\n";
}

bool writeDemo(const std::string& dir, std::string* error) {
#if HAVE_ECUSIM_DEMO
    return demo::writeDemoInstallation(dir, error);
#else
    (void)dir;
    if (error) *error = "no demo installation in this build";
    return false;
#endif
}

}  // namespace ecusim
