// A datalog recorded from the engine as the tool records it, analysed: the wall-film fit must
// find the x and tau lines the engine was given.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/transient_analysis.h"
#include "ecusim/live_link.h"
#include "support/temp_dir.h"

using namespace ecusimtest;

namespace {

constexpr double kTicksToMs = 1.024;
constexpr double kStampSpan = 65536;

// Polls for the given engine time and keeps every new ECU sample, with the time stamp
// unwrapped.
cs::measurement::t_meetdata record(LiveLink& link, int msPerRead, double seconds) {
    cs::measurement::t_meetdata m;
    double lastCounter = -1, lastStamp = -1, wrap = 0;
    for (double now = 0; now < seconds * 1000; now += msPerRead) {
        const Live l = link.read();
        const double counter = l.value[kCounterLow] + l.value[kCounterHigh] * 65536;
        if (counter == lastCounter) continue;
        lastCounter = counter;
        double stamp = l.value[kTimeStamp] * kTicksToMs + wrap;
        if (stamp < lastStamp) {
            wrap += kStampSpan * kTicksToMs;
            stamp += kStampSpan * kTicksToMs;
        }
        lastStamp = stamp;
        cs::measurement::t_sample s;
        s.time = static_cast<float>(stamp);
        s.engineSpeed = static_cast<float>(l.value[kSpeed]);
        s.petrolTime = static_cast<float>(l.value[kPetrol]);
        s.auxA = static_cast<float>(l.value[5]);
        s.map = static_cast<float>(l.value[kMap]);
        s.coolant = static_cast<float>(l.value[kCoolant]);
        s.petrolOffset = static_cast<float>(l.value[kPetrolOffset]);
        s.auxB = static_cast<float>(l.value[13]);
        s.injectorGain = static_cast<float>(l.value[kGainInjectors]);
        s.fuelGas = l.value[kFuelState] != 0 ? 1 : 0;
        m.appendLive(s);
    }
    return m;
}

}  // namespace

TEST(AnalysisOfTheEngine, FindsTheWallFilmLinesTheEngineWasGiven) {
    struct Case {
        ecusim::LinearInT x, tau;
        double warmupSeconds, seconds;
    } cases[] = {
        {{0.55, 0.004}, {1600, -14}, 300, 420},  // the default film, warming from 20 to 90
        {{0.7, 0}, {800, 0}, 100, 200},          // a film that does not change with warmth
    };
    testsupport::TempDir temp("ecusim-analysis");
    const auto& dir = temp.path;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x.atZero << " " << c.x.slope << " tau "
                                        << c.tau.atZero << " " << c.tau.slope);
        ecusim::SimSetup setup = virtualSetup("transients", 20);
        setup.engine.wallFilmX = c.x;
        setup.engine.wallFilmTau = c.tau;
        setup.engine.warmupSeconds = c.warmupSeconds;
        LiveLink link(setup);
        link.connect();
        const auto measurement = record(link, 20, c.seconds);

        cs::analysis::AnalysisEnvironment env;
        env.resultPath = (dir / "result.txt").string();
        const auto r = cs::analysis::runTransientAnalysis(measurement, env);
        ASSERT_EQ(r.result, cs::analysis::kAnalysisOk);
        EXPECT_GT(r.accepted, 10);
        EXPECT_EQ(r.fitted, r.accepted);
        EXPECT_NEAR(r.warmTemperature, ecusim::kWarmCoolant, 1);
        // The weighted lines over the temperatures the engine went through.
        for (double t : {30.0, 90.0}) {
            EXPECT_NEAR(r.xLineRaw.b + r.xLineRaw.a * t, c.x.at(t), 0.02) << t;
            EXPECT_NEAR(r.tauLineRaw.b + r.tauLineRaw.a * t, c.tau.at(t), 0.05 * c.tau.at(t)) << t;
        }
        for (const auto& p : r.fittedPoints) {
            EXPECT_NEAR(p.x, c.x.at(p.temperature), 0.02) << p.temperature;
            EXPECT_NEAR(p.tau, c.tau.at(p.temperature), 0.05 * c.tau.at(p.temperature))
                << p.temperature;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
