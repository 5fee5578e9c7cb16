// The whole static correction in the communication thread against the virtual ECU's engine:
// from the basic calibration it has to find the gain and dead-time correction the engine needs.
#include "static_fixture.h"

#include <cmath>

using namespace statictest;

namespace {

struct StageEnd {
    int stage;
    float gain, deadTime;
    bool highLoad;
};

std::vector<StageEnd> runAllStages(EngineRig& rig) {
    std::vector<StageEnd> ends;
    rig.mode->enterPage(true);
    EXPECT_TRUE(rig.waitFor([&] { return rig.status_().waiting; })) << "stage -1 not prepared";
    for (int stage = 0; stage <= 3; ++stage) {
        rig.page.apply(rig.mode->controller().press());
        EXPECT_EQ(rig.status_().stage, stage);
        EXPECT_TRUE(rig.waitForStageEnd()) << "stage " << stage << " did not finish";
        rig.mode->controller().showReadyIfRequested(rig.dialogs);
        const auto kit = rig.kit();
        ends.push_back({stage, static_cast<float>(kit.gainInjectors),
                        static_cast<float>(kit.deadTime), rig.highLoad()});
    }
    return ends;
}

}  // namespace

TEST(StaticEngine, FullRunFindsTheEnginesGainAndDeadTime) {
    struct Case {
        double rightGain, rightDeadTime;
    } cases[] = {{3.0, 0.2}, {2.8, 0.25}, {3.3, 0.12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "right gain " << c.rightGain << " dead time " << c.rightDeadTime);
        EngineRig rig(staticEngine(c.rightGain, c.rightDeadTime));
        ASSERT_TRUE(rig.connect());
        const auto ends = runAllStages(rig);
        ASSERT_EQ(ends.size(), 4u);
        // Gain stages run at high load, dead-time stages at low load: the engine changes load
        // whenever it goes back from gas to petrol, which each finished stage does once.
        for (const StageEnd& e : ends)
            std::cout << "  stage " << e.stage << ": gain " << e.gain << " dead time " << e.deadTime
                      << "\n";
        // The petrol time on gas only has to come within 2 % of the petrol reference: at high
        // load a dead-time error of a tenth of a millisecond hides in that band.
        EXPECT_NEAR(ends.back().gain, c.rightGain, 0.03 * c.rightGain);
        EXPECT_NEAR(ends.back().deadTime, c.rightDeadTime, 0.1);
        EXPECT_EQ(rig.status_().stage, 4);
        // The caption reaches the page through a synchronised call after the stage has ended.
        EXPECT_TRUE(rig.waitFor([&] { return rig.page.caption == "Repeat (F2)"; }))
            << rig.page.caption;
        EXPECT_EQ(rig.dialogs.texts(cs::ScriptedDialogs::Kind::Info),
                  std::vector<std::string>(4, "Ready! "));
        for (const StageEnd& e : ends) EXPECT_EQ(e.highLoad, e.stage % 2 == 1) << e.stage;
        EXPECT_EQ(ends[1].gain, ends[0].gain);  // dead-time stages leave the gain alone
        EXPECT_EQ(ends[2].deadTime, ends[1].deadTime);
        EXPECT_TRUE(rig.waitFor([&] { return !rig.thread->display.read().onGas; }));
        EXPECT_TRUE(rig.thread->connected());
    }
}

// A gain stage stopped on gas, with the gain still wrong, resumes at the same load and finishes
// there; only then does the engine go to the low load of the dead-time stage.
TEST(StaticEngine, StoppedGainStageResumesAtTheSameLoad) {
    EngineRig rig(staticEngine(3.3, 0.2));
    ASSERT_TRUE(rig.connect());
    rig.mode->enterPage(true);
    ASSERT_TRUE(rig.waitFor([&] { return rig.status_().waiting; }));
    const float before = static_cast<float>(rig.kit().gainInjectors);

    rig.page.apply(rig.mode->controller().press());
    ASSERT_TRUE(rig.waitFor([&] { return rig.status_().gasPhase; })) << "never went to gas";
    rig.page.apply(rig.mode->controller().press());  // stop
    ASSERT_TRUE(rig.waitForStageEnd());
    ASSERT_TRUE(rig.waitFor([&] { return !rig.thread->display.read().onGas; }));
    {
        const auto s = rig.status_();
        EXPECT_EQ(s.stage, 0);
        EXPECT_TRUE(s.stoppedMark);
        EXPECT_TRUE(rig.highLoad()) << "a stop must not move the engine";
        EXPECT_GT(std::fabs(rig.kit().gainInjectors - 3.3), 0.03 * 3.3) << "stopped too late";
    }

    rig.page.apply(rig.mode->controller().press());  // resume
    EXPECT_EQ(rig.status_().stage, 0);
    ASSERT_TRUE(rig.waitForStageEnd()) << "the resumed stage did not finish";
    EXPECT_FALSE(rig.status_().stoppedMark);
    EXPECT_NEAR(rig.kit().gainInjectors, 3.3, 0.03 * 3.3) << "started at " << before;
    EXPECT_TRUE(rig.waitFor([&] { return !rig.highLoad(); })) << "finished, but no load change";

    rig.page.apply(rig.mode->controller().press());  // the dead-time stage at the low load
    EXPECT_EQ(rig.status_().stage, 1);
    ASSERT_TRUE(rig.waitForStageEnd()) << "the dead-time stage did not finish";
    EXPECT_NEAR(rig.kit().deadTime, 0.2, 0.1);
}
