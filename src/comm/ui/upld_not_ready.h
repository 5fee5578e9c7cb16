#pragma once
// TUpldNotReady: shown instead of an upload when no ECU is connected; it tells the fitter what
// to check and closes itself once the connection is there (the caller then starts the upload).
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>

namespace cs {
class Language;
}

namespace cs::comm::ui {

class TUpldNotReady : public QDialog {
  public:
    TUpldNotReady(const Language& language, QWidget* parent = nullptr);
    // Called by the main window's display timer: closes the window when connected. Returns
    // true when it closed it.
    bool closeWhenConnected(bool connected);
    bool closedByConnection() const { return closedByConnection_; }

  private:
    bool closedByConnection_ = false;
};

}  // namespace cs::comm::ui
