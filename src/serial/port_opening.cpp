#include "serial/port_opening.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace cs::serial {

OpenFailureKind openFailureKind(int e) {
    switch (e) {
        case 0:
            return OpenFailureKind::None;
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenFailureKind::Missing;
        case EBUSY:
        case EWOULDBLOCK:  // the advisory lock is held by another program
            return OpenFailureKind::Busy;
        case EACCES:
        case EPERM:
            return OpenFailureKind::NoPermission;
        case ENOTTY:  // the terminal settings cannot be read
        case EINVAL:
            return OpenFailureKind::NotSerial;
        default:
            return OpenFailureKind::Other;
    }
}

OpenFailure openFailure(int systemError) {
    return {openFailureKind(systemError), systemError, std::strerror(systemError)};
}

namespace {

struct KindText {
    const char* what;  // what happened, in the words of the message
    const char* hint;  // what the user can do about it; empty: nothing to suggest
};

KindText kindText(OpenFailureKind kind) {
    switch (kind) {
        case OpenFailureKind::None:
            return {"opened", ""};
        case OpenFailureKind::Missing:
            return {"not found", "is the cable plugged in?"};
        case OpenFailureKind::Busy:
            return {"busy", "is another program using the port?"};
        case OpenFailureKind::NoPermission:
            return {"permission denied", "is the user in group dialout?"};
        case OpenFailureKind::NotSerial:
            return {"not a serial port", ""};
        case OpenFailureKind::Other:
            break;
    }
    return {"cannot open", ""};
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string describe(const OpenFailure& failure) {
    const KindText t = kindText(failure.kind);
    std::string text = t.what;
    // The system's words add nothing when they say the same ("Permission denied").
    if (!failure.systemMessage.empty() && lowered(failure.systemMessage) != text)
        text += " (" + failure.systemMessage + ")";
    if (*t.hint) text += std::string(" - ") + t.hint;
    return text;
}

}  // namespace cs::serial
