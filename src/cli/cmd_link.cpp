// ports and identify: the serial ports and one identification of the ECU.
#include "cli/cli_context.h"
#include "common/cp1252.h"
#include "common/ini_file.h"
#include "common/paths.h"
#include "link/connection.h"
#include "link/port_names.h"
#include "model/ecu_model.h"

namespace cs::cli {
namespace {

// The identification is read once plus up to two retries.
constexpr int kIdentifyAttempts = 3;

void setupPorts(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("ports", "list COM1..COM15 and whether each opens");
    describeCommand(cmd, "calstation-cli ports", {"ports"});
    cmd->callback([&runner] {
        runner = [](CliContext& ctx) {
            IniFile ini;
            // calstation.ini is found in the program's folder regardless of letter case; without
            // it ini stays empty when device paths are resolved.
            if (auto path = findNoCase(ctx.programDir, "calstation.ini")) ini.load(*path);
            auto list = nlohmann::json::array();
            for (int n = link::kFirstPort; n <= link::kLastPort; ++n) {
                std::string device = link::portDeviceName(n);
                std::string path = link::devicePathFor(device, ini);
                // Each port is opened only as a test and closed at once, so the listing leaves no
                // port held.
                serial::PortOpening opening = serial::openPortDetailed(path);
                const bool opens = static_cast<bool>(opening);
                const std::string why = opens ? "opens" : serial::describe(opening.failure);
                if (opening.port) opening.port->close();
                list.push_back({{"name", device}, {"device", textToUtf8(path)}, {"opens", opens}});
                // The error key is added only for ports that do not open.
                if (!opens) list.back()["error"] = why;
                ctx.say(device + "\t" + path + "\t" + why);
            }
            ctx.result["ports"] = list;
            return kExitOk;
        };
    });
}

void setupIdentify(CLI::App& app, CommandRunner& runner) {
    auto* cmd = app.add_subcommand("identify", "connect, read the identification, disconnect");
    auto port = std::make_shared<std::string>();
    cmd->add_option("--port", *port, kPortHelp);
    describeCommand(cmd, "calstation-cli identify --port /dev/ttyUSB0 --json",
                    {"ecu_id", "software", "type", "model", "speed"});
    cmd->callback([&runner, port] {
        runner = [port](CliContext& ctx) {
            if (!usePort(ctx, *port)) return kExitUsage;
            // The connection opens the port through ctx.ports, using the port name the user gave
            // and the device string it is handed.
            link::Connection conn([&](const std::string& d) { return ctx.ports->open(*port, d); });
            int result = conn.openConnection(resolvePortArgument(ctx, *port));
            ctx.result["result"] = result;
            // An ECU that answers but holds no software gets its own message, pointing to flash.
            if (result != link::kConnected) {
                ctx.error(result == link::kEmptyEcu
                              ? "ECU without software - program it with flash"
                              : "No ECU found on " + *port +
                                    " - check the port, the cable and the ignition");
                return kExitFailed;
            }
            // A flaky cable may lose one answer; the identification is asked again twice.
            const link::Identification* id = nullptr;
            // The loop stops at the first answer that is not null, or after three attempts.
            for (int attempt = 0; attempt < kIdentifyAttempts && !id; ++attempt)
                id = conn.readIdentification();
            std::string speed = conn.speedText();
            // The connection is ended before the identification is checked, so a failed read still
            // disconnects.
            conn.endConnection();
            if (!id) {
                ctx.error("Identification could not be read - check the cable and try again");
                return kExitFailed;
            }
            ctx.result["ecu_id"] = id->ecuId;
            ctx.result["software"] = id->software;
            ctx.result["type"] = id->type;
            ctx.result["model"] = model::ecuModelName(id->type);
            ctx.result["speed"] = speed;
            ctx.say("ECU " + id->ecuId + "  software " + id->software + "  model " +
                    model::ecuModelName(id->type) + "  speed " + speed);
            return kExitOk;
        };
    });
}

CommandRegistrar regPorts{"ports", setupPorts};
CommandRegistrar regIdentify{"identify", setupIdentify};

}  // namespace
}  // namespace cs::cli
