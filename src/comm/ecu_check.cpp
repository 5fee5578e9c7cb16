/*
 * Runs inside a search pass, working on the thread's private state through a friend reference: it
 * reports the ECU model, sorts the software version by string comparison, loads the matching
 * description on the user-interface thread and, for current software, writes kAcceptedCommand to
 * the ECU. Each rejection ends the connection, which the search pass sees as connected cleared.
 */
#include "comm/ecu_check.h"

#include "comm/com_thread.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "lang/language.h"
#include "model/ecu_model.h"
#include "model/software.h"
#include "model/software_loader.h"

namespace cs::comm {

namespace {
const uint8_t kAcceptedCommand[2] = {0x5A, 0xA5};
}

bool EcuCheck::identifyAndCheck() {
    // No identification: end the connection; true lets the search pass report the drop.
    if (!t_.ident_) {
        t_.endConnection();
        return true;
    }
    if (!reportModel()) return true;
    if (t_.terminated_ || !t_.connected_) return true;
    const std::string version = t_.ident_->software;
    // Byte by byte, "93.03.01" sorts at or above "93.02.01" and goes to checkVersion, while
    // "74.04.03" sorts below it.
    if (version >= kFirstKnownVersion) return checkVersion(version);
    checkOldVersion(version);
    return true;
}

bool EcuCheck::reportModel() {
    const link::Identification& id = *t_.ident_;
    std::string model = model::ecuModelName(id.type);
    // An empty model name marks an unknown type; false stops the check with the connection already
    // ended.
    if (model.empty()) {
        t_.showStatusMessage(Msg::UnknownEcu, t_.portName_);
        t_.endConnection();
        return false;
    }
    t_.showStatusMessage(Msg::FoundOn, model + " ", t_.portName_);
    t_.showStatusText(1, id.ecuId);
    t_.showStatusText(2, id.software);
    t_.showStatusText(3, t_.portName_);
    t_.showStatusText(4, t_.conn_.speedText());
    return true;
}

void EcuCheck::checkOldVersion(const std::string& version) {
    // Below kFirstKnownVersion only kOnlyUsableOldVersion is kept, and only when its description
    // loads.
    if (version == kOnlyUsableOldVersion && requestSoftware(version)) {
        t_.liveTable_ = fillLiveTable(t_.env_.software->current.get());
        t_.showStatusMessage(Msg::UsableEcu, t_.portName_);
        return;
    }
    t_.endConnection();
}

bool EcuCheck::checkVersion(const std::string& version) {
    if (version < kFirstCurrentVersion) {
        oldSoftwareOffer();
        // The connection ends only when the user confirms the offer; when declined, the version is
        // still loaded below.
        if (!t_.connected_) return false;  // accepted: the next search finds the ECU again
    }
    if (!requestSoftware(version)) {
        t_.endConnection();
        return true;
    }
    t_.showStatusMessage(Msg::CurrentEcu, t_.portName_);
    writeAcceptedCommand();
    return true;
}

void EcuCheck::oldSoftwareOffer() {
    const ComEnvironment& env = t_.env_;
    LoaderCallData data;
    data.question = messageText(env.language, Msg::OldSoftware);
    data.imageFile = systemImagePath(env.programDir);
    data.portName = t_.portName_;
    data.languageFile = env.languageFile;
    data.languageName = env.language ? env.language->currentName() : "";
    data.disconnectFirst = true;
    t_.runLoader(data);
}

bool EcuCheck::requestSoftware(const std::string& version) {
    const ComEnvironment& env = t_.env_;
    if (!env.software || !env.bridge || !env.dialogs) return false;
    bool loaded = false;
    // loaded is set inside the call made through the bridge; success needs Loaded or
    // AlreadyCurrent and a non-null description before the window hears of the folder.
    env.bridge->runOnUi([&] {
        model::MessageText text;
        if (env.language) text = [&](Msg n) { return env.language->message(n); };
        auto result = model::loadCurrentSoftware(env.programDir, version, env.software->current,
                                                 *env.dialogs, text);
        if (result.outcome == model::SoftwareLoad::InstallRefused) t_.programEndRequested = true;
        loaded = (result.outcome == model::SoftwareLoad::Loaded ||
                  result.outcome == model::SoftwareLoad::AlreadyCurrent) &&
                 env.software->current != nullptr;
        if (loaded && env.softwareLoaded) env.softwareLoaded(result.folderName);
    });
    return loaded;
}

void EcuCheck::writeAcceptedCommand() {
    const model::t_software* sw = t_.env_.software->current.get();
    // Nothing is written when parameter 3049 is absent, and the write result is ignored.
    const model::ParameterDescription* p = sw ? sw->parameters.byId(kAcceptedCommandId) : nullptr;
    // Written at the description address as it stands (no write offset).
    if (p) (void)t_.conn_.writeMemoryPieces(static_cast<uint32_t>(p->address), kAcceptedCommand, 2);
}

}  // namespace cs::comm
