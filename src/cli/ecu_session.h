#pragma once
// A connected ECU for one CLI command: the communication thread searching the given port, the
// status bar on standard error, questions answered "No", and the software description of the
// connected ECU loaded from the program folder.
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "comm/com_thread.h"
#include "comm/sinks.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "common/ui_bridge.h"
#include "lang/language.h"

namespace cs::cli {

class EcuSession {
  public:
    // ports: names to search (COM names or device paths); empty: COM1..COM15.
    EcuSession(const CliContext& ctx, std::vector<std::string> ports);
    ~EcuSession();

    // Starts the thread and waits until the ECU is connected and checked, or until a whole
    // search pass found nothing. False when no usable ECU was found.
    bool connect(std::chrono::seconds limit = std::chrono::seconds(30));
    // One search pass on the calling thread (no background thread).
    void searchOnce();

    comm::TComThread& thread() { return *thread_; }
    const model::t_software* software() const { return software_.current.get(); }
    ScriptedDialogs& dialogs() { return dialogs_; }
    const Language& language() const { return language_; }
    LoopUiBridge& bridge() { return bridge_; }

  private:
    const CliContext& ctx_;
    IniFile mainIni_;
    Language language_;
    LoopUiBridge bridge_;
    ScriptedDialogs dialogs_;
    std::unique_ptr<comm::StatusBarModel> status_;
    comm::SoftwareSlot software_;
    std::unique_ptr<comm::TComThread> thread_;
};

}  // namespace cs::cli
