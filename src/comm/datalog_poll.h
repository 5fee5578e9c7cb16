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
// The time-stamp wrap in the converted unit of parameter 1262 (65536 ticks).
float timeStampWrapOf(const LiveTable& table);

}  // namespace cs::comm
