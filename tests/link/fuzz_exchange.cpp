// The whole exchange and the services on a line that returns fuzzer bytes. The line runs on a
// clock that never waits, so time-outs, wake-up pauses and the break pattern cost nothing.
#include <cstddef>
#include <cstdint>

#include "link/connection.h"
#include "serial/fake_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cs::link;
    using namespace cs::serial;
    InstantClock clock;
    auto line = std::make_shared<FakeLine>();
    line->incoming.useClock(clock);
    size_t pos = 0;
    // Each write is answered by the next slice of the input; its length is the slice's first
    // byte.
    line->echo = size > 0 && (data[0] & 1);
    line->responder = [&](const std::vector<uint8_t>&) {
        std::vector<uint8_t> out;
        if (pos >= size) return out;
        size_t n = data[pos++];
        for (size_t i = 0; i < n && pos < size; ++i) out.push_back(data[pos++]);
        return out;
    };
    const auto pass = [&clock](std::chrono::microseconds us) { clock.advance(us); };
    LinkTiming timing{pass, pass};
    Connection conn([line](const std::string&) { return std::make_unique<FakePort>(line); },
                    timing);
    if (!conn.openPort("fuzz")) return 0;
    // Every service runs whatever the ones before it made of the bytes; results do not matter.
    (void)conn.readIdentification();
    for (int p = 1; p <= 16; ++p) (void)conn.defineLiveEntry(p, static_cast<uint8_t>(p * 7), 0);
    std::array<uint32_t, kLiveEntries> values{};
    (void)conn.readLiveData(values);
    uint8_t buf[64];
    (void)conn.readMemoryPieces(0x18000, buf, sizeof buf);
    (void)conn.writeMemoryPieces(0x18000, buf, sizeof buf);
    (void)conn.connect();
    conn.endConnection();
    return 0;
}
