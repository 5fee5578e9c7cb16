// Any requests, well framed, against the whole simulator: services, engine, memory map.
#include <cstddef>
#include <cstdint>

#include "ecusim/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ecusim::SimSetup setup;
    setup.config.startInDiagnostic = true;
    setup.virtualTimeMs = 10;
    setup.scenario = size > 0 && (data[0] & 1) ? "static" : "transients";
    std::string error;
    auto sim = ecusim::buildSimulator(setup, &error);
    if (!sim) return 0;
    // Each request is a length byte and that many data bytes; it is sent as a valid frame so
    // that the services, not the checksum, see the bytes.
    size_t pos = 1;
    while (pos < size) {
        const size_t n = data[pos++] % 61;
        std::vector<uint8_t> request;
        for (size_t i = 0; i < n && pos < size; ++i) request.push_back(data[pos++]);
        if (request.empty()) continue;
        const auto frame = ecusim::buildFrame(ecusim::kEcuAddress, ecusim::kTesterAddress, request);
        sim->ecu->setTesterBaud(sim->ecu->baud());  // the tester follows speed changes
        sim->ecu->receive(frame.data(), frame.size());
        sim->ecu->takeOutput();
    }
    return 0;
}
