#pragma once
// A tiny scripted ECU for the fake port: answers request data with response data, wrapped in
// K-line frames. Unknown requests get no answer.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "link/connection.h"
#include "serial/fake_port.h"

namespace linktest {

using Bytes = std::vector<uint8_t>;

inline Bytes frame(const Bytes& data, uint8_t target = 0xF1, uint8_t source = 0x79) {
    Bytes f{static_cast<uint8_t>(0x80 | data.size()), target, source};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (auto b : f) sum += b;
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

// Request data of a written frame (without header and checksum).
inline Bytes requestData(const Bytes& written) {
    if (written.size() < 4) return {};
    return Bytes(written.begin() + 3, written.end() - 1);
}

struct ScriptedEcu {
    std::shared_ptr<cs::serial::FakeLine> line = std::make_shared<cs::serial::FakeLine>();
    // Answer data per request data; a function may look at the line's baud via `baud`.
    std::function<Bytes(const Bytes& request, uint32_t baud)> answer;
    uint32_t baud = 10400;
    std::vector<Bytes> requests;

    ScriptedEcu() {
        line->responder = [this](const Bytes& written) -> Bytes {
            Bytes req = requestData(written);
            requests.push_back(req);
            if (!line->bauds.empty()) baud = line->bauds.back();
            Bytes data = answer ? answer(req, baud) : Bytes{};
            return data.empty() ? Bytes{} : frame(data);
        };
    }
    cs::link::PortOpener opener() {
        auto l = line;
        return [l](const std::string&) { return std::make_unique<cs::serial::FakePort>(l); };
    }
};

// No real sleeping in unit tests.
inline cs::link::LinkTiming instantTiming() {
    return {[](std::chrono::microseconds) {}, [](std::chrono::microseconds) {}};
}

}  // namespace linktest
