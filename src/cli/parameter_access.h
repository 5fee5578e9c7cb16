#pragma once
// The parameters of the connected ECU as the read, write and watch commands reach them: found
// by id or name (a typo is answered with the closest names), and read from the working copy
// that single-parameter writes change or from the stored copy.
#include <string>

#include "cli/ecu_session.h"
#include "model/ecu_address.h"
#include "model/software.h"

namespace cs::cli {

// "Parameter not found: Engine_sped - did you mean Engine_speed, ...?"
std::string notFoundText(const model::t_software& sw, int id, const std::string& name);

// The parameter named by id (name empty) or name; null after saying it is not there.
const model::ParameterDescription* findParameter(const CliContext& ctx, EcuSession& session, int id,
                                                 const std::string& name);

// The address mapping of the connected ECU's type.
model::AddressMapping ecuMapping(comm::TComThread& t);

// The parameter at the place it is read: the working copy, or the stored copy.
model::ParameterDescription readPlace(const model::ParameterDescription& p,
                                      const model::AddressMapping& mapping, bool stored);

// Reads the raw value with the link claimed; 0 or 1.
int readRaw(comm::TComThread& t, const model::ParameterDescription& at, int32_t& raw);

}  // namespace cs::cli
