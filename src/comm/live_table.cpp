/*
 * Maps the sixteen live slots to parameter descriptions, defines them in the ECU and converts a
 * live-data read back into physical values, slot by slot.
 */
#include "comm/live_table.h"

#include "model/conversion.h"
#include "model/software.h"

namespace cs::comm {

LiveTable fillLiveTable(const model::t_software* software) {
    LiveTable table{};
    // No description: every slot stays empty.
    if (!software) return table;
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = software->parameters.byId(kLiveParameterIds[i]);
    return table;
}

int defineLiveEntries(link::Connection& conn, const LiveTable& table) {
    int failed = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        const model::ParameterDescription* p = table[i];
        if (!p) continue;
        // ECU entry numbers start at 1, so slot 0 is entry 1. A failure is counted and the
        // remaining slots are still defined.
        if (conn.defineLiveEntry(static_cast<int>(i) + 1, static_cast<uint8_t>(p->size),
                                 static_cast<uint32_t>(p->address)) != 0)
            ++failed;
    }
    return failed;
}

std::array<double, link::kLiveEntries> liveValues(
    const LiveTable& table, const std::array<uint32_t, link::kLiveEntries>& raw) {
    std::array<double, link::kLiveEntries> out{};
    for (size_t i = 0; i < table.size(); ++i) {
        const model::ParameterDescription* p = table[i];
        if (!p) continue;
        out[i] = model::toPhysical(*p, model::signedValue(*p, raw[i]));
    }
    return out;
}

}  // namespace cs::comm
