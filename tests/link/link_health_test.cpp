// The link-health counts against a clock the test moves by hand.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "link/link_health.h"

using namespace cs::link;
using namespace std::chrono;

namespace {

// The returned clock captures this, so a FakeClock must outlive the LinkHealth it feeds. at() sets
// an absolute time rather than advancing.
struct FakeClock {
    steady_clock::time_point now{};
    HealthClock function() {
        return [this] { return now; };
    }
    void at(milliseconds t) { now = steady_clock::time_point{} + t; }
};

enum class Event { Exchange, Retry, Connection };

struct Step {
    int atMs;
    Event event;
    // Only read for Exchange steps.
    int roundTripUs = 0;
};

struct HealthCase {
    const char* name;
    std::vector<Step> steps;
    int readAtMs;
    LinkHealthFigures expected;
};

// Polls every 20 ms (50 a second) with a round trip of 9 ms, from `fromMs` to `toMs`.
std::vector<Step> steadyPolls(int fromMs, int toMs) {
    std::vector<Step> steps;
    for (int t = fromMs; t < toMs; t += 20) steps.push_back({t, Event::Exchange, 9000});
    return steps;
}

// Steps are applied in vector order, so appending earlier times moves the clock backwards. The
// retry case relies on this, with retries at 500 and 1500 ms after polls up to 1980 ms.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expected figures, in order, are exchanges per second, mean round trip in ms, retries and
// reconnections. For example, two exchanges of 4 and 12 ms in second 1 read at 2000 ms give a rate
// of 2 and a mean of 8.0. A reconnection at 10 s still counts at 69.9 s but not at 70 s.
const std::vector<HealthCase> kCases = {
    {"no traffic", {}, 5000, {0, std::nullopt, 0, 0}},
    {"steady polls", steadyPolls(0, 3000), 2500, {50, 9.0, 0, 0}},
    // The running second is not a rate yet; the second before it is.
    {"only the running second", steadyPolls(3000, 3500), 3600, {0, std::nullopt, 0, 0}},
    {"polls that stopped", steadyPolls(0, 3000), 5200, {0, std::nullopt, 0, 0}},
    {"round trip is the mean",
     {{1100, Event::Exchange, 4000}, {1500, Event::Exchange, 12000}},
     2000,
     {2, 8.0, 0, 0}},
    {"retries are counted for a minute",
     steadyPolls(0, 2000) + std::vector<Step>{{500, Event::Retry}, {1500, Event::Retry}},
     1900,
     {50, 9.0, 2, 0}},
    {"the first connection is no reconnection", {{0, Event::Connection}}, 500, {0, {}, 0, 0}},
    {"a reconnection within the minute",
     {{0, Event::Connection}, {10'000, Event::Connection}},
     69'900,
     {0, std::nullopt, 0, 1}},
    {"a reconnection ages out after 60 s",
     {{0, Event::Connection}, {10'000, Event::Connection}},
     70'000,
     {0, std::nullopt, 0, 0}},
    {"a retry ages out while a newer one stays",
     {{1000, Event::Retry}, {30'000, Event::Retry}},
     61'000,
     {0, std::nullopt, 1, 0}},
};

}  // namespace

// Each case starts from a fresh clock and a fresh LinkHealth, so no counts leak between cases.
TEST(LinkHealth, FiguresOverTheLastSecondAndTheLastMinute) {
    for (const HealthCase& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        LinkHealth health(clock.function());
        for (const Step& step : c.steps) {
            clock.at(milliseconds(step.atMs));
            if (step.event == Event::Exchange) health.noteExchange(microseconds(step.roundTripUs));
            if (step.event == Event::Retry) health.noteRetry();
            if (step.event == Event::Connection) health.noteConnection();
        }
        clock.at(milliseconds(c.readAtMs));
        const LinkHealthFigures got = health.figures();
        EXPECT_EQ(got.exchangesPerSecond, c.expected.exchangesPerSecond);
        EXPECT_EQ(got.roundTripMs.has_value(), c.expected.roundTripMs.has_value());
        if (got.roundTripMs && c.expected.roundTripMs) {
            EXPECT_NEAR(*got.roundTripMs, *c.expected.roundTripMs, 0.01);
        }
        EXPECT_EQ(got.retries, c.expected.retries);
        EXPECT_EQ(got.reconnections, c.expected.reconnections);
    }
}

// 5.5 s and 65.5 s fall 60 s apart, into the same per-second slot. At 66.2 s the previous second
// holds a single 3 ms exchange, and the 5.5 s retry is over a minute old.
TEST(LinkHealth, ABucketReusedAMinuteLaterStartsEmpty) {
    FakeClock clock;
    LinkHealth health(clock.function());
    clock.at(milliseconds(5500));
    health.noteRetry();
    for (int i = 0; i < 7; ++i) health.noteExchange(microseconds(1000));
    // 60 s later the same bucket counts again; nothing of the old second may remain.
    clock.at(milliseconds(65'500));
    health.noteExchange(microseconds(3000));
    clock.at(milliseconds(66'200));
    const LinkHealthFigures got = health.figures();
    EXPECT_EQ(got.exchangesPerSecond, 1);
    ASSERT_TRUE(got.roundTripMs);
    EXPECT_NEAR(*got.roundTripMs, 3.0, 0.01);
    EXPECT_EQ(got.retries, 0);
}

// 9.4 ms prints as 9, a missing round trip as "--", and anything below 1 ms as "<1". A count of
// exactly 1 takes the singular word.
TEST(LinkHealth, TheLineReadsAsAFitterExpects) {
    EXPECT_EQ(describeLinkHealth({48, 9.4, 0, 0}),
              "Link: 48 exchanges/s, round trip 9 ms, 0 retries, 0 reconnections in the last "
              "minute");
    EXPECT_EQ(describeLinkHealth({0, std::nullopt, 1, 1}),
              "Link: 0 exchanges/s, round trip -- ms, 1 retry, 1 reconnection in the last minute");
    EXPECT_EQ(describeLinkHealth({342, 0.3, 2, 0}),
              "Link: 342 exchanges/s, round trip <1 ms, 2 retries, 0 reconnections in the last "
              "minute");
}

// The thread records while the window reads; run under the thread sanitizer this catches an
// unguarded member.
TEST(LinkHealth, RecordingAndReadingFromTwoThreads) {
    // Uses the default clock. 20000 exchanges with a retry every 100th give 200 retries. A
    // connection every 1000th gives 20 connections, the first of which is no reconnection, hence
    // 19. A read taken mid-run never exceeds the final 200.
    LinkHealth health;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            health.noteExchange(microseconds(500));
            if (i % 100 == 0) health.noteRetry();
            if (i % 1000 == 0) health.noteConnection();
        }
    });
    int highest = 0;
    for (int i = 0; i < 2000; ++i) highest = std::max(highest, health.figures().retries);
    writer.join();
    EXPECT_EQ(health.figures().retries, 200);
    EXPECT_EQ(health.figures().reconnections, 19);
    EXPECT_LE(highest, 200);
}
