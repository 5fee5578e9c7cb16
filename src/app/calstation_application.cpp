/*
 * Application object that catches any exception leaving an event handler, shows it in a modal
 * critical box over the active window, and lets the event loop go on.
 */
#include "app/calstation_application.h"

#include <QMessageBox>
#include <exception>

namespace cs::app {

CalstationApplication::CalstationApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Dravik Dodazi Kalo Tool for Kalo ZIz");
}

bool CalstationApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException("Unknown error");
    }
    // After an exception the event is reported as not handled.
    return false;
}

void CalstationApplication::showException(const QString& what) {
    QMessageBox box(QMessageBox::Critical, applicationName(), what, QMessageBox::Ok,
                    activeWindow());
    box.setObjectName("ExceptionBox");
    box.setAccessibleDescription("ExceptionBox");
    box.setAccessibleName(what);
    box.exec();
}

}  // namespace cs::app
