#pragma once
// Putting a calibration into the ECU: the upload of the memory image in blocks, the command
// that makes the ECU keep it, and single-parameter writes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/ecu_address.h"

namespace cs {
class Dialogs;
class Language;
namespace link {
class Connection;
}
namespace model {
class t_software;
class t_version;
struct ParameterDescription;
}  // namespace model
}  // namespace cs

namespace cs::comm {

class TComThread;
class UploadProgressSink;

constexpr size_t kUploadBlock = 16;  // bytes per block write of an upload

// 0 on success, -1 when not connected or calibration or description is missing, otherwise the
// number of failed block writes (the upload stops at the first).
int uploadCalibration(TComThread& thread, const model::t_version* calibration,
                      const model::t_software* description, UploadProgressSink* progress);

// The command sequence that makes the ECU keep the uploaded calibration.
void saveInEcu(TComThread& thread, const model::t_software* description, Dialogs& dialogs,
               const Language* language);

// Writes a parameter's bytes with the single-parameter offset rule; 0 or 1.
int writeParameter(link::Connection& conn, const model::AddressMapping& mapping,
                   const model::ParameterDescription& p, const std::vector<uint8_t>& bytes);
// Writes a raw value of the parameter's size, least significant byte first.
int writeParameterRaw(link::Connection& conn, const model::AddressMapping& mapping,
                      const model::ParameterDescription& p, int32_t raw);
// Reads a parameter's raw value from its description address; 0 or 1.
int readParameterRaw(link::Connection& conn, const model::ParameterDescription& p, int32_t& raw);

}  // namespace cs::comm
