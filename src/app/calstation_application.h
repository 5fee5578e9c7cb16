#pragma once
// The application object: an exception that escapes an event handler is shown in an error box
// and the program goes on.
#include <QApplication>
#include <functional>

namespace cs::app {

class CalstationApplication : public QApplication {
  public:
    CalstationApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Shows the exception box (also used for a failure while the main window is built).
    static void showException(const QString& what);
};

}  // namespace cs::app
