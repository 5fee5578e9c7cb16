// scan, upload, read and write: commands that use the communication thread.
#include <filesystem>

#include "cli/ecu_session.h"
#include "comm/upload.h"
#include "common/numtext.h"
#include "model/conversion.h"
#include "model/ecu_model.h"
#include "model/memory_image.h"
#include "model/software.h"
#include "model/version.h"

namespace cs::cli {
namespace {

struct PortOptions {
    std::string port;
};

// Prints progress of an upload on a terminal.
struct TerminalProgress : comm::UploadProgressSink {
    const CliContext& ctx;
    explicit TerminalProgress(const CliContext& c) : ctx(c) {}
    void open() override {}
    void update(long done, long total) override { ctx.progress("upload", done, total); }
    void close() override { ctx.progressDone(); }
};

void reportEcu(CliContext& ctx, EcuSession& session) {
    auto& t = session.thread();
    const link::Identification* id = t.identification();
    if (!t.connected() || !id) return;
    ctx.result["port"] = t.portName();
    ctx.result["ecu_id"] = id->ecuId;
    ctx.result["software"] = id->software;
    ctx.result["type"] = id->type;
    ctx.result["model"] = model::ecuModelName(id->type);
    ctx.result["speed"] = t.connection().speedText();
    ctx.say("ECU " + id->ecuId + " software " + id->software + " on " + t.portName() + " at " +
            t.connection().speedText());
}

void setupScan(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("scan", "search the ports once and report the first ECU");
    static std::vector<std::string> ports;
    cmd->add_option("--port", ports, "search only these ports (COM names or device paths)");
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            EcuSession session(ctx, ports);
            session.searchOnce();
            bool found = session.thread().connected();
            ctx.result["result"] = found ? 1 : 0;
            reportEcu(ctx, session);
            if (!found) ctx.error("Disconnected");
            return found ? kExitOk : kExitFailed;
        };
    });
}

// Connects or explains why not; false on failure.
bool connectOrFail(CliContext& ctx, EcuSession& session) {
    if (session.connect()) return true;
    ctx.result["result"] = -1;
    ctx.error(session.thread().connected() ? "No software description for the connected ECU"
                                           : "Disconnected");
    return false;
}

void setupUpload(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("upload", "upload a calibration into the connected ECU");
    static PortOptions opt;
    static std::string file;
    static bool save = false;
    cmd->add_option("--port", opt.port, "COM name or device path")->required();
    cmd->add_option("file", file, "calibration (.klc)")->required();
    cmd->add_flag("--save", save, "send the save-in-ECU command after a good upload");
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            EcuSession session(ctx, {opt.port});
            if (!connectOrFail(ctx, session)) return kExitFailed;
            model::t_version cal;
            int code = cal.read(file, session.software());
            if (code != 0) {
                ctx.result["result"] = -1;
                ctx.error("Error reading file: " + file + " (" + std::to_string(code) + ")");
                return kExitFailed;
            }
            TerminalProgress progress(ctx);
            int result =
                comm::uploadCalibration(session.thread(), &cal, session.software(), &progress);
            auto image = model::makeUploadImage(cal, *session.software());
            ctx.result["result"] = result;
            ctx.result["bytes"] = image ? image->bytes.size() : 0;
            if (result != 0) {
                ctx.error(session.language().message(Msg::UploadError) + " (" +
                          std::to_string(result) + ")");
                return kExitFailed;
            }
            if (save)
                comm::saveInEcu(session.thread(), session.software(), session.dialogs(),
                                &session.language());
            ctx.say(session.language().message(Msg::CalibrationLoaded));
            return kExitOk;
        };
    });
}

// The parameter named by --id or --name in the connected software's description.
const model::ParameterDescription* findParameter(CliContext& ctx, EcuSession& session, int id,
                                                 const std::string& name) {
    const model::t_software* sw = session.software();
    const model::ParameterDescription* p =
        !name.empty() ? sw->parameters.byName(name) : sw->parameters.byId(id);
    if (!p) ctx.error("Parameter not found: " + (name.empty() ? std::to_string(id) : name));
    return p;
}

void setupRead(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("read", "read a parameter of the connected ECU");
    static PortOptions opt;
    static int id = 0;
    static std::string name;
    cmd->add_option("--port", opt.port, "COM name or device path")->required();
    auto* idOpt = cmd->add_option("--id", id, "parameter identifier");
    cmd->add_option("--name", name, "parameter name")->excludes(idOpt);
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            if (id == 0 && name.empty()) return kExitUsage;
            EcuSession session(ctx, {opt.port});
            if (!connectOrFail(ctx, session)) return kExitFailed;
            const auto* p = findParameter(ctx, session, id, name);
            if (!p) return kExitFailed;
            auto& t = session.thread();
            t.claimLinkLimited();
            int32_t raw = 0;
            int result = t.connected() ? comm::readParameterRaw(t.connection(), *p, raw) : 1;
            t.releaseLink();
            ctx.result = {{"id", p->id}, {"name", p->name}, {"unit", p->unit}};
            if (result != 0) {
                ctx.result["result"] = 1;
                ctx.error("Could not read " + p->name);
                return kExitFailed;
            }
            double value = model::toPhysical(*p, raw);
            ctx.result["raw"] = raw;
            ctx.result["value"] = value;
            ctx.say(p->name + " = " + formatDouble(value) + " " + p->unit + " (raw " +
                    std::to_string(raw) + ")");
            return kExitOk;
        };
    });
}

void setupWrite(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("write", "write a physical value into the connected ECU");
    static PortOptions opt;
    static int id = 0;
    static std::string name, valueText;
    cmd->add_option("--port", opt.port, "COM name or device path")->required();
    auto* idOpt = cmd->add_option("--id", id, "parameter identifier");
    cmd->add_option("--name", name, "parameter name")->excludes(idOpt);
    cmd->add_option("value", valueText, "physical value")->required();
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            auto value = parseDouble(valueText);
            if ((id == 0 && name.empty()) || !value) return kExitUsage;
            EcuSession session(ctx, {opt.port});
            if (!connectOrFail(ctx, session)) return kExitFailed;
            const auto* p = findParameter(ctx, session, id, name);
            if (!p) return kExitFailed;
            auto raw = model::toRawRounded(*p, *value);
            if (!raw) {
                ctx.result["result"] = 1;
                ctx.error("Value cannot be converted for " + p->name);
                return kExitFailed;
            }
            auto& t = session.thread();
            t.claimLinkLimited();
            int result = t.connected() ? comm::writeParameterRaw(t.connection(), t.addressMapping(),
                                                                 *p, model::limitRaw(*p, *raw))
                                       : 1;
            t.releaseLink();
            ctx.result["result"] = result;
            if (result != 0) ctx.error("Could not write " + p->name);
            return result == 0 ? kExitOk : kExitFailed;
        };
    });
}

CommandRegistrar regScan{"scan", setupScan};
CommandRegistrar regUpload{"upload", setupUpload};
CommandRegistrar regRead{"read", setupRead};
CommandRegistrar regWrite{"write", setupWrite};

}  // namespace
}  // namespace cs::cli
