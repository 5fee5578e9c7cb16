/*
 * Maps the library's LibraryHost calls onto the communication thread, the status bar model and the
 * Qt event loop, using the callbacks in LibraryWiring. The thread is fetched through w_.thread()
 * on each call because it is null until it starts, so each method that uses it checks for null
 * first. attachLibraryView builds the view with this host, keeps the host alive for as long as the
 * view lives, and installs the adjustment dialog, which uploads through the same thread.
 */
#include "app/library/qt_library_host.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include "calibration/adjust/ecu_values.h"
#include "calibration/ui/change_dlg.h"
#include "comm/com_thread.h"
#include "comm/sinks.h"
#include "comm/upload.h"

namespace cs::app::library {

namespace {

class QtLibraryHost : public LibraryHost {
  public:
    explicit QtLibraryHost(LibraryWiring w) : w_(std::move(w)) {}

    // Both are false while the thread does not exist.
    bool connected() override {
        comm::TComThread* t = w_.thread();
        return t && t->connected();
    }
    bool busy() override {
        comm::TComThread* t = w_.thread();
        return t && t->busy();
    }
    bool showUploadNotReady() override { return w_.showUploadNotReady(); }
    int upload(const model::t_version& cal, const model::t_software& sw) override {
        return uploadThroughThread(w_.thread(), cal, sw, w_.progress);
    }
    void afterUpload() override {
        if (comm::TComThread* t = w_.thread())
            comm::saveInEcu(*t, w_.software(), *w_.dialogs, w_.language);
    }
    // Ends the link between claimLink and releaseLink, so the link is held while it is being
    // ended. Without a thread this does nothing.
    void endConnection() override {
        comm::TComThread* t = w_.thread();
        if (!t) return;
        t->claimLink();
        t->endConnection();
        t->releaseLink();
    }
    std::string statusText() override { return w_.status->panel(0); }
    void setStatusText(const std::string& text) override { w_.status->showStatusText(0, text); }
    // Processes pending events once, then blocks the calling thread for the given time. Events
    // that arrive during the sleep wait until afterwards.
    void pause(std::chrono::milliseconds ms) override {
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(ms.count()));
    }
    void loadConnectedSoftware() override {
        if (view) view->softwareLoaded(w_.connectedSoftware());
    }
    // On failure this fills error and returns nothing. A nonzero result from the reading counts as
    // a failure, and the reading's own error text is passed on.
    std::optional<model::t_version> readEcuValues(const model::t_version& cal,
                                                  const model::t_software& sw,
                                                  std::string& error) override {
        comm::TComThread* t = w_.thread();
        if (!t) {
            error = "the communication has not started";
            return std::nullopt;
        }
        auto reading = calibration::readEcuValues(*t, cal, sw, calibration::EcuCopy::Working);
        if (reading.result != 0) {
            error = reading.error;
            return std::nullopt;
        }
        return std::move(reading.values);
    }

    LibraryView* view = nullptr;

  private:
    LibraryWiring w_;
};

}  // namespace

// Returns -1 without touching the link when there is no thread or it is not connected; otherwise
// returns the upload's own result.
int uploadThroughThread(comm::TComThread* thread, const model::t_version& calibration,
                        const model::t_software& sw, comm::UploadProgressSink* progress) {
    if (!thread || !thread->connected()) return -1;
    return comm::uploadCalibration(*thread, &calibration, &sw, progress);
}

LibraryView* attachLibraryView(LibraryWiring wiring, QWidget* adjustSheet, QWidget* uploadSheet) {
    // The context gets only a raw pointer, so ownership sits with the shared pointer. The lambda
    // connected to destroyed keeps one copy. Qt releases that lambda when the view's connections
    // are removed after destruction, and the host goes with it.
    auto host = std::make_shared<QtLibraryHost>(wiring);
    LibraryContext context;
    context.programDir = wiring.programDir;
    context.language = wiring.language;
    context.dialogs = wiring.dialogs;
    context.host = host.get();
    context.software = wiring.software;
    auto* view = new LibraryView(std::move(context), adjustSheet, uploadSheet);
    host->view = view;
    // The host lives as long as the view that uses it.
    QObject::connect(view, &QObject::destroyed, [host] {});
    // wiring is captured by value, so the dialog and its upload callback keep their own copy of
    // the callbacks.
    view->setAdjustDialog(
        [wiring, adjustSheet](model::t_version& cal, const model::t_software& sw) {
            calibration::ui::TChangeDlg dialog(cal, sw, *wiring.language, adjustSheet->window());
            dialog.setUpload([wiring](const model::t_version& c, const model::t_software& s) {
                return uploadThroughThread(wiring.thread(), c, s, wiring.progress);
            });
            dialog.setDialogs(wiring.dialogs);
            return dialog.exec() == QDialog::Accepted;
        });
    return view;
}

}  // namespace cs::app::library
