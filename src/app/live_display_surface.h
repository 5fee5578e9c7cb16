#pragma once
// The display ticker's writes applied to the main window's instruments, edits and fuel
// buttons, found by their names under the window.
#include <QWidget>

#include "app/display_ticker.h"

namespace cs::app {

class LiveDisplaySurface : public DisplaySurface {
  public:
    explicit LiveDisplaySurface(QWidget* window) : window_(window) {}

    void setGauge(LiveGauge gauge, float value) override;
    void setPetrolTime(DisplayPage page, const std::string& text) override;
    void showFuel(DisplayPage page, bool onGas) override;
    void setMapMarker(const correction::MapMarker& marker) override;
    void setCorrectionMeter(int min, int max, int position) override;
    void setTraceRunning(bool running) override;

  private:
    template <class T>
    T* find(const char* name) const {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* window_;
};

}  // namespace cs::app
