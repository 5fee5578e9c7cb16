#pragma once
// A connected ECU for one CLI command: the communication thread searching the given port, the
// status bar on standard error, questions answered "No", and the software description of the
// connected ECU loaded from the program folder.
#include <functional>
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

// Questions answered "No"; remembers the software of the ECU whose description could not be
// read (the loader reports it while the thread waits for the answer, so the identification
// is still there to read).
class SessionDialogs : public ScriptedDialogs {
  public:
    std::function<std::string()> connectedSoftware;
    std::string softwareWithoutDescription;
    void error(const std::string& text) override;
};

class EcuSession {
  public:
    // ports: names to search (COM names or device paths); empty: COM1..COM15.
    EcuSession(const CliContext& ctx, std::vector<std::string> ports);
    ~EcuSession();

    // Starts the thread and waits until the ECU is connected, checked and answering, searching
    // again after failed attempts as after a lost connection, for at most the limit (or until
    // an interruption). False when no usable ECU was found in that time.
    bool connect(std::chrono::milliseconds limit);
    // One search pass on the calling thread (no background thread).
    void searchOnce();

    comm::TComThread& thread() { return *thread_; }
    const model::t_software* software() const { return software_.current.get(); }
    ScriptedDialogs& dialogs() { return dialogs_; }
    // The software version of an ECU found whose description is not in the program folder;
    // empty when none was met.
    const std::string& softwareWithoutDescription() const {
        return dialogs_.softwareWithoutDescription;
    }
    const Language& language() const { return language_; }
    LoopUiBridge& bridge() { return bridge_; }

  private:
    const CliContext& ctx_;
    IniFile mainIni_;
    Language language_;
    LoopUiBridge bridge_;
    SessionDialogs dialogs_;
    std::string lastStatus_;
    std::unique_ptr<comm::StatusBarModel> status_;
    comm::SoftwareSlot software_;
    std::unique_ptr<comm::TComThread> thread_;
};

// The first connection of a command, the same for every command: searched for up to
// --connect-timeout seconds; on failure the JSON holds result -1 and an "error" text, the text
// goes to standard error, and the caller ends with kExitFailed.
[[nodiscard]] bool connectOrFail(CliContext& ctx, EcuSession& session);

}  // namespace cs::cli
