#pragma once
// Room around button captions, so longer translations are not cut off.
#include <QObject>

class QPushButton;
class QWidget;

namespace cs::app {

// Gives every push button of the window, and of the dialogs opened over it later, a caption
// padding of 14 pixels left and right and 4 above and below. A proxy style on the buttons does
// what a "QPushButton { padding }" style sheet on the window did, without sending every widget
// of the window through the style sheet machinery, which took a third of the program's start.
class ButtonPadding : public QObject {
  public:
    explicit ButtonPadding(QWidget* window);
    // Pads the buttons already in the window; one may have been polished before it was added.
    void padAll();
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static void pad(QPushButton* button);
    bool insideWindow(const QObject* object) const;
    QWidget* window_;
};

}  // namespace cs::app
