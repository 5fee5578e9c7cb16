#include "cli/ecu_session.h"

#include <iostream>

#include "cli/interruption.h"
#include "common/paths.h"
#include "link/port_names.h"

namespace cs::cli {

EcuSession::EcuSession(const CliContext& ctx, std::vector<std::string> ports) : ctx_(ctx) {
    if (auto path = findNoCase(ctx.programDir, "calstation.ini")) mainIni_.load(*path);
    std::string languageFile = resolveNoCase(ctx.programDir, Language::kFileName);
    language_.load(languageFile, static_cast<int>(mainIni_.getInt("Settings", "Language", 0)));
    status_ = std::make_unique<comm::StatusBarModel>(language_);
    status_->onChange = [this](int panel) {
        if (panel == 0 && !status_->panel(0).empty()) std::cerr << status_->panel(0) << "\n";
    };
    comm::ComEnvironment env;
    env.bridge = &bridge_;
    env.dialogs = &dialogs_;
    env.status = status_.get();
    env.language = &language_;
    env.software = &software_;
    env.programDir = ctx.programDir;
    env.languageFile = languageFile;
    const bool onePort = ports.size() == 1;
    env.searchPorts = std::move(ports);
    env.opener = [this, onePort](const std::string& name) {
        return ctx_.ports->open(name, link::devicePathFor(name, mainIni_), onePort);
    };
    thread_ = std::make_unique<comm::TComThread>(std::move(env), true);
}

EcuSession::~EcuSession() {
    thread_.reset();
}

bool EcuSession::connect(std::chrono::milliseconds limit) {
    {
        SignalsBlockedForNewThreads quiet;
        thread_->start();
    }
    thread_->setSearchSuspended(false);
    auto& t = *thread_;
    // A pass that found the ECU is followed by a keep-alive: once one has been made on the
    // connection the ECU answers. A failed attempt is followed by the thread's next search.
    bridge_.waitUntil(
        [&] { return (t.connected() && t.keepAlives > 0) || InterruptWatch::requested(); }, limit);
    return t.connected() && software() != nullptr;
}

void EcuSession::searchOnce() {
    thread_->setSearchSuspended(false);
    thread_->searchAndIdentify();
}

void failWith(CliContext& ctx, int result, const std::string& text) {
    ctx.result["result"] = result;
    ctx.result["error"] = text;
    ctx.error(text);
}

bool connectOrFail(CliContext& ctx, EcuSession& session) {
    const auto limit = std::chrono::milliseconds(static_cast<long>(ctx.connectSeconds * 1000));
    if (session.connect(limit)) return true;
    failWith(ctx, kResultNotConnected,
             session.thread().connected() ? "No software description for the connected ECU"
                                          : "Disconnected");
    return false;
}

}  // namespace cs::cli
