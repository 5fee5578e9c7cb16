#pragma once
// TStartupLogo: the borderless splash window shown while the main window is built.
#include <QWidget>

namespace cs::app {

class TStartupLogo : public QWidget {
  public:
    TStartupLogo();
    // Shows the window centred on the screen and paints it at once (the event loop is not
    // running yet).
    void showAndPaint();
};

}  // namespace cs::app
