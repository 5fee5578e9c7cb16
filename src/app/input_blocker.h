#pragma once
// Swallows mouse, key, wheel and touch input for the windows that are open when it is made, for
// as long as it lives. Windows shown later are left alone.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace cs::app {

class InputBlocker : public QObject {
  public:
    InputBlocker();
    ~InputBlocker() override;
    static bool isUserInput(const QEvent* event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool isBlockedWindow(const QWidget* window) const;
    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace cs::app
