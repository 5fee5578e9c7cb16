#pragma once
// The static page (TSStatical): the static gain correction's button and edits, the correction
// meter, the MAP meter and the flow-deviation trace. The procedure runs on the communication
// thread; its display updates arrive here through apply() on the user-interface thread.
#include <QWidget>
#include <memory>

#include "app/pages/link_health_line.h"
#include "correction/static_display.h"
#include "correction/static_settings.h"

class QAction;

namespace cs {
class Dialogs;
class Language;
}  // namespace cs

namespace cs::link {
class LinkHealth;
}

namespace cs::comm {
class TComThread;
class StaticMode;
struct StaticModeOptions;
}  // namespace cs::comm

namespace cs::app {

class DisplayTicker;
struct DisplayInputs;

// The sheet with its controls, named as the window and the tests know them.
QWidget* buildStaticSheet();

class StaticPage : public correction::StaticDisplaySink {
  public:
    // window: where GMap and GRpm are found (they move between the datalog and static pages).
    StaticPage(QWidget* sheet, QWidget* window);
    ~StaticPage() override;

    // Hooks the procedure into the thread; call before the thread is started.
    void attach(comm::TComThread& thread, const correction::StaticSettings& settings,
                const Language& language, const comm::StaticModeOptions& options);
    // The display ticker keeps the correction meter's range per kind.
    void setTicker(DisplayTicker* ticker) { ticker_ = ticker; }

    // The page flow: entering and leaving the page.
    void enter(bool strictMode);
    void leave(bool looseMode);
    // BValStat and F2: stops a running stage, otherwise starts or resumes one.
    void press();
    // The extra mode: the meter captions also show the current value.
    void setExtraMode(bool on);
    // The vehicle's fuel names the correction meter ("LPG Gain [%]" or "CNG Gain [%]").
    void setCng(bool on);

    // Display timer: this page's part of the ticker's inputs, and the "Ready!" box.
    void fillInputs(DisplayInputs& in) const;
    void showReadyIfRequested(Dialogs& dialogs);
    // LLinkHealth, from the display tick while the page is shown.
    void showLinkHealth(const link::LinkHealth& health) { linkHealth_.refresh(health); }

    void apply(const correction::StaticDisplayUpdate& update) override;
    comm::StaticMode* mode() { return mode_.get(); }
    const correction::MapMeterScale& mapScale() const { return scale_; }

  private:
    void applyCorrectionMeter(const correction::CorrectionMeterSetup& setup);
    void applyMapMeter(const correction::MapMeterScale& scale);
    template <class T>
    T* find(const char* name) const {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }

    QWidget* sheet_;
    QWidget* window_;
    DisplayTicker* ticker_ = nullptr;
    std::unique_ptr<comm::StaticMode> mode_;
    correction::MapMeterScale scale_{-20, 5};  // what the meter shows before a stage: -25 to 10
    LinkHealthLine linkHealth_;
};

}  // namespace cs::app
