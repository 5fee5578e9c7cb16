#include "comm/datalog_poll.h"

#include "comm/com_thread.h"
#include "model/conversion.h"
#include "model/software.h"

namespace cs::comm {

namespace {
constexpr size_t kTimeStampSlot = 4;
constexpr int32_t kTimeStampTicks = 65536;  // the ECU's 16-bit tick counter
}  // namespace

measurement::LiveValues toLiveValues(const LiveTable& table,
                                     const std::array<uint32_t, link::kLiveEntries>& raw) {
    auto values = liveValues(table, raw);
    measurement::LiveValues out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(values[i]);
    return out;
}

float timeStampWrapOf(const LiveTable& table) {
    const model::ParameterDescription* p = table[kTimeStampSlot];
    // One turn of the counter in the unit the samples carry: the conversion's offset belongs
    // to it as much as the factor. Without a usable linear conversion, ticks.
    if (p && p->conversion == model::kConversionLinear && p->factor != 0)
        return static_cast<float>(model::toPhysical(*p, kTimeStampTicks));
    return static_cast<float>(kTimeStampTicks);
}

int datalogPoll(TComThread& thread) {
    std::array<uint32_t, link::kLiveEntries> raw{};
    if (thread.connection().readLiveData(raw) != 0) return 1;
    ++thread.datalogPolls;
    measurement::recordDatalogPoll(toLiveValues(thread.liveTable(), raw), thread.recorder,
                                   thread.display, thread.measurement);
    return 0;
}

}  // namespace cs::comm
