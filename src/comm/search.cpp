// One search pass: find an ECU on the ports, identify it, check its software, and set up the
// live-data record.
#include <filesystem>

#include "comm/com_thread.h"
#include "comm/datalog_poll.h"
#include "comm/ecu_check.h"
#include "common/dialogs.h"
#include "common/ui_bridge.h"
#include "lang/language.h"

namespace cs::comm {

void TComThread::searchAndIdentify() {
    ++searchPasses;
    for (const auto& name : openablePorts()) {
        if (searchSuspended_ || terminated_) break;
        showStatusMessage(Msg::SearchingOn, name);
        resetPanels();
        int result = conn_.openConnection(name);
        if (result == link::kConnected) {
            portName_ = name;
            connected_ = true;
            break;
        }
        if (result == link::kEmptyEcu) emptyEcuOffer(name);
    }
    if (terminated_) return;

    ident_ = connected_ ? conn_.readIdentification() : nullptr;
    if (connected_ && !EcuCheck(*this).identifyAndCheck()) return;

    if (connected_) {
        liveTable_ = fillLiveTable(env_.software ? env_.software->current.get() : nullptr);
        recorder.timeStampWrap = timeStampWrapOf(liveTable_);
        if (conn_.clearLiveData() != 0) endConnection();
    }
    if (terminated_) return;
    if (connected_ && defineLiveEntries(conn_, liveTable_) != 0) endConnection();
    if (terminated_) return;
    if (connected_) {
        // A connection that cannot deliver its first sample is dropped now, not a pass later.
        if (takeDatalogSample() != 0) {
            dropConnection();
            return;
        }
        if (readAtmosphere) readAtmosphere(*this);
    } else if (!dropRequested_) {  // a claim that gave up: the drop is reported once, at the end
        showStatusMessage(Msg::Disconnected);
        resetPanels();
    }
}

void TComThread::emptyEcuOffer(const std::string& port) {
    LoaderCallData data;
    data.question = messageText(env_.language, Msg::EmptyEcu);
    data.imageFile = systemImagePath(env_.programDir);
    data.portName = port;
    data.languageFile = env_.languageFile;
    data.languageName = env_.language ? env_.language->currentName() : "";
    data.disconnectFirst = false;
    runLoader(data);
}

void TComThread::runLoader(const LoaderCallData& data) {
    if (!env_.bridge || !env_.dialogs) return;
    env_.bridge->runOnUi([&] {
        if (!env_.dialogs->confirm(data.question)) return;
        if (data.disconnectFirst) endConnection();
        if (!std::filesystem::exists(data.imageFile)) {
            env_.dialogs->error("File not found!");
            return;
        }
        // A missing library or entry point ends the call without a message.
        if (env_.loader->call(data) == LoaderOutcome::Failed)
            env_.dialogs->error("Error in executing DLL!");
    });
}

}  // namespace cs::comm
