#pragma once
// Loading the current software description for the software version an ECU reports, with the
// offer to install a missing or unreadable description file. Runs on the user-interface thread
// (it asks questions through Dialogs).
#include <functional>
#include <memory>
#include <string>

#include "common/dialogs.h"
#include "lang/messages.h"
#include "model/software.h"

namespace cs::model {

// Message texts of the current language. An empty function, or an empty text, gives the
// built-in English text.
using MessageText = std::function<std::string(Msg message)>;

// "930413" for "93.04.13"; empty when the text has no points at positions 2 and 5.
std::string softwareFolderName(const std::string& identification);
// The folder name of a software identification where any text is accepted (calibration
// library, adjustment): "930413" for "93.04.13", the text itself when it is not that form.
std::string folderNameOrText(const std::string& identification);
// <programDir>/software/<folder>/<folder>.kld, each part found without regard to letter case.
std::string softwareFilePath(const std::string& programDir, const std::string& folderName);
// Text of a description read failure, as shown after "Error reading file: ".
std::string softwareReadErrorText(const t_software::ReadResult& result);

enum class SoftwareLoad {
    Loaded,             // read (possibly after an installation)
    AlreadyCurrent,     // the current description has this identification
    BadIdentification,  // no points at positions 2 and 5; "Could not continue" was shown
    InstallRefused,     // not installed: the program has to end (exit code -1)
    StillUnreadable,    // installed but not readable: the current description is empty
};

struct SoftwareLoadResult {
    SoftwareLoad outcome = SoftwareLoad::Loaded;
    std::string folderName;  // the software folder the library view selects
};

// Makes current the description of identification (replacing current unless it already
// describes that version). Messages and questions go through dialogs.
SoftwareLoadResult loadCurrentSoftware(const std::string& programDir,
                                       const std::string& identification,
                                       std::unique_ptr<t_software>& current, Dialogs& dialogs,
                                       const MessageText& text = {});

}  // namespace cs::model
