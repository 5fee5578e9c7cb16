// Any requests, well framed, against the whole simulator: services, engine, memory map.
// Every input gets a fresh simulator. What does not change from one to the next is made once:
// the memory map, and the 16 MB buffer of the memory, zeroed again after each input by
// handing its pages back to the kernel, so that only the pages an input touches cost time
// (allocating and clearing 16 MB cost more than everything else together).
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>

#include <cstring>

#include "ecusim/setup.h"

namespace {

void zeroPages(std::vector<uint8_t>& memory) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    uint8_t* begin = memory.data();
    uint8_t* end = begin + memory.size();
    auto* first =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1));
    auto* last = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(end) & ~(page - 1));
    std::memset(begin, 0, static_cast<size_t>(first - begin));
    std::memset(last, 0, static_cast<size_t>(end - last));
    // A private anonymous mapping reads as zeros after MADV_DONTNEED.
    if (::madvise(first, static_cast<size_t>(last - first), MADV_DONTNEED) != 0) {
        std::memset(first, 0, static_cast<size_t>(last - first));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ecusim::SimSetup setup;
    setup.config.startInDiagnostic = true;
    setup.virtualTimeMs = 10;
    setup.scenario = size > 0 && (data[0] & 1) ? "static" : "transients";
    static std::vector<uint8_t> memory(ecusim::kMemorySize, 0);
    setup.spareMemory = &memory;
    static const std::shared_ptr<const ecusim::MemoryMap> map = ecusim::MemoryMap::load(
        "", ecusim::versionText(setup.config.software), setup.config.software[0]);
    setup.memoryMap = map;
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
    memory = std::move(sim->ecu->memory());
    zeroPages(memory);
    return 0;
}
