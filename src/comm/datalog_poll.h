#pragma once
// The datalog-mode pass of the communication thread: one live-data read, the display values
// published, the new ECU sample appended to the current measurement.
#include <array>

#include "comm/live_table.h"
#include "measurement/datalog_recorder.h"

namespace cs::comm {

class TComThread;

// Converted live values of a read, as single-precision values in slot order.
measurement::LiveValues toLiveValues(const LiveTable& table,
                                     const std::array<uint32_t, link::kLiveEntries>& raw);
// Reads the live data once and hands it to the recorder; 0, or 1 when the read failed.
int datalogPoll(TComThread& thread);
// The time-stamp wrap: 65536 raw counts of parameter 1262 converted with its factor and
// offset; 65536 when the slot is empty or not linear.
float timeStampWrapOf(const LiveTable& table);

}  // namespace cs::comm
