// The display timer's step: instruments written only on change, the petrol time as "0.00 ms",
// the fuel messages and the record count every 11th tick, the static page's meters.
#include "app/display_ticker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cs;
using namespace cs::app;

namespace {

// Records every write as one line of text, so a test reads like the display's log.
struct RecordingSurface : DisplaySurface, comm::StatusSink {
    std::vector<std::string> log;
    static const char* name(DisplayPage p) { return p == DisplayPage::Datalog ? "D" : "S"; }
    void setGauge(LiveGauge g, float v) override {
        static const char* names[] = {"GMap", "GEct", "GRpm"};
        log.push_back(std::string(names[static_cast<int>(g)]) + "=" +
                      std::to_string(static_cast<int>(v)));
    }
    void setPetrolTime(DisplayPage p, const std::string& t) override {
        log.push_back(std::string("ti") + name(p) + "=" + t);
    }
    void showFuel(DisplayPage p, bool gas) override {
        log.push_back(std::string("fuel") + name(p) + "=" + (gas ? "gas" : "petrol"));
    }
    void setMapMarker(const correction::MapMarker& m) override {
        log.push_back("marker=" + std::to_string(static_cast<int>(m.value)) + "/" +
                      std::to_string(m.region));
    }
    void setCorrectionMeter(int lo, int hi, int pos) override {
        log.push_back("meter=" + std::to_string(lo) + ".." + std::to_string(hi) + "@" +
                      std::to_string(pos));
    }
    void setTraceRunning(bool r) override { log.push_back(r ? "trace on" : "trace off"); }
    void showStatusText(int, const std::string&) override {}
    void showStatusMessage(cs::Msg n, const std::string& p1, const std::string&) override {
        log.push_back("S" + std::to_string(cs::number(n)) + (p1.empty() ? "" : " " + p1));
    }
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

DisplayInputs datalog(float map, float coolant, float rpm, std::size_t records = 1) {
    DisplayInputs in;
    in.page = DisplayPage::Datalog;
    in.connected = true;
    in.live.map = map;
    in.live.coolant = coolant;
    in.live.engineSpeed = rpm;
    in.live.petrolFiltered = 3.456f;
    in.recordCount = records;
    return in;
}

using Log = std::vector<std::string>;

TEST(DisplayTicker, WritesAGaugeOnlyWhenItsValueChanged) {
    RecordingSurface s;
    DisplayTicker ticker(s, s);
    ticker.tick(datalog(980, 0, 0));
    EXPECT_EQ(s.take(), (Log{"GMap=980", "tiD=3.46 ms"}));  // ECT and RPM still show 0
    ticker.tick(datalog(980, 0, 0));
    EXPECT_EQ(s.take(), Log{});  // nothing changed: nothing written, nothing repainted
    ticker.tick(datalog(975, 85, 820));
    EXPECT_EQ(s.take(), (Log{"GMap=975", "GEct=85", "GRpm=820"}));
    // The static page has no coolant gauge; a change there waits for the datalog page.
    DisplayInputs st = datalog(975, 90, 820);
    st.page = DisplayPage::Static;
    st.traceVisible = false;
    ticker.tick(st);
    EXPECT_EQ(s.take(), (Log{"tiS=3.46 ms", "marker=0/2", "trace off"}));
    ticker.tick(datalog(975, 90, 820));
    EXPECT_EQ(s.take(), (Log{"GEct=90"}));
}

TEST(DisplayTicker, PetrolTimeHasTwoDecimalsAndWaitsForTheFirstSample) {
    EXPECT_EQ(petrolTimeText(0), "0.00 ms");
    EXPECT_EQ(petrolTimeText(9.836f), "9.84 ms");
    EXPECT_EQ(petrolTimeText(std::numeric_limits<float>::quiet_NaN()), "0.00 ms");
    RecordingSurface s;
    DisplayTicker ticker(s, s);
    DisplayInputs in = datalog(0, 0, 0, /*records=*/0);
    in.live.petrolFiltered = 0;
    ticker.tick(in);
    EXPECT_EQ(s.take(), Log{});  // "-.-- ms" stays until the measurement has a sample
    in.recordCount = 1;
    ticker.tick(in);
    EXPECT_EQ(s.take(), (Log{"tiD=0.00 ms"}));
}

TEST(DisplayTicker, RecordCountEveryEleventhTickAndAFuelChangeRestartsTheRound) {
    RecordingSurface s;
    DisplayTicker ticker(s, s, 100);
    DisplayInputs in = datalog(0, 0, 0, 0);
    std::vector<int> countTicks;
    for (int t = 1; t <= 33; ++t) {
        in.recordCount = static_cast<std::size_t>(t * 5);
        ticker.tick(in);
        for (const std::string& line : s.take())
            if (line.rfind("S33", 0) == 0) countTicks.push_back(t);
    }
    EXPECT_EQ(countTicks, (std::vector<int>{11, 22, 33}));
    ticker.tick(in);  // tick 34

    // Switching to gas on tick 35: S31 and the picture, and the round starts again there, so
    // S31 stays up a full second instead of being overwritten at tick 44.
    in.live.onGas = true;
    ticker.tick(in);
    EXPECT_EQ(s.take(), (Log{"fuelD=gas", "S31"}));
    for (int t = 36; t <= 44; ++t) ticker.tick(in);
    EXPECT_EQ(s.take(), Log{});
    ticker.tick(in);  // tick 45
    EXPECT_EQ(s.take(), (Log{"S33 165"}));
    in.live.onGas = false;
    ticker.tick(in);
    EXPECT_EQ(s.take(), (Log{"fuelD=petrol", "S32"}));

    // On gas again, then to the static page: its own button still shows petrol and follows,
    // without a second fuel message.
    in.live.onGas = true;
    ticker.tick(in);
    s.take();
    in.page = DisplayPage::Static;
    ticker.tick(in);
    auto log = s.take();
    EXPECT_NE(std::find(log.begin(), log.end(), "fuelS=gas"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "S31"), log.end());
    in.page = DisplayPage::Datalog;

    // Without a connection, or on another page, the count is not shown.
    in.connected = false;
    for (int t = 0; t < 22; ++t) ticker.tick(in);
    EXPECT_EQ(s.take(), Log{});
}

TEST(DisplayTicker, StaticPageMovesTheMarkerAndWidensTheCorrectionMeter) {
    RecordingSurface s;
    DisplayTicker ticker(s, s);
    DisplayInputs in = datalog(900, 80, 2500);
    in.page = DisplayPage::Static;
    in.mapScale = correction::mapMeterScale(0.825f, 0.925f, 1.0f);  // lower 7.5, upper 17.5
    in.correction.stage = 0;
    in.correction.running = true;
    in.correction.gasPhase = true;
    in.correction.referenceMap = 1000;
    in.correction.referenceGain = 1.0f;
    in.live.gainFactor = 1.035f;
    ticker.tick(in);
    EXPECT_EQ(s.take(), (Log{"GMap=900", "GRpm=2500", "tiS=3.46 ms", "marker=10/2", "meter=-5..5@3",
                             "trace on"}));
    // A gain 8 % up leaves the range of -5 to 5: it widens to 9 and -3.
    in.live.gainFactor = 1.08f;
    in.live.map = 950;
    ticker.tick(in);
    EXPECT_EQ(s.take(), (Log{"GMap=950", "marker=5/1", "meter=-3..9@8"}));
    // The new-style switch reads the injectors' gain instead.
    in.newStyleFactor = true;
    in.live.injectorGain = 1.08f;
    in.live.gainFactor = 2.0f;
    ticker.tick(in);
    EXPECT_EQ(s.take(), Log{});
    // Losing the connection stops the trace; a stopped stage leaves the meter alone.
    in.connected = false;
    in.correction.running = false;
    in.correction.gasPhase = false;
    in.live.gainFactor = 3.0f;
    ticker.tick(in);
    EXPECT_EQ(s.take(), (Log{"marker=0/2", "trace off"}));
}

}  // namespace
