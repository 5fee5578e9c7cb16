// Where values land on the instruments: a needle or marker in the wrong place is a wrong
// reading, so the mapping is checked against hand-worked figures.
#include "widgets/instrument_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cs::widgets;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DialAngle, MapsTheRangeOntoTheSweepAndPinsValuesOutsideIt) {
    const ScaleRange map = makeRange(100, 1000);  // the MAP gauge
    struct Case {
        double value, degrees;
    } cases[] = {
        {100, 225},  {1000, -45}, {550, 90},  // the middle points straight up
        {400, 135},  {850, 0},                // MAP_DYNAMIC_LOW/HIGH defaults
        {50, 225},   {-1e9, 225},             // below the range: the stop on the left
        {1013, -45}, {kInf, -45},             // above it: the stop on the right
        {kNaN, 225},
    };
    for (const Case& c : cases) EXPECT_NEAR(dialAngle(c.value, map), c.degrees, 1e-9) << c.value;
    // The needle meter's sweep, fifty degrees either side of straight up.
    const DialSweep meter{140, -100};
    EXPECT_NEAR(dialAngle(0, makeRange(-5, 5), meter), 90, 1e-9);
    EXPECT_NEAR(dialAngle(-5, makeRange(-5, 5), meter), 140, 1e-9);
    EXPECT_NEAR(dialAngle(12, makeRange(-5, 5), meter), 40, 1e-9);
}

TEST(BandSpans, ClipToTheRangeAndDropBandsOutsideIt) {
    const ScaleRange map = makeRange(100, 1000);
    // Start-up bands of the MAP gauge: green 200-400, red 400-850, green 850-1000.
    auto green = bandArc({200, 400, kBandGreen}, map);
    ASSERT_TRUE(green);
    EXPECT_NEAR(green->startDeg, 195, 1e-9);
    EXPECT_NEAR(green->spanDeg, -60, 1e-9);
    auto red = bandArc({850, 400, kBandRed}, map);  // given the wrong way round
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->startDeg, 135, 1e-9);
    EXPECT_NEAR(red->spanDeg, -135, 1e-9);
    // A static-stage band from 0 runs from the gauge minimum, not off the dial.
    auto low = bandArc({0, 835.725, kBandRed}, map);
    ASSERT_TRUE(low);
    EXPECT_NEAR(low->startDeg, 225, 1e-9);
    EXPECT_NEAR(low->startDeg + low->spanDeg, dialAngle(835.725, map), 1e-9);
    EXPECT_FALSE(bandArc({1000, 1200, kBandRed}, map));  // touches the end only
    EXPECT_FALSE(bandArc({20, 50, kBandRed}, map));
    EXPECT_FALSE(bandArc({500, 500, kBandRed}, map));
    EXPECT_FALSE(bandArc({kNaN, 500, kBandRed}, map));

    // The MAP meter of the static page: regions in pixels on a 350 px scale from -25 to 10.
    const ScaleRange meter = makeRange(-25, 10);
    auto region = bandSegment({-20, 5, kBandGreen}, meter, 350);
    ASSERT_TRUE(region);
    EXPECT_NEAR(region->from, 50, 1e-9);
    EXPECT_NEAR(region->to, 300, 1e-9);
    EXPECT_NEAR(linearPosition(-30, meter, 350), 0, 1e-9);
    EXPECT_NEAR(linearPosition(15, meter, 350), 350, 1e-9);
}

TEST(ScaleRange, AnEmptyOrReversedRangeNeverDividesByZero) {
    EXPECT_EQ(makeRange(10, -10), (ScaleRange{-10, 10}));
    EXPECT_EQ(makeRange(5, 5), (ScaleRange{5, 6}));
    EXPECT_EQ(makeRange(kNaN, kNaN), (ScaleRange{0, 1}));
    const ScaleRange r = makeRange(3, 3);
    EXPECT_TRUE(std::isfinite(dialAngle(3, r)));
    EXPECT_NEAR(fractionOf(3.5, r), 0.5, 1e-9);
}

TEST(Ticks, StepsAreOneTwoOrFiveAndLandOnRoundValues) {
    struct Case {
        double min, max;
        int intervals;
        double step;
    } cases[] = {
        {100, 1000, 10, 100}, {100, 1000, 5, 200}, {0, 7000, 7, 1000}, {0, 7000, 4, 2000},
        {40, 120, 8, 10},     {40, 120, 4, 20},    {-25, 10, 7, 5},    {-5, 5, 10, 1},
        {-5, 5, 4, 5},        {0, 1, 4, 0.25 * 2}, {0, 0.1, 10, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(tickStep(makeRange(c.min, c.max), c.intervals), c.step)
            << c.min << ".." << c.max << " in " << c.intervals;

    EXPECT_EQ(ticks(makeRange(100, 1000), 200), (std::vector<double>{200, 400, 600, 800, 1000}));
    EXPECT_EQ(ticks(makeRange(-25, 10), 5),
              (std::vector<double>{-25, -20, -15, -10, -5, 0, 5, 10}));
    // Ends that are not multiples of the step get no tick of their own.
    EXPECT_EQ(ticks(makeRange(-23.5, 12.2), 10), (std::vector<double>{-20, -10, 0, 10}));
    // Steps of 0.1 add up without losing the last tick or showing "-0".
    auto tenths = ticks(makeRange(-0.3, 0.3), 0.1);
    ASSERT_EQ(tenths.size(), 7u);
    EXPECT_EQ(tickLabel(tenths[3], 0.1), "0.0");
    EXPECT_EQ(tickLabel(tenths.back(), 0.1), "0.3");
    EXPECT_TRUE(ticks(makeRange(0, 1), 0).empty());

    // A step that lands on both ends wins over a finer one that does not.
    EXPECT_DOUBLE_EQ(labelStep(makeRange(-5, 5), 4), 5);
    EXPECT_DOUBLE_EQ(labelStep(makeRange(-10, 10), 8), 5);
    EXPECT_DOUBLE_EQ(labelStep(makeRange(100, 1000), 10), 100);
    EXPECT_DOUBLE_EQ(labelStep(makeRange(-7, 12), 4), 5);  // nothing round fits: the plain step
    // Ends far from a tick get a label of their own; ends close to one do not crowd it.
    EXPECT_EQ(labelledValues(makeRange(-7, 12), 5), (std::vector<double>{-5, 0, 5, 10}));
    EXPECT_EQ(labelledValues(makeRange(-9, 14), 5), (std::vector<double>{-9, -5, 0, 5, 10, 14}));
    EXPECT_EQ(labelledValues(makeRange(0.5, 0.9), 1), (std::vector<double>{0.5, 0.9}));

    EXPECT_EQ(minorDivisions(100), 5);
    EXPECT_EQ(minorDivisions(2000), 4);
    EXPECT_EQ(minorDivisions(0.5), 5);
}

TEST(Texts, LabelsAndValuesReadAsAFitterExpects) {
    EXPECT_EQ(tickLabel(850, 50), "850");
    EXPECT_EQ(tickLabel(-2.5, 2.5), "-2.5");
    EXPECT_EQ(tickLabel(0.25, 0.25), "0.25");
    EXPECT_EQ(tickLabel(2.5, 5), "2.5");  // an end label, not rounded to "3"
    EXPECT_EQ(tickLabel(8.4731, 5), "8.47");
    EXPECT_EQ(valueText(-0.4, 0), "0");
    EXPECT_EQ(valueText(-0.004, 2), "0.00");
    EXPECT_EQ(valueText(-4.6, 0), "-5");
    EXPECT_EQ(valueText(9.836, 2), "9.84");
    EXPECT_EQ(valueText(kNaN, 1), "-");
}

TEST(Sizing, IntervalsAndFontsFollowTheSizeWithinReadableLimits) {
    EXPECT_EQ(intervalsFor(50, 40), 2);
    EXPECT_EQ(intervalsFor(300, 40), 7);
    EXPECT_EQ(intervalsFor(3000, 40), 10);
    EXPECT_EQ(intervalsFor(300, 0), 2);
    EXPECT_DOUBLE_EQ(fontPixels(400, 0.1), 40);
    EXPECT_DOUBLE_EQ(fontPixels(40, 0.1), 9);
}

}  // namespace
