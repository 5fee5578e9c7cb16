#include "ecusim/setup.h"

#include <fstream>

#include "ecusim/app_services.h"

namespace ecusim {

std::unique_ptr<Simulator> buildSimulator(const SimSetup& setup, std::string*) {
    auto sim = std::make_unique<Simulator>();
    sim->ecu = std::make_shared<Ecu>(setup.config);
    auto app = std::make_unique<AppServices>();
    sim->app = app.get();
    sim->ecu->addHandler(std::move(app));
    return sim;
}

void finishSimulator(Simulator& sim, const SimSetup& setup) {
    if (setup.dumpMemory.empty()) return;
    std::lock_guard lock(sim.ecu->mutex);
    std::ofstream out(setup.dumpMemory, std::ios::binary);
    const auto& mem = sim.ecu->memory();
    out.write(reinterpret_cast<const char*>(mem.data()), static_cast<std::streamsize>(mem.size()));
}

bool writeDemo(const std::string&, std::string* error) {
    if (error) *error = "no demo installation in this build";
    return false;
}

}  // namespace ecusim
