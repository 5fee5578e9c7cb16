// What the static page's display timer draws: correction meter, MAP meter marker, trace.
#include <gtest/gtest.h>

#include "correction/static_display.h"

using namespace cs::correction;

TEST(StaticDisplay, TraceCutsTowardsZero) {
    EXPECT_EQ(flowDeviationTrace(2600, 880, 95.4f, 100), 4);    // 4.6 %
    EXPECT_EQ(flowDeviationTrace(2600, 880, 104.6f, 100), -4);  // -4.6 %
    EXPECT_EQ(flowDeviationTrace(2600, 880, 50, 0), 0);
    EXPECT_EQ(flowDeviationTrace(0, 960, 50, 100), 0);  // engine off at atmospheric pressure
    EXPECT_EQ(flowDeviationTrace(0, 900, 90, 100), 10);
}

TEST(StaticDisplay, MapMarkerTakesTheColourOfItsRegion) {
    // The limits become percent around the reference: 1.05 gives a lower of -5, 0.96 an upper of
    // 4, and the scale reaches down to twice the lower.
    const MapMeterScale scale = mapMeterScale(0.96f, 1.05f, 1.0f);  // lower -5, upper 4
    EXPECT_NEAR(scale.lower, -5, 1e-4);
    EXPECT_NEAR(scale.upper, 4, 1e-4);
    EXPECT_NEAR(scale.scaleMin(), -10, 1e-4);
    StaticDisplayState gas{0, true, true, 1000, 0};
    struct {
        float map;
        int region;
    } cases[] = {{1070, 1}, {1049, 2}, {1000, 2}, {960, 2}, {950, 3}, {1150, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(mapMeterMarker(gas, c.map, scale).region, c.region);
    }
    StaticDisplayState petrol = gas;
    petrol.gasPhase = false;
    // On petrol the marker stays at 0 whatever the MAP.
    EXPECT_EQ(mapMeterMarker(petrol, 900, scale).value, 0);
}

TEST(StaticDisplay, CorrectionMeterValuesPositionsAndCaptions) {
    StaticDisplayState s{0, true, false, 0, 2.5f};
    // At a gain stage the value is the gain change against the reference: 2.75 over 2.5 is 10 %.
    // In preparation, or with a zero reference gain, it is 0.
    EXPECT_NEAR(correctionMeterValue(s, 2.75f, 0.3f), 10, 1e-4);
    s.stage = kStagePrepare;
    EXPECT_EQ(correctionMeterValue(s, 2.75f, 0.3f), 0);
    s.stage = 3;
    // Stage 3 shows the dead time, with 0.3 giving 15.
    EXPECT_NEAR(correctionMeterValue(s, 2.75f, 0.3f), 15, 1e-4);
    s.stage = 2;
    s.referenceGain = 0;
    EXPECT_EQ(correctionMeterValue(s, 2.75f, 0.3f), 0);

    EXPECT_EQ(gainChangePosition(3.035f, 2.668f), 13);  // trunc(36.7) / 2.668 = 13.49
    EXPECT_EQ(gainChangePosition(2.4f, 2.668f), -9);    // trunc(-26.8) / 2.668
    EXPECT_EQ(gainChangePosition(3, 0), 0);
    EXPECT_EQ(deadTimePosition(0.148f), 7);
    EXPECT_EQ(deadTimePosition(-0.33f), -16);

    StaticTexts texts;
    EXPECT_EQ(correctionCaption(MeterKind::Gain, texts, false, std::nullopt), "LPG Gain [%]");
    // With the gas flag set, the caption names CNG and appends the value with two decimals.
    EXPECT_EQ(correctionCaption(MeterKind::DeadTime, texts, true, 0.148f), "CNG Offset [%] 0.15");
}

TEST(StaticDisplay, MeterRangeWidensAndIsRememberedPerKind) {
    CorrectionMeterRange r;
    // The range starts at -5..5, and follow returns the whole position, 3 for 3.7. A value past
    // one end widens that end to 1.2 times the value and shrinks the other end to 0.7 times
    // itself. Each kind keeps its own range, and the dead-time range starts at -10.
    EXPECT_EQ(r.follow(3.7f), 3);
    EXPECT_EQ(r.min(), -5);
    EXPECT_EQ(r.max(), 5);
    r.follow(12.5f);  // above: max 1.2 v, min 0.7 min
    EXPECT_EQ(r.max(), 15);
    EXPECT_EQ(r.min(), -3);
    r.use(MeterKind::DeadTime);
    EXPECT_EQ(r.min(), -10);
    r.follow(-20);  // below: min 1.2 v, max 0.7 max
    EXPECT_EQ(r.min(), -24);
    EXPECT_EQ(r.max(), 7);
    r.use(MeterKind::Gain);
    EXPECT_EQ(r.max(), 15);
    EXPECT_EQ(r.min(), -3);
}

TEST(StaticDisplay, MeterPositionIsNotLoweredByRoundingNoise) {
    const StaticDisplayState s{0, true, false, 0, 1.00f};
    CorrectionMeterRange r;
    // 1.03 over 1.00 must show 3, not 2, even though the float quotient lands just under 3 %.
    EXPECT_EQ(r.follow(correctionMeterValue(s, 1.03f, 0)), 3);
    EXPECT_EQ(r.follow(correctionMeterValue(s, 0.97f, 0)), -3);
    EXPECT_EQ(r.follow(2.99f), 2);  // a value truly below a whole percent still shows below it
}

TEST(StaticDisplay, EditTexts) {
    // The MAP is rounded to whole mbar and the petrol time cut to two decimals.
    EXPECT_EQ(targetMapText(879.6f), "880 mbar");
    EXPECT_EQ(petrolReferenceText(9.8449f), "9.84 ms");
}
