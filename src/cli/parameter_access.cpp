#include "cli/parameter_access.h"

#include "cli/cli_checks.h"
#include "cli/json/model_json.h"
#include "comm/upload.h"
#include "common/cp1252.h"

namespace cs::cli {

// "Parameter not found: Engine_sped - did you mean Engine_speed, ...?"
std::string notFoundText(const model::t_software& sw, int id, const std::string& name) {
    if (name.empty())
        return "Parameter not found: " + std::to_string(id) +
               " - kld dump of the description lists the ids";
    std::vector<std::string> names;
    for (const auto* p : sw.parameters.inFileOrder()) names.push_back(shownText(p->name));
    return "Parameter not found: " + name + " - did you mean " +
           joinNames(closestNames(name, names)) + "?";
}

// The parameter named by --id or --name in the connected software's description. Names in
// the description are code page 1252 bytes; a name typed on a UTF-8 terminal is also tried in
// that code page.
const model::ParameterDescription* findParameter(const CliContext& ctx, EcuSession& session, int id,
                                                 const std::string& name) {
    const model::t_software* sw = session.software();
    const model::ParameterDescription* p = nullptr;
    if (name.empty()) {
        p = sw->parameters.byId(id);
    } else {
        p = sw->parameters.byName(name);
        if (!p) {
            if (auto bytes = utf8ToCp1252(name)) p = sw->parameters.byName(*bytes);
        }
    }
    if (!p) ctx.error(notFoundText(*sw, id, name));
    return p;
}

// The address mapping of the connected ECU's type. Every command is a new process that has
// made no upload, so the mapping comes from the type byte the ECU reported.
model::AddressMapping ecuMapping(comm::TComThread& t) {
    const link::Identification* id = t.identification();
    return id ? model::mappingForType(id->type, t.addressMapping()) : t.addressMapping();
}

// Where the parameter is read: the working copy that single-parameter writes go to, or the
// stored copy (its description address) that the save command fills.
model::ParameterDescription readPlace(const model::ParameterDescription& p,
                                      const model::AddressMapping& mapping, bool stored) {
    model::ParameterDescription at = p;
    if (!stored) {
        at.address = static_cast<int32_t>(
            model::singleWriteAddress(mapping, static_cast<uint32_t>(p.address)));
    }
    return at;
}

// Reads the raw value with the link claimed; 0 or 1.
int readRaw(comm::TComThread& t, const model::ParameterDescription& at, int32_t& raw) {
    t.claimLinkLimited();
    const int result = t.connected() ? comm::readParameterRaw(t.connection(), at, raw) : 1;
    t.releaseLink();
    return result;
}

}  // namespace cs::cli
