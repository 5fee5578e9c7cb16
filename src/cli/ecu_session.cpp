/*
 * Builds the ECU connection for one command. The constructor reads the main ini and the language
 * file, sends panel 0 of the status bar to standard error, and gives the communication thread an
 * environment that points at this session's bridge, dialogs, status model and software slot.
 * connect starts that thread and pumps the bridge until the ECU has answered a keep-alive, an
 * interruption is asked for, or SessionDialogs::error has recorded a software version with no
 * description. connectOrFail turns a failed connect into one of three error texts.
 */
#include "cli/ecu_session.h"

#include <iostream>

#include "cli/interruption.h"
#include "common/numtext.h"
#include "common/paths.h"
#include "link/port_names.h"

namespace cs::cli {

EcuSession::EcuSession(const CliContext& ctx, std::vector<std::string> ports) : ctx_(ctx) {
    // The ini is optional; without it getInt returns its default, so language 0 is used.
    if (auto path = findNoCase(ctx.programDir, "calstation.ini")) mainIni_.load(*path);
    std::string languageFile = resolveNoCase(ctx.programDir, Language::kFileName);
    language_.load(languageFile, static_cast<int>(mainIni_.getInt("Settings", "Language", 0)));
    status_ = std::make_unique<comm::StatusBarModel>(language_);
    // The search repeats its status; a line is printed when it says something new.
    status_->onChange = [this](int panel) {
        const std::string& text = status_->panel(0);
        if (panel != 0 || text.empty() || text == lastStatus_) return;
        lastStatus_ = text;
        std::cerr << text << "\n";
    };
    dialogs_.connectedSoftware = [this] {
        // thread_ is only set on the constructor's last line, so a call before that returns an
        // empty text.
        const link::Identification* id = thread_ ? thread_->identification() : nullptr;
        return id ? id->software : std::string();
    };
    comm::ComEnvironment env;
    env.bridge = &bridge_;
    env.dialogs = &dialogs_;
    env.status = status_.get();
    env.language = &language_;
    env.software = &software_;
    env.programDir = ctx.programDir;
    env.languageFile = languageFile;
    // onePort is read before ports is moved into env, because after the move its size is
    // unspecified.
    const bool onePort = ports.size() == 1;
    env.searchPorts = std::move(ports);
    env.opener = [this, onePort](const std::string& name) {
        return ctx_.ports->open(name, link::devicePathFor(name, mainIni_), onePort);
    };
    // true starts the thread idle with its search suspended; connect or searchOnce lifts the
    // suspension.
    thread_ = std::make_unique<comm::TComThread>(std::move(env), true);
}

EcuSession::~EcuSession() {
    // The thread's destructor pumps bridge_ while joining and posts status messages, so it has to
    // run while the members it points to still exist.
    thread_.reset();
}

bool EcuSession::connect(std::chrono::milliseconds limit) {
    {
        // The mask applies only while the thread starts; the new thread inherits the blocked set,
        // and the command's own thread gets its mask back at the end of the block.
        SignalsBlockedForNewThreads quiet;
        thread_->start();
    }
    thread_->setSearchSuspended(false);
    auto& t = *thread_;
    // A pass that found the ECU is followed by a keep-alive: once one has been made on the
    // connection the ECU answers. A failed attempt is followed by the thread's next search.
    bridge_.waitUntil(
        [&] {
            // A reported missing description also ends the wait, since searching longer cannot
            // load it.
            return (t.connected() && t.keepAlives > 0) || InterruptWatch::requested() ||
                   !softwareWithoutDescription().empty();
        },
        limit);
    // Success needs a live connection, a loaded description and no recorded missing description; a
    // timeout or an interruption gives false.
    return t.connected() && software() != nullptr && softwareWithoutDescription().empty();
}

void EcuSession::searchOnce() {
    thread_->setSearchSuspended(false);
    thread_->searchAndIdentify();
}

void SessionDialogs::error(const std::string& text) {
    ScriptedDialogs::error(text);
    // Only the first software version is kept; later errors leave it unchanged.
    if (connectedSoftware && softwareWithoutDescription.empty())
        softwareWithoutDescription = connectedSoftware();
}

bool connectOrFail(CliContext& ctx, EcuSession& session) {
    // For example, 2.5 s becomes 2500 ms; fractions below a millisecond are truncated.
    const auto limit = std::chrono::milliseconds(static_cast<long>(ctx.connectSeconds * 1000));
    if (session.connect(limit)) return true;
    const std::string& version = session.softwareWithoutDescription();
    if (!version.empty()) {
        failWith(ctx, kResultNotConnected,
                 "no description for software " + version + " under " + ctx.programDir +
                     "/software - use --program-dir to name the program folder that holds it");
    } else if (session.thread().connected()) {
        failWith(ctx, kResultNotConnected,
                 "No software description for the connected ECU - use --program-dir");
    } else {
        failWith(ctx, kResultNotConnected,
                 "Disconnected: no ECU answered within " + formatDouble(ctx.connectSeconds) +
                     " s - check the port, the cable and the ignition, or raise "
                     "--connect-timeout");
    }
    return false;
}

}  // namespace cs::cli
