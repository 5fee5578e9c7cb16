#pragma once
// The library page in the main window: the LibraryHost on the communication thread and the
// Qt event loop, and the one call that puts the library view on its sheets.
#include <functional>
#include <memory>
#include <string>

#include "app/library/library_view.h"

namespace cs {
class Dialogs;
class Language;
namespace comm {
class TComThread;
class StatusBarModel;
class UploadProgressSink;
}  // namespace comm
}  // namespace cs

namespace cs::app::library {

struct LibraryWiring {
    std::string programDir;
    const Language* language = nullptr;
    Dialogs* dialogs = nullptr;
    comm::StatusBarModel* status = nullptr;
    comm::UploadProgressSink* progress = nullptr;
    std::function<comm::TComThread*()> thread;  // null before it starts
    std::function<const model::t_software*()> software;
    std::function<bool()> showUploadNotReady;
    // The identification of the connected software, empty when none is known.
    std::function<std::string()> connectedSoftware;
};

// Builds the view on the two sheets (owned by the adjust sheet) with a host that lives as long
// as the view, and the adjustment dialog behind BAdjustCal.
LibraryView* attachLibraryView(LibraryWiring wiring, QWidget* adjustSheet, QWidget* uploadSheet);

// Uploads through the communication thread; -1 when there is none or it is not connected.
int uploadThroughThread(comm::TComThread* thread, const model::t_version& calibration,
                        const model::t_software& sw, comm::UploadProgressSink* progress);

}  // namespace cs::app::library
