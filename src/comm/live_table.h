#pragma once
// The live-value table: sixteen parameters read together in one live-data request.
#include <array>
#include <cstdint>

#include "link/connection.h"
#include "measurement/datalog_recorder.h"

namespace cs::model {
struct ParameterDescription;
class t_software;
}  // namespace cs::model

namespace cs::comm {

// Parameter identifiers of the sixteen slots, in slot order.
inline constexpr const auto& kLiveParameterIds = measurement::kLiveValueIds;

using LiveTable = std::array<const model::ParameterDescription*, link::kLiveEntries>;

// Slots of a description; a parameter the description lacks leaves its slot empty.
LiveTable fillLiveTable(const model::t_software* software);
// Defines every non-empty slot; returns the number of failed definitions.
int defineLiveEntries(link::Connection& conn, const LiveTable& table);
// Physical values of a live-data read; empty slots give 0.
std::array<double, link::kLiveEntries> liveValues(
    const LiveTable& table, const std::array<uint32_t, link::kLiveEntries>& raw);

}  // namespace cs::comm
