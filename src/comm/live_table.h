#pragma once
// The live-value table: sixteen parameters read together in one live-data request.
#include <array>
#include <cstdint>

#include "link/connection.h"

namespace cs::model {
struct ParameterDescription;
class t_software;
}  // namespace cs::model

namespace cs::comm {

// Parameter identifiers of the sixteen slots, in slot order.
constexpr std::array<int32_t, link::kLiveEntries> kLiveParameterIds = {
    1597,  // engine speed, 1/min
    1772,  // petrol injection time, ms
    2008,  // ECU sample counter, high part
    2009,  // ECU sample counter, low part
    1262,  // ECU time stamp, ticks
    1767,  // auxiliary value A
    3490,  // gain factor
    1095,  // flow value 1
    3489,  // petrol dead-time correction, ms
    1584,  // manifold absolute pressure, mbar
    1094,  // flow value 2
    1729,  // coolant temperature
    1092,  // petrol time offset
    1091,  // auxiliary value B
    4062,  // gain of the petrol injectors
    1247,  // fuel state: non-zero on gas
};

using LiveTable = std::array<const model::ParameterDescription*, link::kLiveEntries>;

// Slots of a description; a parameter the description lacks leaves its slot empty.
LiveTable fillLiveTable(const model::t_software* software);
// Defines every non-empty slot; returns the number of failed definitions.
int defineLiveEntries(link::Connection& conn, const LiveTable& table);
// Physical values of a live-data read; empty slots give 0.
std::array<double, link::kLiveEntries> liveValues(
    const LiveTable& table, const std::array<uint32_t, link::kLiveEntries>& raw);

}  // namespace cs::comm
