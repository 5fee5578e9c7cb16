// Taking live samples in: the datalog poll step, thinning of repeats, and the shared
// measurement used by two threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <thread>

#include "measurement/current_measurement.h"
#include "measurement/datalog_recorder.h"
#include "measurement/meetdata.h"

namespace cs::measurement {
namespace {

// auxA, auxB, injectorGain and fuelGas keep their defaults, so two steady samples differ only in
// time.
t_sample steady(float time) {
    t_sample s;
    s.time = time;
    s.engineSpeed = 2000;
    s.petrolTime = 3.0f;
    s.map = 900;
    s.coolant = 80;
    s.petrolOffset = 0.5f;
    return s;
}

// The third equal sample overwrites the second node's time instead of adding a node: times 10, 20,
// 30 leave nodes 10 and 30.
TEST(Thinning, RunOfEqualSamplesKeepsFirstAndLatestTime) {
    t_meetdata m;
    m.appendLive(steady(10));
    m.appendLive(steady(20));
    m.appendLive(steady(30));
    ASSERT_EQ(m.count(), 2u);
    EXPECT_EQ(m.node(0).sample.time, 10);
    EXPECT_EQ(m.node(1).sample.time, 30);
    EXPECT_TRUE(m.repeatFlag());
    // The replaced time stamp adds nothing to the sums.
    EXPECT_EQ(m.sums().map.count(), 2);

    t_sample other = steady(40);
    other.map = 950;
    m.appendLive(other);
    EXPECT_EQ(m.count(), 3u);
    EXPECT_FALSE(m.repeatFlag());
    EXPECT_EQ(m.node(2).sample.time, 40);
    // After the differing sample the MAP average covers three nodes, 2750 / 3.
    EXPECT_FLOAT_EQ(m.sums().map.get(), (900 + 900 + 950) / 3.0f);
    EXPECT_FLOAT_EQ(m.sums().petrol.get(), 2.5f);
}

// appendLive drops samples with engine speed 0, while appendPlain stores them.
TEST(Thinning, EngineSpeedZeroNeverReachesTheRecording) {
    t_meetdata m;
    t_sample s = steady(10);
    s.engineSpeed = 0;
    m.appendLive(s);
    EXPECT_EQ(m.count(), 0u);
    m.appendPlain(s);  // loading and copying do not thin
    EXPECT_EQ(m.count(), 1u);
}

// Points at one float field; equal lies exactly on the tolerance bound and different just beyond
// it.
struct ToleranceCase {
    const char* field;
    float t_sample::*member;
    float base, equal, different;
};

// Bounds are 1 for engine speed, 0.01 for the petrol, aux and offset fields, 4 for MAP and
// reserved and 0.5 for coolant; both argument orders are checked.
TEST(Thinning, ToleranceBoundsAreIncluded) {
    const ToleranceCase cases[] = {
        {"engine speed", &t_sample::engineSpeed, 2000, 2001, 2001.1f},
        {"petrol time", &t_sample::petrolTime, 0.5f, 0.51f, 0.5102f},
        {"aux A", &t_sample::auxA, 0.5f, 0.51f, 0.5102f},
        {"MAP", &t_sample::map, 900, 904, 904.01f},
        {"reserved", &t_sample::reserved, 0, 4, 4.01f},
        {"coolant", &t_sample::coolant, 80, 80.5f, 80.51f},
        {"petrol offset", &t_sample::petrolOffset, 0.5f, 0.51f, 0.5102f},
        {"aux B", &t_sample::auxB, 0.5f, 0.51f, 0.5102f},
    };
    for (const auto& c : cases) {
        t_sample a = steady(0), b = steady(10);
        a.*c.member = c.base;
        b.*c.member = c.equal;
        EXPECT_TRUE(samplesEqual(a, b)) << c.field;
        EXPECT_TRUE(samplesEqual(b, a)) << c.field;
        b.*c.member = c.different;
        EXPECT_FALSE(samplesEqual(a, b)) << c.field;
    }
    t_sample a = steady(0), b = steady(1e6f);
    b.injectorGain = 7;  // neither time nor injector gain are compared
    EXPECT_TRUE(samplesEqual(a, b));
    b.fuelGas = 1;
    EXPECT_FALSE(samplesEqual(a, b));
}

// counterLow marks a new ECU sample when it changes, and ticks is the raw time stamp.
LiveValues liveValues(float counterLow, float ticks) {
    LiveValues v{};
    v[live::kEngineSpeed] = 2500;
    v[live::kPetrolTime] = 3.2f;
    v[live::kCounterHigh] = 1;
    v[live::kCounterLow] = counterLow;
    v[live::kTimeStamp] = ticks;
    v[live::kAuxA] = 0.25f;
    v[live::kGainFactor] = 1.1f;
    v[live::kFlow1] = 11;
    v[live::kDeadTime] = 0.3f;
    v[live::kMap] = 640;
    v[live::kFlow2] = 12;
    v[live::kCoolant] = 85;
    v[live::kPetrolOffset] = 0.4f;
    v[live::kAuxB] = 0.75f;
    v[live::kInjectorGain] = 1.3f;
    v[live::kFuelState] = 0;
    return v;
}

// Time is ticks × 1.024, so 1000 ticks give 1024; the filtered petrol after one sample is 3.2 / 32
// = 0.1.
TEST(DatalogStep, BuildsTheSampleFromTheLiveTable) {
    DatalogRecorderState state;
    auto out = datalogSampleStep(liveValues(5, 1000), state);
    ASSERT_TRUE(out.sample);
    const t_sample& s = *out.sample;
    EXPECT_FLOAT_EQ(s.time, 1000 * 1.024f);
    EXPECT_EQ(s.engineSpeed, 2500);
    EXPECT_FLOAT_EQ(s.petrolTime, 3.2f);
    EXPECT_FLOAT_EQ(s.auxA, 0.25f);
    EXPECT_EQ(s.map, 640);
    EXPECT_EQ(s.reserved, 0);
    EXPECT_EQ(s.coolant, 85);
    EXPECT_FLOAT_EQ(s.petrolOffset, 0.4f);
    EXPECT_FLOAT_EQ(s.auxB, 0.75f);
    EXPECT_FLOAT_EQ(s.injectorGain, 1.3f);
    EXPECT_EQ(s.fuelGas, 0);
    EXPECT_FLOAT_EQ(out.display.petrolFiltered, 3.2f / 32);
    EXPECT_FLOAT_EQ(out.display.gainFactor, 1.1f);
    EXPECT_EQ(out.display.flow2, 12);
    EXPECT_FALSE(out.display.onGas);
}

// Counter 5 again with new ticks yields no sample, yet the display shows the new MAP.
TEST(DatalogStep, SameSampleCounterAppendsNothingButUpdatesTheDisplay) {
    DatalogRecorderState state;
    ASSERT_TRUE(datalogSampleStep(liveValues(5, 1000), state).sample);
    LiveValues again = liveValues(5, 1010);
    again[live::kMap] = 700;
    auto out = datalogSampleStep(again, state);
    EXPECT_FALSE(out.sample);
    EXPECT_EQ(out.display.map, 700);
    // The filter only moves with new samples: S = 3.2, F = 0.1; then S = 3.2 - 0.1 + 3.2.
    EXPECT_FLOAT_EQ(state.petrolFilterValue, 3.2f / 32);
    ASSERT_TRUE(datalogSampleStep(liveValues(6, 1020), state).sample);
    // The second new sample gives (3.2 − 0.1 + 3.2) / 32 = 6.3 / 32.
    EXPECT_FLOAT_EQ(state.petrolFilterValue, (3.2f - 0.1f + 3.2f) / 32);
}

// Ticks falling from 65000 to 100 add one wrap of 65536 × 1.024 = 67108.864 to the time; 100 to
// 200 adds nothing more.
TEST(DatalogStep, TimeStampWrapRaisesTheOffsetOnce) {
    DatalogRecorderState state;
    state.timeStampWrap = 65536;
    const float wrap = 65536 * 1.024f;
    datalogSampleStep(liveValues(1, 65000), state);
    auto afterWrap = datalogSampleStep(liveValues(2, 100), state);
    ASSERT_TRUE(afterWrap.sample);
    EXPECT_FLOAT_EQ(state.wrapOffset, wrap);
    EXPECT_FLOAT_EQ(afterWrap.sample->time, 100 * 1.024f + wrap);
    auto later = datalogSampleStep(liveValues(3, 200), state);
    EXPECT_FLOAT_EQ(state.wrapOffset, wrap);
    EXPECT_FLOAT_EQ(later.sample->time, 200 * 1.024f + wrap);
}

// Fuel state 3 shows as on gas and is stored as fuelGas 1; a repeated counter returns false and
// stores nothing.
TEST(DatalogStep, RecordPollPublishesAndAppendsThinned) {
    DatalogRecorderState state;
    LiveDisplay display;
    CurrentMeasurement current;
    LiveValues gas = liveValues(1, 10);
    gas[live::kFuelState] = 3;
    EXPECT_TRUE(recordDatalogPoll(gas, state, display, current));
    EXPECT_TRUE(display.read().onGas);
    EXPECT_EQ(display.read().engineSpeed, 2500);
    EXPECT_TRUE(recordDatalogPoll(liveValues(2, 20), state, display, current));
    EXPECT_FALSE(recordDatalogPoll(liveValues(2, 30), state, display, current));
    EXPECT_EQ(current.count(), 2u);
    EXPECT_EQ(current.snapshot().node(0).sample.fuelGas, 1);
}

// Ten counters plus the engine-speed-0 sample make 11 live samples while only two nodes are
// stored; replace resets both.
TEST(CurrentMeasurement, CountsNewEcuSamplesNotStoredNodes) {
    // A steady engine: every poll brings a new sample counter but equal values, so the
    // thinning keeps two nodes while the ECU delivered ten samples.
    DatalogRecorderState state;
    LiveDisplay display;
    CurrentMeasurement current;
    for (int counter = 1; counter <= 10; ++counter) {
        EXPECT_TRUE(recordDatalogPoll(liveValues(float(counter), float(counter) * 10), state,
                                      display, current));
        EXPECT_FALSE(recordDatalogPoll(liveValues(float(counter), float(counter) * 10 + 5), state,
                                       display, current));  // same counter: no new sample
    }
    LiveValues stopped = liveValues(11, 120);
    stopped[live::kEngineSpeed] = 0;  // a new sample, never stored
    recordDatalogPoll(stopped, state, display, current);
    EXPECT_EQ(current.count(), 2u);
    EXPECT_EQ(current.liveSamples(), 11u);
    current.replace();
    EXPECT_EQ(current.liveSamples(), 0u);
}

// Each load appends without thinning, so two loads of two equal samples give four nodes averaging
// 900 with no repeat flag.
TEST(CurrentMeasurement, LoadIntoAnEmptyMeasurementTakesTheFileOver) {
    CurrentMeasurement current;
    t_meetdata m;
    m.appendPlain(steady(1));
    m.appendPlain(steady(2));
    const std::string path =
        ::testing::TempDir() + "calstation-take-over-" + std::to_string(::getpid()) + ".dat";
    ASSERT_EQ(m.save(path), 0);
    ASSERT_EQ(current.load(path), 0);
    ASSERT_EQ(current.load(path), 0);  // the second load appends
    std::remove(path.c_str());
    const t_meetdata loaded = current.snapshot();
    ASSERT_EQ(loaded.count(), 4u);
    EXPECT_EQ(loaded.sums().map.count(), 4);
    EXPECT_FLOAT_EQ(loaded.sums().map.get(), 900);
    EXPECT_FALSE(loaded.repeatFlag());
}

// MAP alternates 300 and 900 so no sample is thinned; every snapshot must have as many sums as
// nodes, never shrink, and the analysis copy taken next is at least as large.
TEST(CurrentMeasurement, ReadersSeeWholeAppendsWhileTheThreadRecords) {
    CurrentMeasurement current;
    constexpr int kSamples = 20000;
    std::thread recorder([&] {
        for (int i = 0; i < kSamples; ++i) {
            t_sample s = steady(float(i));
            s.map = float(i % 2 == 0 ? 300 : 900);  // never equal to the previous one
            current.appendLive(s);
        }
    });
    size_t seen = 0;
    while (seen < size_t(kSamples)) {
        t_meetdata copy = current.snapshot();
        ASSERT_EQ(size_t(copy.sums().map.count()), copy.count());
        ASSERT_GE(copy.count(), seen);
        seen = copy.count();
        t_meetdata analysisCopy = current.copyForAnalysis();
        ASSERT_GE(analysisCopy.count(), seen);
    }
    recorder.join();
    EXPECT_EQ(current.count(), size_t(kSamples));
    current.replace();
    EXPECT_EQ(current.count(), 0u);
}

}  // namespace
}  // namespace cs::measurement
