#pragma once
// The live display's timer step without Qt: every 100 ms it takes the values the
// communication thread published and writes what changed to the datalog or the static page.
// Instruments are written only when their value changed, so an idle engine costs no repaint.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "comm/sinks.h"
#include "correction/static_display.h"
#include "measurement/datalog_recorder.h"

namespace cs::app {

enum class DisplayPage { Datalog, Static, Other };
enum class LiveGauge { Map, Coolant, EngineSpeed };  // GMap, GEct, GRpm

// The window's side: the Qt page implements it.
class DisplaySurface {
  public:
    virtual ~DisplaySurface() = default;
    virtual void setGauge(LiveGauge gauge, float value) = 0;
    // EditTPetrol2 on the datalog page, EditTPetrol on the static page.
    virtual void setPetrolTime(DisplayPage page, const std::string& text) = 0;
    // The picture of BBFuel (datalog) or BBFuel2 (static).
    virtual void showFuel(DisplayPage page, bool onGas) = 0;
    virtual void setMapMarker(const correction::MapMarker& marker) = 0;
    virtual void setCorrectionMeter(int min, int max, int position) = 0;
    virtual void setTraceRunning(bool running) = 0;
};

// One tick's view of the program.
struct DisplayInputs {
    DisplayPage page = DisplayPage::Other;
    measurement::LiveDisplayValues live;
    bool connected = false;
    std::size_t recordCount = 0;  // samples in the current measurement
    // Static page only.
    correction::StaticDisplayState correction;
    correction::MapMeterScale mapScale;
    bool newStyleFactor = false;  // the gain stages correct the injectors' gain, not the factor
    bool traceVisible = true;     // GBActual shown ("EnableScope")
};

// "9.84 ms": the filtered petrol injection time as both pages show it.
std::string petrolTimeText(float ms);

class DisplayTicker {
  public:
    // intervalMs is the timer's period; the record count is refreshed once a second and a bit.
    DisplayTicker(DisplaySurface& surface, comm::StatusSink& status, int intervalMs = 100);

    void tick(const DisplayInputs& in);

    // The correction meter's range per kind; a stage that prepares the meter picks the kind.
    correction::CorrectionMeterRange& correctionRange() { return range_; }

  private:
    void writeGauge(LiveGauge gauge, float value, float& last);
    void writePetrolTime(DisplayPage page, float ms);
    void followFuel(DisplayPage page, bool onGas);
    void staticMeters(const DisplayInputs& in);
    void countRecords(const DisplayInputs& in);

    DisplaySurface& surface_;
    comm::StatusSink& status_;
    int ticksPerCount_;
    int tickCounter_ = 0;
    // What the instruments show now; the gauges start at 0, the fuel at petrol.
    float map_ = 0, coolant_ = 0, engineSpeed_ = 0;
    bool onGas_ = false;
    bool buttonOnGas_[2] = {false, false};  // the picture each page's fuel button shows
    std::string petrolText_[2];
    std::optional<correction::MapMarker> marker_;
    std::optional<std::array<int, 3>> meter_;
    std::optional<bool> traceRunning_;
    correction::CorrectionMeterRange range_;
};

}  // namespace cs::app
