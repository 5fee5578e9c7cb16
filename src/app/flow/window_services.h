#pragma once
// The Qt side of the screenshot sets and the manual: photographing the main window, the F6 key
// that takes a set while sets are enabled (the key still reaches the window), and starting the
// PDF viewer.
#include <QObject>
#include <functional>

#include "app/flow/manual.h"
#include "app/flow/screenshots.h"

class QWidget;

namespace cs::app::flow {

class WindowScreenshots : public ScreenshotTarget {
  public:
    WindowScreenshots(QWidget& window, std::function<void(int)> applyLanguage)
        : window_(window), apply_(std::move(applyLanguage)) {}
    void applyLanguage(int index) override { apply_(index); }
    bool capture(const std::string& bmpPath) override;

  private:
    QWidget& window_;
    std::function<void(int)> apply_;
};

// Watches the application's key presses for F6.
class ScreenshotKeyFilter : public QObject {
  public:
    ScreenshotKeyFilter(QObject* parent, std::function<bool()> enabled, std::function<void()> take)
        : QObject(parent), enabled_(std::move(enabled)), take_(std::move(take)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool()> enabled_;
    std::function<void()> take_;
};

// Starts the viewer detached, with its argument list; false when it could not be started.
bool startDetached(const ManualLaunch& launch);

}  // namespace cs::app::flow
