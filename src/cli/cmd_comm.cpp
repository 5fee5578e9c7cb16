// scan, upload, read and write: commands that use the communication thread.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "cli/cli_checks.h"
#include "cli/ecu_session.h"
#include "cli/interruption.h"
#include "cli/json/model_json.h"
#include "cli/parameter_access.h"
#include "comm/live_table.h"
#include "comm/upload.h"
#include "common/cp1252.h"
#include "common/numtext.h"
#include "model/conversion.h"
#include "model/ecu_address.h"
#include "model/ecu_model.h"
#include "model/memory_image.h"
#include "model/software.h"
#include "model/version.h"

namespace cs::cli {
namespace {

struct ScanOptions {
    std::vector<std::string> ports;
};

struct UploadOptions {
    std::string port;
    std::string file;
    bool save = false;
};

// Prints progress of an upload on a terminal, remembers how far it got, and ends it after the
// current block on Ctrl-C or SIGTERM.
struct TerminalProgress : comm::UploadProgressSink {
    const CliContext& ctx;
    long done = 0;
    explicit TerminalProgress(const CliContext& c) : ctx(c) {}
    void open() override {}
    void update(long d, long total) override {
        done = d;
        ctx.progress("upload", d, total);
    }
    void close() override { ctx.progressDone(); }
    // The upload asks this between blocks, so a Ctrl-C or SIGTERM ends it after the current block.
    bool stopRequested() const override { return InterruptWatch::requested(); }
};

void reportEcu(CliContext& ctx, EcuSession& session) {
    auto& t = session.thread();
    const link::Identification* id = t.identification();
    // Without a connection or an identification, none of the ECU keys are set.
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
    auto o = std::make_shared<ScanOptions>();
    cmd->add_option("--port", o->ports, "search only these ports (COM names or device paths)");
    describeCommand(cmd, "calstation-cli scan --port COM1 --port COM2",
                    {"port", "ecu_id", "software", "type", "model", "speed"});
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            EcuSession session(ctx, o->ports);
            session.searchOnce();
            bool found = session.thread().connected();
            // In scan, result is 1 when an ECU was found and 0 when none was.
            ctx.result["result"] = found ? 1 : 0;
            reportEcu(ctx, session);
            if (!found)
                ctx.error(
                    "Disconnected: no ECU found on the ports searched - check the cable "
                    "and the ignition, or name the port with --port");
            return found ? kExitOk : kExitFailed;
        };
    });
}

void setupUpload(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("upload", "upload a calibration into the connected ECU");
    auto o = std::make_shared<UploadOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    cmd->add_option("file", o->file, "calibration (.klc)")->required();
    cmd->add_flag("--save", o->save, "send the save-in-ECU command after a good upload");
    describeCommand(cmd, "calstation-cli upload --port COM1 --save my.klc", {"bytes"});
    cmd->callback([&runner, o] {
        runner = [o](CliContext& ctx) {
            const std::string& file = o->file;
            // A usable port must be given before anything else is done.
            if (!usePort(ctx, o->port)) return kExitUsage;
            // A file that cannot be read is said before the ECU is searched for.
            if (!checkInputFile(ctx, file, FileKind::Calibration)) {
                ctx.result["result"] = -1;
                return kExitFailed;
            }
            // The watch lives until the runner returns, so a signal during the upload is seen by
            // TerminalProgress::stopRequested.
            InterruptWatch interrupt;
            EcuSession session(ctx, {o->port});
            if (!connectOrFail(ctx, session)) return kExitFailed;
            model::t_version cal;
            // Reading the calibration needs the software description of the connected ECU, so it
            // can only come after connecting.
            int code = cal.read(file, session.software());
            if (code != 0) {
                failWith(ctx, -1,
                         "Error reading file: " + file + " (" + std::to_string(code) +
                             ") - is it a calibration for software " +
                             shownText(session.software()->identification) + "?");
                return kExitFailed;
            }
            TerminalProgress progress(ctx);
            int result =
                comm::uploadCalibration(session.thread(), &cal, session.software(), &progress);
            // The total is the size of the upload image built from the calibration, or 0 when none
            // can be built.
            auto image = model::makeUploadImage(cal, *session.software());
            const size_t total = image ? image->bytes.size() : 0;
            ctx.result["result"] = result;
            ctx.result["bytes"] = total;
            // A failed upload counts as interrupted only when a stop was also asked for; otherwise
            // it is reported as an upload error.
            if (result != 0 && InterruptWatch::requested()) {
                ctx.result["interrupted"] = true;
                ctx.result["bytes_written"] = progress.done;
                failWith(ctx, result,
                         "Upload interrupted after " + std::to_string(progress.done) + " of " +
                             std::to_string(total) +
                             " bytes: the ECU holds a partial calibration; upload it again");
                return kExitFailed;
            }
            if (result != 0) {
                failWith(ctx, result,
                         session.language().message(Msg::UploadError) + " (" +
                             std::to_string(result) + ")");
                return kExitFailed;
            }
            // Saving follows only a good upload; its outcome does not change the exit code.
            if (o->save)
                comm::saveInEcu(session.thread(), session.software(), session.dialogs(),
                                &session.language());
            ctx.say(session.language().message(Msg::CalibrationLoaded));
            return kExitOk;
        };
    });
}

// Elements a read covers: a table's whole length, one for a value.
int32_t elementsOf(const model::t_software& sw, const model::ParameterDescription& p) {
    // A value, a table id that is not found, or an element count below 1 each give 1 element.
    if (p.kind != model::kKindTable) return 1;
    const model::TableDescription* t = sw.tables.byId(p.tableId);
    return t ? std::max<int32_t>(t->elementCount, 1) : 1;
}

// Reads every element of the parameter; the first failure ends it.
int readElements(comm::TComThread& t, const model::ParameterDescription& at, int32_t count,
                 std::vector<int32_t>& raws) {
    for (int32_t i = 0; i < count; ++i) {
        model::ParameterDescription element = at;
        // Elements lie size bytes apart: a table at 0x100 with size 2 is read at 0x100, 0x102,
        // 0x104 and so on.
        element.address = at.address + i * at.size;
        int32_t raw = 0;
        // On a failure, raws keeps the elements read so far, but the caller discards them.
        if (readRaw(t, element, raw) != 0) return 1;
        raws.push_back(raw);
    }
    return 0;
}

// {id, name, unit, raw, value}: numbers for a value, lists for a table.
nlohmann::json readingJson(const model::ParameterDescription& p, const std::vector<int32_t>& raws,
                           bool table) {
    nlohmann::json raw = nlohmann::json::array(), value = nlohmann::json::array();
    for (int32_t r : raws) {
        raw.push_back(r);
        value.push_back(physicalJson(p, model::toPhysical(p, r)));
    }
    nlohmann::json out = {{"id", p.id}, {"name", shownText(p.name)}, {"unit", shownText(p.unit)}};
    // at(0) needs at least one element, which elementsOf guarantees and a successful readElements
    // delivers.
    out["raw"] = table ? raw : raw.at(0);
    out["value"] = table ? value : value.at(0);
    return out;
}

void sayReading(const CliContext& ctx, const model::ParameterDescription& p,
                const std::vector<int32_t>& raws, bool table) {
    std::string values;
    // The values are joined with single spaces; a table is shown in brackets and has no raw part.
    for (int32_t r : raws)
        values += (values.empty() ? "" : " ") + physicalText(p, model::toPhysical(p, r));
    ctx.say(shownText(p.name) + " = " + (table ? "[" + values + "]" : values) + " " +
            shownText(p.unit) + (table ? "" : " (raw " + std::to_string(raws.at(0)) + ")"));
}

struct ParameterOptions {
    std::string port;
    int id = 0;
    std::string name;
};

struct ReadOptions {
    std::string port;
    std::vector<int> ids;
    std::vector<std::string> names;
    bool stored = false;  // the saved copy instead of the working copy
};

void addParameterOptions(CLI::App* cmd, ParameterOptions& o) {
    cmd->add_option("--port", o.port, kPortHelp);
    auto* idOpt = cmd->add_option("--id", o.id, "parameter identifier");
    // --name and --id cannot be given together.
    cmd->add_option("--name", o.name, "parameter name")->excludes(idOpt);
}

// The parameters asked for, ids first, then names; empty after saying which is not there.
std::vector<const model::ParameterDescription*> findParameters(CliContext& ctx, EcuSession& session,
                                                               const ReadOptions& o) {
    std::vector<const model::ParameterDescription*> out;
    // findParameter reports each id or name it cannot find. One missing parameter clears the whole
    // list, so nothing is read.
    for (int id : o.ids) out.push_back(findParameter(ctx, session, id, {}));
    for (const auto& name : o.names) out.push_back(findParameter(ctx, session, 0, name));
    if (std::find(out.begin(), out.end(), nullptr) != out.end()) out.clear();
    return out;
}

int runRead(CliContext& ctx, ReadOptions o) {
    if (o.ids.empty() && o.names.empty()) {
        ctx.error("read: no parameter given - name it with --name or --id");
        return kExitUsage;
    }
    if (!usePort(ctx, o.port)) return kExitUsage;
    EcuSession session(ctx, {o.port});
    if (!connectOrFail(ctx, session)) return kExitFailed;
    const auto params = findParameters(ctx, session, o);
    if (params.empty()) {
        ctx.result["result"] = 1;
        return kExitFailed;
    }
    auto& t = session.thread();
    const model::AddressMapping mapping = ecuMapping(t);
    ctx.result["copy"] = o.stored ? "stored" : "working";
    auto& readings = ctx.result["values"] = nlohmann::json::array();
    for (const auto* p : params) {
        const bool table = p->kind == model::kKindTable;
        std::vector<int32_t> raws;
        // readPlace chooses the saved copy with --stored and the working copy otherwise, according
        // to the ECU's address mapping.
        if (readElements(t, readPlace(*p, mapping, o.stored), elementsOf(*session.software(), *p),
                         raws) != 0) {
            failWith(ctx, 1,
                     "Could not read " + shownText(p->name) +
                         " - the ECU stopped answering; check the cable and read again");
            return kExitFailed;
        }
        readings.push_back(readingJson(*p, raws, table));
        sayReading(ctx, *p, raws, table);
    }
    // One parameter also stands at the top level, as scripts of a single read expect.
    if (readings.size() == 1) ctx.result.update(readings.at(0));
    ctx.result["result"] = 0;
    return kExitOk;
}

void setupRead(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand(
        "read", "read a parameter of the connected ECU (the working copy that writes change)");
    auto o = std::make_shared<ReadOptions>();
    cmd->add_option("--port", o->port, kPortHelp);
    cmd->add_option("--id", o->ids, "parameter identifier (may be given several times)");
    cmd->add_option("--name", o->names, "parameter name (may be given several times)");
    cmd->add_flag("--stored", o->stored, "read the saved copy instead");
    describeCommand(cmd,
                    "calstation-cli read --port COM1 --name Engine_speed --name Manifold_pressure",
                    {"copy", "values", "id", "name", "unit", "raw", "value"});
    cmd->callback([&runner, o] { runner = [o](CliContext& ctx) { return runRead(ctx, *o); }; });
}

// "0 to 65.535 mg/ms": what the parameter can hold, in physical units.
std::string rangeText(const model::ParameterDescription& p) {
    const model::RawRange r = rawRange(p);
    double low = r.lowest, high = r.highest;
    // Only a linear conversion turns the raw limits into physical ones; a negative factor reverses
    // them, hence the swap. For other conversions the raw limits are shown.
    if (p.conversion == model::kConversionLinear) {
        low = model::toPhysical(p, static_cast<int32_t>(r.lowest));
        high = model::toPhysical(p, static_cast<int32_t>(r.highest));
        if (low > high) std::swap(low, high);
    }
    // Factors are single precision: seven digits say what the parameter holds.
    return cformat("%.7g to %.7g ", low, high) + shownText(p.unit);
}

// The raw value to write for a physical value, or none after saying why not.
std::optional<int32_t> rawToWrite(CliContext& ctx, const model::ParameterDescription& p,
                                  double value, bool clamp) {
    // There is no raw value when the description has no conversion for the physical value.
    const auto raw = model::toRawRounded(p, value);
    if (!raw) {
        ctx.error("Value cannot be converted for " + shownText(p.name) +
                  " - its description gives no conversion for it");
        return std::nullopt;
    }
    const model::RawRange range = model::rawRange(p);
    // A raw value within range is written as it is.
    if (range.holds(*raw)) return *raw;
    if (!clamp) {
        ctx.error(formatDouble(value) + " is out of range for " + shownText(p.name) + ": " +
                  rangeText(p) + "; nothing written (--clamp writes the nearest value)");
        return std::nullopt;
    }
    // "clamped" tells scripts that the value written is not the one asked for.
    ctx.result["clamped"] = true;
    return static_cast<int32_t>(range.limit(*raw));
}

// Writes the raw value into the working copy. A bit parameter shares its byte with others:
// the byte is read, the one bit changed and written back.
int writeRaw(comm::TComThread& t, const model::AddressMapping& mapping,
             const model::ParameterDescription& p, int32_t raw) {
    // The link is claimed for this exchange and released on every path. When not connected, the
    // result stays 1.
    t.claimLinkLimited();
    int result = 1;
    if (t.connected()) {
        int32_t stored = raw;
        if (p.conversion == model::kConversionBit) {
            int32_t current = 0;
            result = comm::readParameterRaw(t.connection(), readPlace(p, mapping, false), current);
            const auto mask = static_cast<int32_t>(1u << model::bitNumber(p));
            // Only the parameter's bit changes: with current 0x05, bit 1 and a nonzero raw, 0x07
            // is stored; a raw of 0 clears the bit instead.
            stored = raw ? (current | mask) : (current & ~mask);
        } else {
            result = 0;
        }
        // The write happens only when the read of the shared byte worked, or when no read was
        // needed.
        if (result == 0) result = comm::writeParameterRaw(t.connection(), mapping, p, stored);
    }
    t.releaseLink();
    return result;
}

struct WriteOptions : ParameterOptions {
    std::string valueText;
    std::vector<std::string> sets;  // NAME=VALUE, several in one connection
    bool clamp = false;
};

struct WriteRequest {
    int id = 0;
    std::string name;
    double value = 0;
};

// What the options ask to write; empty after saying why the line is not usable.
std::vector<WriteRequest> writeRequests(const CliContext& ctx, const WriteOptions& o) {
    // When any --set is given, --id, --name and the positional value are ignored.
    if (o.sets.empty()) {
        const auto value = parseDouble(o.valueText);
        if (o.id == 0 && o.name.empty()) {
            ctx.error("write: no parameter given - name it with --name or --id, or use --set");
            return {};
        }
        if (!value) {
            ctx.error("write: " + (o.valueText.empty() ? "no value" : o.valueText) +
                      " is not a number - give the physical value");
            return {};
        }
        return {{o.id, o.name, *value}};
    }
    std::vector<WriteRequest> out;
    for (const auto& set : o.sets) {
        const auto eq = set.find('=');
        const auto value = eq == std::string::npos ? std::nullopt : parseDouble(set.substr(eq + 1));
        // A --set needs a name before '=' and a number after it: "Gain_factor=1.05" gives the name
        // Gain_factor and the value 1.05.
        if (!value || eq == 0) {
            ctx.error("--set " + set +
                      ": expected NAME=VALUE with a number, e.g. Gain_factor=1.05");
            return {};
        }
        // An id of 0 makes the parameter be looked up by its name.
        out.push_back({0, set.substr(0, eq), *value});
    }
    return out;
}

struct PlannedWrite {
    const model::ParameterDescription* p = nullptr;
    int32_t raw = 0;
};

// The parameter and the raw value to write; none after saying why it is not written.
std::optional<PlannedWrite> planWrite(CliContext& ctx, EcuSession& session,
                                      const WriteRequest& request, bool clamp) {
    const auto* p = findParameter(ctx, session, request.id, request.name);
    if (!p) return std::nullopt;
    const auto& live = comm::kLiveParameterIds;
    // Parameters in the live table are measurements of the ECU and are refused.
    if (std::find(live.begin(), live.end(), p->id) != live.end()) {
        ctx.error(shownText(p->name) +
                  " is a live value of the ECU and cannot be written - write a setting instead");
        return std::nullopt;
    }
    const auto raw = rawToWrite(ctx, *p, request.value, clamp);
    if (!raw) return std::nullopt;
    return PlannedWrite{p, *raw};
}

// Writes one planned value and reads back what the working copy then holds.
bool writeAndReadBack(CliContext& ctx, comm::TComThread& t, const model::AddressMapping& mapping,
                      const PlannedWrite& w, int32_t& now) {
    if (writeRaw(t, mapping, *w.p, w.raw) != 0) {
        ctx.error("Could not write " + shownText(w.p->name) +
                  " - the ECU did not take it; check the cable and write again");
        return false;
    }
    // The read-back comes from the working copy, where the write went.
    if (readRaw(t, readPlace(*w.p, mapping, false), now) != 0) {
        ctx.error("Written, but could not read " + shownText(w.p->name) +
                  " back - read it again to see what the ECU holds");
        return false;
    }
    return true;
}

int runWrite(CliContext& ctx, WriteOptions o) {
    const auto requests = writeRequests(ctx, o);
    if (requests.empty()) return kExitUsage;
    if (!usePort(ctx, o.port)) return kExitUsage;
    EcuSession session(ctx, {o.port});
    if (!connectOrFail(ctx, session)) return kExitFailed;
    // The result stays 1 unless every write and read-back succeeds.
    ctx.result["result"] = 1;
    // Every value is checked before the first is written: a refused one leaves all as they were.
    std::vector<PlannedWrite> plan;
    for (const auto& request : requests) {
        const auto planned = planWrite(ctx, session, request, o.clamp);
        if (!planned) return kExitFailed;
        plan.push_back(*planned);
    }
    // With a single parameter its id, name and unit stand at the top level even if the write then
    // fails.
    if (plan.size() == 1) {
        const auto* p = plan[0].p;
        ctx.result.update(
            {{"id", p->id}, {"name", shownText(p->name)}, {"unit", shownText(p->unit)}});
    }
    auto& t = session.thread();
    const model::AddressMapping mapping = ecuMapping(t);
    auto& written = ctx.result["values"] = nlohmann::json::array();
    for (const auto& w : plan) {
        int32_t now = 0;
        // A failed write or read-back ends the run; values written before it stay in the ECU.
        if (!writeAndReadBack(ctx, t, mapping, w, now)) return kExitFailed;
        written.push_back(readingJson(*w.p, {now}, false));
        sayReading(ctx, *w.p, {now}, false);
    }
    // After a single write, the raw value and the physical value read back also stand at the top
    // level.
    if (plan.size() == 1) ctx.result.update(written.at(0));
    ctx.result["result"] = 0;
    return kExitOk;
}

void setupWrite(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand(
        "write", "write physical values into the connected ECU and print what it then holds");
    auto o = std::make_shared<WriteOptions>();
    addParameterOptions(cmd, *o);
    cmd->add_option("value", o->valueText, "physical value of --id or --name");
    cmd->add_option("--set", o->sets,
                    "NAME=VALUE to write, may be given several times (all are checked first)");
    cmd->add_flag("--clamp", o->clamp, "write the nearest value the parameter can hold");
    describeCommand(cmd,
                    "calstation-cli write --port COM1 --name Gain_factor 1.05\n"
                    "  calstation-cli write --port COM1 --set Gain_factor=1.05 --set "
                    "Dead_time_petrol_correction=0.2",
                    {"id", "name", "unit", "raw", "value", "values", "clamped"});
    cmd->callback([&runner, o] { runner = [o](CliContext& ctx) { return runWrite(ctx, *o); }; });
}

CommandRegistrar regScan{"scan", setupScan};
CommandRegistrar regUpload{"upload", setupUpload};
CommandRegistrar regRead{"read", setupRead};
CommandRegistrar regWrite{"write", setupWrite};

}  // namespace
}  // namespace cs::cli
