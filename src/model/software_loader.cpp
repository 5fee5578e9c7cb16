/*
 * Turns a software identification reported by an ECU, such as "93.04.13", into a description file
 * path under the program directory and loads that file into the caller's current description. When
 * the first read fails, it shows the error and offers through Dialogs to install a replacement
 * file. A replacement is parsed into a temporary description before it is written to the target,
 * and the target is then read once more. Texts come from the optional MessageText function, with
 * the built-in default as fallback.
 */
#include "model/software_loader.h"

#include <cstring>
#include <filesystem>

#include "common/paths.h"
#include "lang/language.h"

namespace cs::model {

namespace {

// An empty function and an empty returned text both fall back to defaultMessage, so a language
// without a translation still shows a message.
std::string message(const MessageText& text, Msg m) {
    std::string s = text ? text(m) : std::string();
    return s.empty() ? std::string(defaultMessage(m)) : s;
}

// Asks for a description file and installs it at target; true when it was installed.
bool offerInstall(const std::string& target, Dialogs& dialogs, const MessageText& text) {
    namespace fs = std::filesystem;
    const std::string fileName = fs::path(target).filename().string();
    if (!dialogs.confirm(message(text, Msg::FileNotFound) + " " + fileName + "\n" +
                         message(text, Msg::InstallNow))) {
        return false;
    }
    FileDialogRequest request;
    request.title = message(text, Msg::SelectFile);
    request.filter = "Software description (*.kld)";
    request.name = fileName;
    const auto picked = dialogs.openFile(request);
    if (!picked) return false;
    // Parsing the picked file into a temporary first means a file that does not read as a
    // description is never written over the target.
    t_software temporary;
    if (temporary.read(*picked) != kSwReadOk) return false;
    std::error_code ec;
    const fs::path folder = fs::path(target).parent_path();
    // Errors are kept in ec instead of thrown. The is_directory check alone decides, so a folder
    // that already existed passes too.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return false;
    (void)temporary.write(target);  // a failure shows when the target is read again
    return true;
}

}  // namespace

std::string softwareFolderName(const std::string& identification) {
    // "93.04.13" has size 8 with points at 2 and 5, giving "930413". "93.04.1" is too short and
    // gives empty. Characters past position 7 are ignored, so "93.04.13x" also gives "930413".
    if (identification.size() < 8 || identification[2] != '.' || identification[5] != '.') {
        return std::string();
    }
    const std::string& s = identification;
    return {s[0], s[1], s[3], s[4], s[6], s[7]};
}

std::string folderNameOrText(const std::string& identification) {
    const std::string name = softwareFolderName(identification);
    return name.empty() ? identification : name;
}

std::string softwareFilePath(const std::string& programDir, const std::string& folderName) {
    return resolveNoCase(programDir, "software/" + folderName + "/" + folderName + ".kld");
}

std::string softwareReadErrorText(const t_software::ReadResult& result) {
    // With openFailed set, code holds an errno value for strerror; otherwise it is one of the
    // description read codes below.
    if (result.openFailed) return std::strerror(result.code);
    switch (result.code) {
        case kSwReadHeaderShort:
            return "File too short for its header";
        case kSwReadHeaderDiffers:
            return "Not a software description file";
        case kSwReadIdentificationShort:
            return "Software identification incomplete";
        case kSwReadParameterCountMissing:
            return "Parameter count missing";
        case kSwReadParameterShort:
            return "Parameter description incomplete";
        case kSwReadGroupCountMissing:
            return "Group count missing";
        case kSwReadGroupNameShort:
            return "Group name incomplete";
        case kSwReadMemberCountMissing:
            return "Group member count missing";
        case kSwReadMemberNameShort:
            return "Group member name incomplete";
        case kSwReadTableCountMissing:
            return "Table count missing";
        case kSwReadTableShort:
            return "Table description incomplete";
        case kSwReadEnumCountMissing:
            return "Enumeration count missing";
        case kSwReadEnumShort:
            return "Enumeration entry incomplete";
        default:
            return "Unknown error " + std::to_string(result.code);
    }
}

SoftwareLoadResult loadCurrentSoftware(const std::string& programDir,
                                       const std::string& identification,
                                       std::unique_ptr<t_software>& current, Dialogs& dialogs,
                                       const MessageText& text) {
    SoftwareLoadResult result;
    // Bad identifications return before current is touched.
    result.folderName = softwareFolderName(identification);
    if (result.folderName.empty()) {
        dialogs.error(message(text, Msg::CouldNotContinue));
        result.outcome = SoftwareLoad::BadIdentification;
        return result;
    }
    // The same identification keeps the existing object, and folderName is still filled in for the
    // library view.
    if (current && current->identification == identification) {
        result.outcome = SoftwareLoad::AlreadyCurrent;
        return result;
    }
    // The old description is dropped before reading, so it is gone even when this read fails.
    current = std::make_unique<t_software>();
    const std::string path = softwareFilePath(programDir, result.folderName);
    const t_software::ReadResult first = current->readDetailed(path);
    // outcome keeps its default, Loaded.
    if (first.code == kSwReadOk) return result;

    dialogs.error("Error reading file: " + softwareReadErrorText(first));
    // On refusal, current stays the object the failed read was given.
    if (!offerInstall(path, dialogs, text)) {
        result.outcome = SoftwareLoad::InstallRefused;
        return result;
    }
    // The installed target is read into the same object. On failure it is replaced by a fresh one,
    // so StillUnreadable always comes with an empty current.
    if (current->read(path) != kSwReadOk) {
        dialogs.error(message(text, Msg::StillNotReadable));
        current = std::make_unique<t_software>();
        result.outcome = SoftwareLoad::StillUnreadable;
    }
    return result;
}

}  // namespace cs::model
