#include <gtest/gtest.h>

#include "link/timed_read.h"
#include "serial/fake_port.h"

using namespace cs::link;
using namespace cs::serial;
using namespace std::chrono_literals;

namespace {
struct TimedReadFixture : ::testing::Test {
    std::shared_ptr<FakeLine> line = std::make_shared<FakeLine>();
    FakePort port{line};
    uint8_t buf[100]{};
};
}  // namespace

TEST_F(TimedReadFixture, EndsOnTheIntervalAfterTheFirstByte) {
    // Two bytes, then a pause of 20 ms: profile 0 ends after 3 ms of silence.
    line->queue({0x01, 0x02});
    line->queue({0x03}, 20ms);
    auto r = timedRead(port, buf, 10, *timeoutProfile(0), false);
    EXPECT_EQ(r.received, 2);
    EXPECT_EQ(r.end, ReadEnd::Interval);
}

TEST_F(TimedReadFixture, EndsOnTheTotalWhenBytesKeepTrickling) {
    // Profile 2 has no interval: bytes 5 ms apart keep the read going until the total time
    // (1 ms x 10 + 20 ms = 30 ms) runs out.
    line->queue({1, 2, 3, 4, 5, 6, 7, 8}, 0ms, 5ms);
    auto start = Clock::now();
    auto r = timedRead(port, buf, 10, *timeoutProfile(2), false);
    auto took = Clock::now() - start;
    EXPECT_EQ(r.end, ReadEnd::Total);
    EXPECT_GE(r.received, 5);
    EXPECT_LT(r.received, 8);
    EXPECT_GE(took, 29ms);
}

TEST_F(TimedReadFixture, NothingArrivingWaitsOutTheTotal) {
    auto start = Clock::now();
    auto r = timedRead(port, buf, 10, *timeoutProfile(1));
    EXPECT_EQ(r.received, 0);
    EXPECT_GE(Clock::now() - start, 30ms);
}

TEST_F(TimedReadFixture, ACompleteFrameEndsTheReadEarly) {
    line->queue({0x82, 0xF1, 0x79, 0x50, 0x93, 0x00});
    auto r = timedRead(port, buf, 100, *timeoutProfile(2));
    EXPECT_EQ(r.received, 6);
    EXPECT_EQ(r.end, ReadEnd::Frame);
}

TEST_F(TimedReadFixture, PulledCableIsAFailure) {
    line->disconnected = true;
    EXPECT_EQ(timedRead(port, buf, 10, *timeoutProfile(2)).end, ReadEnd::PortFailed);
}

TEST(TimeoutProfiles, ValuesAndUnknownNumbers) {
    EXPECT_EQ(timeoutProfile(0)->interval, 3ms);
    EXPECT_EQ(timeoutProfile(0)->perByte, 2ms);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(timeoutProfile(p)->interval, 0ms);
        EXPECT_EQ(timeoutProfile(p)->perByte, 1ms);
        EXPECT_EQ(timeoutProfile(p)->constant, 20ms);
    }
    EXPECT_EQ(timeoutProfile(4), nullptr);
    EXPECT_EQ(writeTimeout(5), 60ms);
}

// On a line with an instant clock the time-outs come out the same, measured in the line's
// time, and cost no waiting: what the fuzzer of the exchange relies on.
TEST(TimedReadInstantClock, TimeOutsEndAtTheSameBytesWithoutWaiting) {
    InstantClock clock;
    auto line = std::make_shared<FakeLine>();
    line->incoming.useClock(clock);
    FakePort port{line};
    uint8_t buf[16]{};
    const auto realStart = Clock::now();
    const auto lineStart = clock.now();

    line->queue({1, 2, 3, 4, 5, 6, 7, 8}, 0ms, 5ms);  // trickling: the total of 30 ms ends it
    auto r = timedRead(port, buf, 10, *timeoutProfile(2), false);
    EXPECT_EQ(r.end, ReadEnd::Total);
    EXPECT_EQ(r.received, 7);  // bytes at 0, 5, ..., 30 ms
    EXPECT_EQ(clock.now() - lineStart, 30ms);

    r = timedRead(port, buf, 10, *timeoutProfile(2), false);  // the last byte, then silence
    EXPECT_EQ(r.received, 1);
    EXPECT_EQ(clock.now() - lineStart, 60ms);
    // Waiting in real time would have taken the 60 ms of line time at least.
    EXPECT_LT(Clock::now() - realStart, 60ms);
}
