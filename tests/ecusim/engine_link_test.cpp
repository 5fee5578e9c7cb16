// The engine of the virtual ECU as the tool sees it: live values read over the K-line.
#include <gtest/gtest.h>

#include "support/temp_dir.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ecusim/demo/demo.h"
#include "ecusim/live_link.h"
#include "model/memory_image.h"

using namespace ecusimtest;

namespace {

// Transients: the first tip-in ends at 5150 ms, the load then holds high until 10150 ms, all
// at 2500 1/min.
constexpr double kTipInEndMs = 5150, kHighEndMs = 10150, kFirstSpeed = 2500;

// The three vectors run in parallel with one entry per read; time is the loop's own count and
// matches engine time only when msPerRead equals the step the setup was built with.
struct Trace {
    std::vector<double> time, petrol, map;
};

Trace recordFirstCycle(LiveLink& link, int msPerRead) {
    Trace t;
    // It starts at msPerRead because the first read already advances the engine one step, and it
    // stops before kHighEndMs so that the last entry is still in the high-load hold: at 10 ms that
    // is 1014 reads, from 10 to 10140.
    for (double now = msPerRead; now < kHighEndMs; now += msPerRead) {
        const Live live = link.read();
        t.time.push_back(now);
        t.petrol.push_back(live.value[kPetrol]);
        t.map.push_back(live.value[kMap]);
    }
    return t;
}

// Returns the first petrol value at or after ms, or the last one when ms lies past the trace; the
// trace must not be empty.
double petrolAt(const Trace& t, double ms) {
    for (size_t i = 0; i < t.time.size(); ++i)
        if (t.time[i] >= ms) return t.petrol[i];
    return t.petrol.back();
}

}  // namespace

TEST(EngineLink, TipInOvershootDecaysWithTheChosenWallFilm) {
    // After a load step the petrol ECU's extra fuel decays per revolution by the factor
    // 1 - P / (x tau_rev), tau_rev = tau 1500 / n: the time constant names x and tau.
    struct Case {
        double x, tau;
    } cases[] = {{0.6, 1000}, {0.8, 500}, {0.45, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " tau " << c.tau);
        ecusim::SimSetup setup = virtualSetup("transients", 10);
        setup.engine.wallFilmX = {c.x, 0};
        setup.engine.wallFilmTau = {c.tau, 0};
        LiveLink link(setup);
        link.connect();
        const Trace t = recordFirstCycle(link, 10);
        // The last entry lies just before the high load ends and serves as the level the overshoot
        // decays towards.
        const double settled = t.petrol.back();
        const double before = petrolAt(t, 4900);
        ASSERT_GT(settled, before + 4);  // the load went up

        // One revolution at 2500 1/min lasts 24 ms; tau is scaled from 1500 1/min to this speed,
        // so a tau of 1000 gives tauRev = 600.
        const double period = 60000 / kFirstSpeed;
        const double tauRev = c.tau * 1500 / kFirstSpeed;
        // The per-revolution decay factor turned into a time constant in ms: x 0.6 and tau 1000
        // give 1 - 24/360 = 0.933, and -24 / ln(0.933) is about 348 ms.
        const double expected = -period / std::log(1 - period / (c.x * tauRev));
        // Least-squares slope of ln(excess) over two time constants after the tip-in.
        const double from = kTipInEndMs + 50, to = from + 2 * expected;
        double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
        for (size_t i = 0; i < t.time.size(); ++i) {
            if (t.time[i] < from || t.time[i] > to) continue;
            const double excess = t.petrol[i] - settled;
            // The logarithm needs a clearly positive excess; if it has already died away, the
            // fitted slope would be meaningless, so the case stops here.
            ASSERT_GT(excess, 0.05) << "overshoot gone at " << t.time[i];
            const double y = std::log(excess);
            n += 1, st += t.time[i], sy += y, stt += t.time[i] * t.time[i], sty += t.time[i] * y;
        }
        // This is the ordinary least-squares slope; because ln(excess) = c - t/T, the negative
        // inverse of the slope is the time constant T.
        const double slope = (n * sty - st * sy) / (n * stt - st * st);
        EXPECT_NEAR(-1 / slope, expected, 0.05 * expected);
        // A tiny overshoot could still decay at the right rate by chance, so its size at the start
        // of the window is checked as well.
        EXPECT_GT(petrolAt(t, from) - settled, 0.3) << "too small an overshoot";
    }
}

// With x at 1, the petrol time must stay within 0.01 of its final value from 30 ms after the
// tip-in ends.
TEST(EngineLink, NoWallFilmMeansNoOvershoot) {
    ecusim::SimSetup setup = virtualSetup("transients", 10);
    setup.engine.wallFilmX = {1.0, 0};
    LiveLink link(setup);
    link.connect();
    const Trace t = recordFirstCycle(link, 10);
    const double settled = t.petrol.back();
    for (size_t i = 0; i < t.time.size(); ++i) {
        if (t.time[i] > kTipInEndMs + 30) {
            ASSERT_NEAR(t.petrol[i], settled, 0.01) << t.time[i];
        }
    }
}

// Each read advances one virtual second, so coolant must rise from 20 by 70/60 per read and stop
// at 90: read 30 expects 55, and reads 60 to 70 expect 90.
TEST(EngineLink, CoolantWarmsAndTheWallFilmFollowsIt) {
    ecusim::SimSetup setup = virtualSetup("transients", 1000);
    setup.engine.warmupSeconds = 60;
    LiveLink link(setup);
    link.connect();
    // Starting below any coolant value lets the first monotonic check pass.
    double last = -100;
    for (int i = 1; i <= 70; ++i) {
        const Live live = link.read();
        const double expected = std::min(20 + 70.0 * i / 60, 90.0);
        ASSERT_NEAR(live.value[kCoolant], expected, 1.0) << i;
        ASSERT_GE(live.value[kCoolant], last);
        last = live.value[kCoolant];
    }
    // The ECU mutex is held while the engine's sample is read, so the check sees a consistent
    // sample.
    std::lock_guard lock(link.sim->ecu->mutex);
    const auto& s = link.sim->engine->engine().sample();
    // At 90 degrees the default lines give x = 0.55 + 0.36 = 0.91 and tau = 1600 - 1260 = 340.
    EXPECT_NEAR(s.x, 0.55 + 0.004 * 90, 1e-9);
    EXPECT_NEAR(s.tau, 1600 - 14 * 90, 1e-9);
}

TEST(EngineLink, SampleCounterAndTimeStampFollowEngineTime) {
    for (int step : {1000, 10000}) {
        SCOPED_TRACE(step);
        LiveLink link(virtualSetup("cruise", step));
        link.connect();
        // The low part is masked to at most two bytes and the high part is compared from bit 16
        // up, so the two parts together rebuild one sample count.
        const uint64_t lowMask = (uint64_t(1) << (8 * std::min(link.describe(2009).size, 2))) - 1;
        const uint64_t highMask = (uint64_t(1) << (8 * link.describe(2008).size)) - 1;
        const int stampBits = 8 * link.describe(1262).size;
        int wraps = 0;
        // Starting at -1 keeps the first stamp from counting as a wrap; after that, any decrease
        // counts as one wrap.
        double lastStamp = -1;
        for (int i = 1; i <= 70; ++i) {
            const Live live = link.read();
            // One sample every 10 ms of engine time: step 10000 at read 70 gives 70000 samples, so
            // a low part of 4464 and a high part of 1 when the low part is two bytes wide.
            const uint64_t samples = static_cast<uint64_t>(i) * step / 10;
            EXPECT_EQ(live.raw[kCounterLow], samples & lowMask);
            EXPECT_EQ(live.raw[kCounterHigh], (samples >> 16) & highMask);
            // Read 1 at step 1000 expects llround(976.56) = 977 ticks; the comparison is masked to
            // the stamp's width.
            const uint64_t ticks = std::llround(i * step / 1.024);
            ASSERT_EQ(live.raw[kTimeStamp], ticks & ((uint64_t(1) << stampBits) - 1));
            if (live.raw[kTimeStamp] < lastStamp) ++wraps;
            lastStamp = live.raw[kTimeStamp];
        }
        // 70 s, and 700 s, of a 16-bit count of 1.024 ms ticks.
        EXPECT_EQ(wraps, step == 1000 ? 1 : 10);
    }
}

// The steps run in order and each one starts from the state the previous step left behind, so the
// expected fuel is for the whole sequence so far.
TEST(EngineLink, FuelStateFollowsTheSwitchAndTheStateRequest) {
    LiveLink link(virtualSetup("cruise", 20));
    link.connect();
    const auto lpg = link.software().enums.byName("FS_STATE_LPG")->value;
    const auto petrol = link.software().enums.byName("FS_STATE_PETROL")->value;
    const auto warmup = link.software().enums.byName("FS_STATE_WARMUP")->value;
    const int bit = cs::model::bitNumber(link.describe(1643));
    struct Step {
        const char* what;
        std::function<void()> write;
        bool gas;
    } steps[] = {
        {"tool switches to gas", [&] { link.switchFuel(true); }, true},
        {"tool switches to petrol", [&] { link.switchFuel(false); }, false},
        {"switch bit alone set", [&] { link.writeRaw(1643, 1 << bit); }, true},
        {"switch bit alone cleared", [&] { link.writeRaw(1643, 0); }, false},
        {"state request gas alone", [&] { link.writeRaw(1234, lpg); }, true},
        {"another state leaves it", [&] { link.writeRaw(1234, warmup); }, true},
        {"state request petrol alone", [&] { link.writeRaw(1234, petrol); }, false},
    };
    // Before any write the engine runs on petrol, which reads as fuel state 0.
    EXPECT_EQ(link.read().value[kFuelState], 0);
    for (const Step& s : steps) {
        s.write();
        const Live live = link.read();
        EXPECT_EQ(live.value[kFuelState] != 0, s.gas) << s.what;
        if (s.gas) {
            // On gas the state must be exactly the LPG enum value, not just any nonzero value.
            EXPECT_EQ(live.value[kFuelState], lpg) << s.what;
        }
    }
}

namespace {

struct GasCase {
    const char* what;
    double gain, deadTime;  // written into the ECU before switching to gas
};

// Settled petrol time on gas: offset + (base - offset) / rho + (right dead time - dead time).
double expectedOnGas(double base, const GasCase& c, const ecusim::EngineConfig& e,
                     double gainFactor) {
    // rho compares the written effective gain with the right one: with equal factors and a right
    // gain of 3.0, a gain of 2.668 gives rho of about 0.889, so the time above the offset grows by
    // about 12.5 %; a dead time 0.15 larger than the right one shortens it by 0.15.
    const double rho = c.gain * gainFactor / (e.rightGain * e.rightGainFactor);
    return ecusim::kPetrolOffset + (base - ecusim::kPetrolOffset) / rho +
           (e.rightDeadTime - c.deadTime);
}

// Returns the last of the given number of reads; it needs at least one read, or a default Live
// comes back.
Live settle(LiveLink& link, int reads) {
    Live last;
    for (int i = 0; i < reads; ++i) last = link.read();
    return last;
}

}  // namespace

TEST(EngineLink, OnGasThePetrolTimeShowsHowFarGainAndDeadTimeAreOff) {
    const GasCase cases[] = {
        {"right gain and dead time", 3.0, 0.2},
        {"gain too low: the petrol ECU adds fuel", 2.668, 0.2},
        {"gain too high", 3.4, 0.2},
        {"dead time too small", 3.0, 0.0},
        {"dead time too large", 3.0, 0.35},
    };
    for (const GasCase& c : cases) {
        SCOPED_TRACE(c.what);
        LiveLink link(virtualSetup("static", 20));
        link.connect();
        // 100 reads of 20 ms are 2 s, long enough for the static high load (MAP 880) to settle on
        // petrol.
        const Live petrol = settle(link, 100);  // 2 s at the high load
        ASSERT_NEAR(petrol.value[kMap], 880, 1);
        link.writePhysical(1238, c.gain);
        link.writePhysical(1093, c.deadTime);
        link.switchFuel(true);
        const Live gas = settle(link, 150);
        ASSERT_NE(gas.value[kFuelState], 0);
        EXPECT_NEAR(gas.value[kGainInjectors], c.gain, 0.001);
        EXPECT_NEAR(gas.value[kDeadTime], c.deadTime, 0.004);
        const double base = petrol.value[kPetrol];
        const auto& e = link.sim->engine->engine().config();
        // The expected value is built from the gain and dead time read back, not from the ones
        // written, because memory stores them rounded to raw steps.
        const GasCase readBack{c.what, gas.value[kGainInjectors], gas.value[kDeadTime]};
        const double expected = expectedOnGas(base, readBack, e, gas.value[kGainFactor]);
        EXPECT_NEAR(gas.value[kPetrol], expected, 0.01);
        // Only the first case matches the configured right values exactly, and only there must gas
        // reproduce petrol and the two flows agree.
        if (c.gain == e.rightGain && c.deadTime == e.rightDeadTime) {
            EXPECT_NEAR(gas.value[kPetrol], base, 0.01);
            EXPECT_NEAR(gas.value[kFlow1], gas.value[kFlow2], 0.2);
        }
    }
}

// The virtual fitter moves to the other load when the tool is done at this one: back on petrol
// with a kit that is right here. A stop with the kit still wrong keeps the load, so the stopped
// stage can be resumed where it was.
TEST(EngineLink, StaticLoadChangesOnlyAfterAFinishedStage) {
    struct Case {
        const char* what;
        bool rightKit;
        double maps[3];
    } cases[] = {
        {"right kit: every return to petrol changes the load", true, {880, 260, 880}},
        {"wrong kit (a stop): the load stays", false, {880, 880, 880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LiveLink link(virtualSetup("static", 20));
        link.connect();
        const auto& e = link.sim->engine->engine().config();
        // A kit at 70 % of the right gain counts as wrong.
        link.writePhysical(1238, c.rightKit ? e.rightGain : 0.7 * e.rightGain);
        link.writePhysical(1093, e.rightDeadTime);
        // Each round settles 2 s on petrol and checks the load, then goes to gas for 10 reads and
        // returns; with the right kit the load alternates 880, 260, 880.
        for (double map : c.maps) {
            const Live live = settle(link, 100);
            EXPECT_NEAR(live.value[kMap], map, 1);
            link.switchFuel(true);
            settle(link, 10);
            link.switchFuel(false);
        }
    }
}

// Stages 0 and 2 tune the gain and stages 1 and 3 the dead time, each against a petrol reference
// taken fresh at the start of its stage, with at most 30 steps per stage.
TEST(EngineLink, TheRightValuesAreWhereTheCorrectionEnds) {
    // The gain and dead-time corrections take turns at high and low load, each changing its
    // value by the deviation's steps until petrol on gas is within 2 % of petrol on petrol.
    LiveLink link(virtualSetup("static", 20));
    link.connect();
    double gain = link.read().value[kGainInjectors];
    double deadTime = link.read().value[kDeadTime];
    for (int stage = 0; stage < 4; ++stage) {
        const bool gainStage = stage % 2 == 0;
        const double reference = settle(link, 100).value[kPetrol];
        link.switchFuel(true);
        for (int step = 0; step < 30; ++step) {
            const double m = settle(link, 100).value[kPetrol];
            if (m > 0.98 * reference && m < 1.02 * reference) break;
            // The deviation in percent is relative to the time on gas: reference 4.0 and m 4.6
            // give d = 13, so f = 0.1, and because m is larger the gain is raised by 10 %.
            const double d = std::fabs((reference - m) * 100 / m);
            const bool larger = m > reference;
            if (gainStage) {
                // Below 5 % the gain no longer moves by a factor but by a fixed 0.05.
                const double f = d > 20 ? 0.15 : d > 10 ? 0.1 : d > 5 ? 0.02 : 0;
                gain = f > 0 ? gain * (larger ? 1 + f : 1 - f) : gain + (larger ? 0.05 : -0.05);
                link.writePhysical(1238, gain);
            } else {
                // The dead time moves by 0.1 above 5 % and by 0.05 below, upwards when the time on
                // gas is too long.
                deadTime += (larger ? 1 : -1) * (d > 5 ? 0.1 : 0.05);
                link.writePhysical(1093, deadTime);
            }
        }
        link.switchFuel(false);
    }
    const auto& e = link.sim->engine->engine().config();
    EXPECT_NEAR(gain, e.rightGain, 0.03 * e.rightGain);
    EXPECT_NEAR(deadTime, e.rightDeadTime, 0.08);
}

TEST(EngineLink, MemoryReadsGiveTheBasicCalibration) {
    LiveLink link(virtualSetup("cruise", 20));
    link.connect();
    ASSERT_TRUE(link.sim->memoryMap->hasBasicCalibration());
    const auto basic = ecusim::demo::demoBasicCalibration("93.04.13");
    ASSERT_NE(basic, nullptr);
    const auto mapping = link.mapping();
    int checked = 0;
    // Each placement is checked at its stored address and at its working-copy address from the
    // mapping, and more than 40 of them must be found.
    for (const auto& placement : cs::model::calibrationPlacements(*basic, link.software())) {
        const size_t n = placement.bytes.size();
        EXPECT_EQ(link.readBytes(placement.address, n), placement.bytes) << placement.address;
        EXPECT_EQ(link.readBytes(cs::model::blockWriteAddress(mapping, placement.address), n),
                  placement.bytes)
            << "working copy of " << placement.address;
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST(EngineLink, SaveCommandMakesTheWorkingCopyTheStoredOne) {
    LiveLink link(virtualSetup("cruise", 20));
    link.connect();
    const auto& p = link.describe(1666);  // a calibration value above the threshold
    const uint32_t stored = static_cast<uint32_t>(p.address);
    const auto before = link.readBytes(stored, 2);
    // Parameter 1666 lies above the threshold, so the write lands in the working copy while the
    // stored bytes stay as they were.
    link.writeRaw(1666, 1500);
    EXPECT_EQ(link.readBytes(stored, 2), before) << "a write changes only the working copy";
    // Only this pair of writes counts as the save command; afterwards the stored value must be
    // 1500, one save must be counted, and 3054 must read back as zero.
    link.writeBytes(1629, {0xEC, 0xEC});
    link.writeRaw(3054, 0x3C69);
    EXPECT_EQ(link.readBytes(stored, 2), cs::model::rawBytes(1500, 2));
    EXPECT_EQ(link.sim->engine->saves(), 1);
    EXPECT_EQ(link.readBytes(static_cast<uint32_t>(link.describe(3054).address), 2),
              (std::vector<uint8_t>{0, 0}));
}

namespace {

namespace fs = std::filesystem;

using testsupport::readText;
using testsupport::TempDir;

}  // namespace

TEST(EngineLink, ProgramDirDescriptionAndBasicCalibrationAreUsed) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ecusim::demo::writeDemoInstallation(dir.path.string(), &error)) << error;
    // The installation's own basic calibration, in a folder spelt in capitals.
    fs::rename(dir.path / "software", dir.path / "SOFTWARE");
    const fs::path basicPath = dir.path / "SOFTWARE" / "930413" / "basic.klc";
    auto basic = ecusim::demo::demoBasicCalibration("93.04.13");
    // 1777 marks this basic calibration, so reading it back proves the installation's file was
    // used rather than the built-in one.
    basic->setValue(1666, 1777);
    ASSERT_EQ(basic->write(basicPath.string()), 0);

    ecusim::SimSetup setup = virtualSetup("cruise", 20);
    setup.programDir = dir.path.string();
    LiveLink link(setup);
    link.connect();
    EXPECT_NE(link.sim->memoryMap->origin(), "demo");
    EXPECT_EQ(link.sim->banner.front(), "ENGINE memory=" + link.sim->memoryMap->origin());
    const auto& p = link.describe(1666);
    EXPECT_EQ(link.readBytes(static_cast<uint32_t>(p.address), 2), cs::model::rawBytes(1777, 2));

    // A version the installation lacks falls back to the built-in description.
    fs::remove_all(dir.path / "SOFTWARE" / "930407");
    setup.config.software = {0x93, 0x04, 0x07};
    LiveLink old(setup);
    EXPECT_EQ(old.sim->memoryMap->origin(), "demo");
    // A version nobody describes has no memory map and no engine.
    setup.config.software = {0x74, 0x04, 0x03};
    LiveLink none(setup);
    EXPECT_EQ(none.sim->memoryMap, nullptr);
    EXPECT_EQ(none.sim->engine, nullptr);
    EXPECT_EQ(none.sim->banner, std::vector<std::string>{"ENGINE memory=none"});
}

TEST(EngineLink, StateFileFollowsEveryWrite) {
    TempDir dir;
    ecusim::SimSetup setup = virtualSetup("static", 20);
    setup.stateFile = (dir.path / "state.json").string();
    LiveLink link(setup);
    // The state file already exists with zero writes once the link is built, before any
    // connection.
    EXPECT_NE(readText(setup.stateFile).find("\"writes\": 0"), std::string::npos);
    link.connect();
    link.switchFuel(true);
    link.writePhysical(1238, 3.1);
    const std::string state = readText(setup.stateFile);
    // Switching to gas counts as two writes and the gain write as the third.
    EXPECT_NE(state.find("\"writes\": 3"), std::string::npos) << state;
    EXPECT_NE(state.find("\"fuel_state\": \"gas\""), std::string::npos) << state;
    EXPECT_NE(state.find("\"gain\": 3.1"), std::string::npos) << state;
    EXPECT_NE(state.find("\"dead_time\": 0"), std::string::npos) << state;
}

TEST(EngineLink, UnknownScenarioIsRefused) {
    ecusim::SimSetup setup;
    setup.scenario = "rally";
    std::string error;
    // An unknown scenario gives no simulator, and the error must name the scenario.
    EXPECT_EQ(ecusim::buildSimulator(setup, &error), nullptr);
    EXPECT_NE(error.find("rally"), std::string::npos);
}
