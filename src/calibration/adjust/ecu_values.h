#pragma once
// The ECU's current values of what a calibration holds, read through the link into a
// calibration set so that compareCalibrations can set them against the file.
//
// Every value and table the calibration holds is read where the connected software's
// description places it: the working copy that single-parameter writes change (the address
// mapping of the ECU's type), or the stored copy at the description addresses. Neighbouring
// places are read together in few requests. What the description does not place in memory
// cannot differ in the ECU: it is taken from the calibration and listed as not read.
#include <cstdint>
#include <string>
#include <vector>

#include "model/ecu_address.h"
#include "model/software.h"
#include "model/version.h"

namespace cs::comm {
class TComThread;
}

namespace cs::calibration {

enum class EcuCopy { Working, Stored };

// "ECU working copy" or "ECU stored copy".
const char* ecuCopyText(EcuCopy copy);

// One read of the ECU's memory, covering the places of one or more parameters.
struct MemorySpan {
    uint32_t address = 0;
    uint32_t length = 0;
};

// Where one value or table is read and how many elements.
struct ReadPlace {
    int32_t id = 0;
    bool table = false;
    const model::ParameterDescription* description = nullptr;
    uint32_t address = 0;  // where it is read
    int32_t elements = 1;
    size_t span = 0;  // index of the span that holds it
    uint32_t length() const { return static_cast<uint32_t>(elements * description->size); }
};

struct ReadPlan {
    std::vector<ReadPlace> places;
    std::vector<MemorySpan> spans;   // by address, each place inside one
    std::vector<int32_t> notPlaced;  // ids (or tables in part) the description gives no place
};

// Places closer than this are read in one span: the bytes in between cost less than another
// request and its answer.
constexpr uint32_t kSpanGapBytes = 32;

ReadPlan planEcuRead(const model::t_version& calibration, const model::t_software& sw,
                     const model::AddressMapping& mapping, EcuCopy copy);

// The ECU's values as a calibration set, from the bytes each span read (in span order).
// Named as the calibration, of the description's software.
model::t_version valuesFromSpans(const ReadPlan& plan,
                                 const std::vector<std::vector<uint8_t>>& bytes,
                                 const model::t_version& calibration, const model::t_software& sw);

struct EcuReading {
    int result = 1;  // 0: every span read
    std::string error;
    model::t_version values;
    std::vector<int32_t> notPlaced;
    int requests = 0;  // spans read
};

// Reads with the link claimed as single-parameter reads claim it. Any failed read fails the
// whole reading: a comparison never rests on part of the values.
EcuReading readEcuValues(comm::TComThread& thread, const model::t_version& calibration,
                         const model::t_software& sw, EcuCopy copy);

}  // namespace cs::calibration
