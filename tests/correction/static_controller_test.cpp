// The stage sequence and the button of the static page, driven poll by poll against a small
// fake engine: on gas the petrol time grows as the gain falls short.
#include <gtest/gtest.h>

#include "common/dialogs.h"
#include "correction/static_procedure.h"

using namespace cs::correction;
using namespace cs::measurement;

namespace {

struct FakeEcu : StaticActions {
    int64_t now = 0;
    bool gas = false;
    float injectorGain = 2.0f, gainFactor = 1.0f, deadTime = 0;
    float rightGain = 2.4f;
    float atmosphere = 1013;
    std::vector<std::string> log;

    int switchFuel(bool toGas) override {
        gas = toGas;
        log.push_back(toGas ? "gas" : "petrol");
        return 0;
    }
    void writeGain(CorrectedQuantity q, float v) override {
        (q == CorrectedQuantity::InjectorGain ? injectorGain : gainFactor) = v;
        log.push_back("gain " + std::to_string(v));
    }
    void writeDeadTime(float v) override {
        deadTime = v;
        log.push_back("dead time " + std::to_string(v));
    }
    float readAtmosphericPressure() override {
        log.push_back("atmosphere");
        return atmosphere;
    }
    int64_t nowMs() override { return now; }
};

struct Rig {
    StaticController c;
    FakeEcu ecu;
    float map = 880;
    float flow1 = 10;
    std::vector<StaticDisplayUpdate> updates;
    int waitedMs = 0;

    explicit Rig(StaticSettings s = {}) : c(s) {}

    StaticPoll input() const {
        StaticPoll p;
        const float petrol = 9.0f;
        const float onGas = 0.6f + (petrol - 0.6f) * ecu.rightGain / ecu.injectorGain;
        p.values[live::kMap] = map;
        p.values[live::kFlow1] = flow1;
        p.values[live::kFuelState] = ecu.gas ? 1.0f : 0.0f;
        p.values[live::kInjectorGain] = ecu.injectorGain;
        p.values[live::kGainFactor] = ecu.gainFactor;
        p.values[live::kDeadTime] = ecu.deadTime;
        p.newPetrolTime = ecu.gas ? onGas : petrol;
        return p;
    }
    // Polls every 50 ms for the given time.
    void run(int ms) {
        for (int t = 0; t < ms; t += 50) {
            ecu.now += 50;
            auto out = c.poll(input(), ecu);
            for (auto& u : out.updates) updates.push_back(u);
            waitedMs += out.waitMs;
        }
    }
    std::string caption() const {
        for (auto it = updates.rbegin(); it != updates.rend(); ++it)
            if (it->buttonCaption) return *it->buttonCaption;
        return "";
    }
    void press() {
        auto u = c.press();
        updates.push_back(u);
    }
};

}  // namespace

TEST(StaticController, PreparationTakesReferencesAndShowsStageZero) {
    Rig rig;
    rig.c.setAtmosphericPressure(500);
    rig.updates.push_back(rig.c.enterPage(true));
    rig.run(50);
    const StaticStatus s = rig.c.status();
    EXPECT_EQ(s.stage, kStagePrepare);
    EXPECT_TRUE(s.waiting);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.referenceInjectorGain, 2.0f);
    EXPECT_NEAR(s.gainWindow.lo, 362.5, 1e-3);
    EXPECT_EQ(rig.ecu.log, std::vector<std::string>{"petrol"});
    const StaticDisplayUpdate& u = rig.updates.back();
    ASSERT_TRUE(u.mapGauge && u.rpmBand && u.correctionMeter && u.mapMeter);
    EXPECT_NEAR(u.mapGauge->greenFrom, 362.5, 1e-3);
    EXPECT_EQ(u.rpmBand->low, 2250);
    EXPECT_EQ(u.correctionMeter->caption, "LPG Gain [%]");
    EXPECT_EQ(u.correctionMeter->position, 0);
    EXPECT_EQ(*u.buttonCaption, "Start (F2)");
    EXPECT_EQ(*u.targetMap, "");
    rig.run(1000);  // waiting: nothing more happens
    EXPECT_EQ(rig.ecu.log.size(), 1u);
}

TEST(StaticController, GainStageHoldsSwitchesCorrectsAndFinishes) {
    Rig rig;
    rig.c.enterPage(true);
    rig.run(50);
    rig.press();
    EXPECT_EQ(rig.caption(), "Retry (F2)");
    EXPECT_EQ(rig.c.status().stage, 0);
    // Hold time 3250 ms on petrol: the first poll takes the reference MAP, the hold starts at
    // the next; no switch before it has passed.
    rig.run(3300);
    EXPECT_EQ(rig.ecu.log.size(), 1u);
    rig.run(100);
    ASSERT_EQ(rig.ecu.log.size(), 2u);
    EXPECT_EQ(rig.ecu.log[1], "gas");
    EXPECT_EQ(rig.c.status().petrolReference, 9.0f);
    EXPECT_EQ(rig.waitedMs, 200);
    // Gain 2.0 against 2.4 needed: mean 10.68 is 15.7 % above, so the gain grows by 10 %.
    rig.run(3600);
    ASSERT_GE(rig.ecu.log.size(), 3u);
    EXPECT_EQ(rig.ecu.log[2], "gain " + std::to_string(2.2f));
    rig.run(30000);
    const StaticStatus s = rig.c.status();
    EXPECT_TRUE(s.waiting);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.stage, 0);
    EXPECT_FALSE(rig.ecu.gas);
    EXPECT_NEAR(rig.ecu.injectorGain, 2.4f, 0.05f);
    // The display is prepared for the dead-time stage, and "Ready!" is asked for once.
    const StaticDisplayUpdate& u = rig.updates.back();
    ASSERT_TRUE(u.correctionMeter && u.rpmBand);
    EXPECT_EQ(u.correctionMeter->kind, MeterKind::DeadTime);
    EXPECT_EQ(u.correctionMeter->caption, "LPG Offset [%]");
    EXPECT_EQ(u.rpmBand->low, 3000);
    EXPECT_EQ(rig.caption(), "Start (F2)");
    cs::ScriptedDialogs dialogs;
    EXPECT_TRUE(rig.c.showReadyIfRequested(dialogs));
    EXPECT_FALSE(rig.c.showReadyIfRequested(dialogs));
    EXPECT_EQ(dialogs.texts(cs::ScriptedDialogs::Kind::Info), std::vector<std::string>{"Ready! "});
    rig.press();
    EXPECT_EQ(rig.c.status().stage, 1);
}

TEST(StaticController, UnsteadyMapOrFlowRestartsTheHold) {
    Rig rig;
    rig.c.enterPage(true);
    rig.run(50);
    rig.press();
    rig.run(3000);
    rig.map = 930;  // beyond 1.05 times the reference
    rig.run(50);
    rig.map = 880;
    rig.run(3000);  // the hold starts again
    EXPECT_EQ(rig.ecu.log.size(), 1u);
    rig.flow1 = 10.6f;  // flow 6 % off
    rig.run(50);
    rig.flow1 = 10;
    rig.run(3000);
    EXPECT_EQ(rig.ecu.log.size(), 1u);
    rig.map = 950;  // outside the gain window: no reference MAP, never steady
    rig.run(10000);
    EXPECT_EQ(rig.ecu.log.size(), 1u);
    EXPECT_EQ(rig.c.status().referenceMap, 0);
}

TEST(StaticController, StopAndResumeAStageThenAdvance) {
    Rig rig;
    rig.ecu.injectorGain = 2.4f;  // right from the start: every stage finishes on its first look
    rig.c.enterPage(true);
    rig.run(50);
    for (float map : {880.0f, 260.0f}) {  // stage 0 at high load, stage 1 at low load
        rig.map = map;
        rig.press();
        rig.run(10000);
        ASSERT_TRUE(rig.c.status().waiting) << map;
    }
    rig.map = 880;
    rig.press();  // stage 2 runs ...
    rig.run(4200);
    EXPECT_TRUE(rig.ecu.gas);
    const size_t before = rig.ecu.log.size();
    rig.press();  // ... and is stopped on gas
    EXPECT_TRUE(rig.c.status().stoppedMark);
    EXPECT_EQ(*rig.updates.back().targetMap, "");
    rig.run(50);
    StaticStatus s = rig.c.status();
    EXPECT_TRUE(s.waiting);
    EXPECT_EQ(s.stage, 2);
    EXPECT_FALSE(rig.ecu.gas);
    EXPECT_EQ(rig.caption(), "Start (F2)");
    EXPECT_EQ(std::vector<std::string>(rig.ecu.log.begin() + before, rig.ecu.log.end()),
              (std::vector<std::string>{"petrol", "atmosphere"}));
    EXPECT_GE(rig.waitedMs, 500);
    rig.press();  // resumes stage 2
    s = rig.c.status();
    EXPECT_EQ(s.stage, 2);
    EXPECT_TRUE(s.running);
    EXPECT_FALSE(s.stoppedMark);
    rig.run(10000);
    ASSERT_TRUE(rig.c.status().waiting);
    rig.press();  // finished: the next press starts stage 3
    EXPECT_EQ(rig.c.status().stage, 3);
    rig.map = 260;
    rig.run(10000);
    EXPECT_EQ(rig.c.status().stage, kStageDone);
    EXPECT_EQ(rig.caption(), "Repeat (F2)");
    rig.press();  // stage 4 goes back to the preparation
    EXPECT_EQ(rig.c.status().stage, kStagePrepare);
    rig.run(50);
    EXPECT_TRUE(rig.c.status().waiting);
    EXPECT_FALSE(rig.c.status().running);
}

TEST(StaticController, PreCorrectionOnceInStageZeroAndNoChangeAfterAStop) {
    Rig rig;
    rig.c.enterPage(true);
    rig.run(50);
    rig.press();
    rig.run(3400);
    ASSERT_TRUE(rig.ecu.gas);
    rig.flow1 = 8.5f;  // 17.6 % less than at the switch
    rig.run(100);
    ASSERT_EQ(rig.ecu.log.size(), 3u);
    EXPECT_EQ(rig.ecu.log[2], "gain " + std::to_string(2.2f));
    rig.flow1 = 7;
    rig.run(100);
    EXPECT_EQ(rig.ecu.log.size(), 3u);  // once per stage
    // Steady long enough on gas, but the user stops first: no correction is written.
    rig.run(3500);
    const size_t before = rig.ecu.log.size();
    rig.press();
    rig.run(50);
    EXPECT_EQ(rig.ecu.log[before], "petrol");
}

TEST(StaticController, DeadTimeStageNeedsItsOwnWindow) {
    Rig rig;
    rig.ecu.injectorGain = 2.4f;
    rig.c.enterPage(true);
    rig.run(50);
    rig.press();
    rig.run(10000);
    ASSERT_TRUE(rig.c.status().waiting);
    rig.press();  // stage 1 at high load: MAP is outside the dead-time window
    rig.run(20000);
    EXPECT_FALSE(rig.c.status().waiting);
    EXPECT_EQ(rig.c.status().referenceMap, 0);
    rig.map = 260;
    rig.run(10000);
    EXPECT_TRUE(rig.c.status().waiting);
}

namespace {

// Runs every stage once with the right gain from the start, so each finishes on its first look.
void runAllStages(Rig& rig) {
    rig.ecu.injectorGain = 2.4f;
    rig.c.enterPage(true);
    rig.run(50);
    for (float map : {880.0f, 260.0f, 880.0f, 260.0f}) {
        rig.map = map;
        rig.press();
        rig.run(10000);
        ASSERT_TRUE(rig.c.status().waiting) << map;
    }
}

}  // namespace

// After the last stage the speed gauge spans both bands: the low end of the first reading up to
// the high end of the second; the MAP gauge spans both windows likewise.
TEST(StaticController, AfterTheLastStageTheGaugesSpanBothBands) {
    struct Case {
        RpmBand gain, deadTime;
        float low, high;
    } cases[] = {
        {{2250, 3000}, {3000, 4000}, 2250, 4000},  // the defaults
        {{2000, 2800}, {3100, 4200}, 2000, 4200},
    };
    for (const Case& c : cases) {
        StaticSettings s;
        s.gainRpm = c.gain;
        s.deadTimeRpm = c.deadTime;
        Rig rig(s);
        runAllStages(rig);
        ASSERT_EQ(rig.c.status().stage, kStageDone);
        const StaticDisplayUpdate& u = rig.updates.back();
        ASSERT_TRUE(u.rpmBand && u.mapGauge);
        EXPECT_EQ(u.rpmBand->low, c.low);
        EXPECT_EQ(u.rpmBand->high, c.high);
        EXPECT_EQ(u.mapGauge->greenFrom, s.deadTimeWindow.lo);
        EXPECT_NEAR(u.mapGauge->greenTo, 0.925f * 1013, 1e-2);
    }
}

// Every time the target MAP edit is emptied, the next steady reading has to fill it again, also
// when the engine stands at the very MAP shown before.
TEST(StaticController, TargetMapIsShownAgainAfterTheEditWasEmptied) {
    auto targetTexts = [](const Rig& rig, size_t from) {
        std::vector<std::string> texts;
        for (size_t i = from; i < rig.updates.size(); ++i)
            if (rig.updates[i].targetMap) texts.push_back(*rig.updates[i].targetMap);
        return texts;
    };
    Rig rig;
    rig.c.enterPage(true);
    rig.run(50);
    rig.press();
    size_t mark = rig.updates.size();
    rig.run(1000);
    EXPECT_EQ(targetTexts(rig, mark), std::vector<std::string>{"880 mbar"});

    // The page is left mid-stage and entered again: the preparation empties the edit, and the
    // first unsteady reading at the same MAP fills it again.
    rig.c.enterPage(true);
    rig.run(50);
    rig.press();
    mark = rig.updates.size();
    rig.flow1 = 10.6f;
    rig.run(50);
    rig.flow1 = 10;
    rig.run(1000);
    EXPECT_EQ(targetTexts(rig, mark), std::vector<std::string>{"880 mbar"});

    // Stopped and resumed at the same MAP.
    rig.press();
    rig.run(50);
    rig.press();
    mark = rig.updates.size();
    rig.run(1000);
    EXPECT_EQ(targetTexts(rig, mark), std::vector<std::string>{"880 mbar"});
}
