// The preparation steps of the transient analysis: classes, settling time, steady data, warm
// temperature, the value line, segments and their acceptance, resampling.
#include <gtest/gtest.h>

#include "analysis/transient_steps.h"

namespace cs::analysis {
using namespace cs::measurement;

namespace {

// Builds a sample with only the fields these steps read; every sample gets the same petrol time of
// 3.0 and, unless given, a coolant of 80, so only the arguments differ between nodes.
t_sample node(float time, float speed, float map, float coolant = 80.0f) {
    t_sample s;
    s.time = time;
    s.engineSpeed = speed;
    s.map = map;
    s.coolant = coolant;
    s.petrolTime = 3.0f;
    return s;
}

// Lists the node classes in order, so a test can compare the whole classification with one vector.
std::vector<int> classesOf(const t_meetdata& m) {
    std::vector<int> out;
    for (const auto& n : m.nodes()) out.push_back(n.nodeClass);
    return out;
}

// Two nodes with the same time stamp are classified as a speed jump even though the speed does not
// change, so the 200 ms window after a jump covers the second node too.
TEST(Classify, EqualTimeStampsCountAsSpeedJump) {
    t_meetdata m;
    m.appendPlain(node(10000, 2500, 300));
    m.appendPlain(node(10000, 2500, 300));
    m.appendPlain(node(20000, 2500, 300));
    classifyNodes(m);
    EXPECT_EQ(classesOf(m), (std::vector<int>{3, 3, 3}));  // second: 200 ms window; last: 3
}

TEST(Classify, TwoHundredMillisecondsAfterASpeedJump) {
    t_meetdata m;
    m.appendPlain(node(10000, 2000, 300));  // 500 1/min in 10 ms: jump
    m.appendPlain(node(10010, 2500, 300));
    m.appendPlain(node(10199, 2500, 300));
    m.appendPlain(node(10200, 2500, 300));
    m.appendPlain(node(20000, 2500, 300));
    classifyNodes(m);
    // The window counts from the node before the jump: 10199 lies 199 ms after 10000 and is still
    // class 3, while 10200 lies exactly 200 ms after it and is steady (class 1). The final node is
    // class 3, as in every case here.
    EXPECT_EQ(classesOf(m), (std::vector<int>{3, 3, 3, 1, 3}));
}

TEST(Classify, SettlingTimeAfterALoadChange) {
    // 40 degC and 3000 1/min: (80 - 40) 12.5 + 1000 = 1500, times 1500 / 3000 = 750 ms.
    t_meetdata m;
    m.appendPlain(node(10000, 3000, 300, 40));  // sees the step five nodes ahead
    m.appendPlain(node(10010, 3000, 900, 40));
    m.appendPlain(node(12249, 3000, 900, 40));
    m.appendPlain(node(12250, 3000, 900, 40));
    m.appendPlain(node(14000, 3000, 900, 40));
    classifyNodes(m);
    // The MAP step at 10010 marks the nodes around it class 2. The border lies between 12249 and
    // 12250, which is 2250 ms (three times the 750 ms) after the first node, so 12250 is steady
    // again.
    EXPECT_EQ(classesOf(m), (std::vector<int>{2, 2, 2, 1, 3}));
}

TEST(Classify, SettlingTimeTable) {
    struct Case {
        float coolant, speed;
        int64_t ms;
    };
    // Traced through the formula above. Coolant is held between 0 and 80: -5 gives the same 2000
    // ms as 0, and 100 degC at 3000 1/min gives 1000 halved to 500. Speed 0 counts as 1500, so 40
    // degC gives 1500 ms. At 79.9 degC the formula gives 1001.25, returned as 1001. A speed near
    // zero saturates at 9e18 ms instead of overflowing int64.
    const Case cases[] = {
        {-5, 1500, 2000}, {0, 1500, 2000}, {80, 1500, 1000},    {100, 3000, 500},
        {40, 3000, 750},  {40, 0, 1500},   {79.9f, 1500, 1001}, {40, 1e-30f, 9000000000000000000}};
    for (const auto& c : cases)
        EXPECT_EQ(settlingTimeMs(c.coolant, c.speed), c.ms) << c.coolant << " " << c.speed;
}

// Builds steady nodes (class 1, value 1.0) 100 ms apart from 100 ms on, one per temperature, at a
// fixed 2000 1/min and 300 mbar.
t_meetdata steadyNodes(const std::vector<float>& temperatures) {
    t_meetdata m;
    float t = 0;
    for (float temp : temperatures) m.appendWithClass(node(t += 100, 2000, 300, temp), 1, 1.0f);
    return m;
}

TEST(WarmTemperature, PlateauAndFallingTail) {
    // With no steady nodes the warm temperature is 100.
    EXPECT_EQ(warmTemperatureOf(t_meetdata()), 100.0f);
    std::vector<float> temps;
    // Fifty nodes warm from 40 to 89 degC, then a hundred hold at 90; the result is the plateau,
    // not an average that includes the warm-up.
    for (int i = 0; i < 50; ++i) temps.push_back(40.0f + float(i));
    for (int i = 0; i < 100; ++i) temps.push_back(90.0f);
    EXPECT_FLOAT_EQ(warmTemperatureOf(steadyNodes(temps)), 90.0f);
    // Fewer than ten nodes: the walk never stops, the initial 100s of the short window count.
    EXPECT_FLOAT_EQ(warmTemperatureOf(steadyNodes({60, 60})), (60 * 2 + 100 * 8) / 10.0f);
    // A tail of thirty nodes at 85 after the plateau pulls the result below 90 without reaching
    // 85.
    for (int i = 0; i < 30; ++i) temps.push_back(85.0f);
    const float tw = warmTemperatureOf(steadyNodes(temps));
    EXPECT_GT(tw, 85.0f);
    EXPECT_LT(tw, 90.0f);
}

TEST(SteadyData, SubsetsLineFitAndDelayFactor) {
    t_meetdata copy;
    const float maps[] = {300, 350, 500, 900, 950};
    float t = 0;
    for (float map : maps) {
        t_sample s = node(t += 100, 2000, map, 85);
        s.petrolOffset = 0.5f;
        // The petrol time is chosen so that computeNodeValues derives a value of 0.01 × map + 0.5
        // for each node, which the line fit below recovers as slope and intercept.
        s.petrolTime = (0.01f * map + 0.5f) / (1.0f - 0.1619f * map / 1000.0f) + 0.5f;
        copy.appendPlain(s);
    }
    // Same time step and pressure as a petrol node but on gas, so only the fuel keeps it out of
    // the steady subset.
    t_sample gas = node(t += 100, 2000, 300, 85);
    gas.fuelGas = 1;
    copy.appendPlain(gas);
    // Every node, the gas one included, is marked steady, so only the subset's own rules decide
    // what is kept.
    for (size_t i = 0; i < copy.count(); ++i) copy.node(i).nodeClass = kClassSteady;
    computeNodeValues(copy);
    // The band from 400 to 850 mbar is left out, not kept: of the petrol nodes only 500 lies
    // inside it, so 300, 350, 900 and 950 remain.
    const t_meetdata steady = steadySubset(copy, 400, 850);
    ASSERT_EQ(steady.count(), 4u);  // 500 mbar and the gas sample left out
    const t_meetdata warm = warmSubset(steady, 85);
    ASSERT_EQ(warm.count(), 4u);
    EXPECT_EQ(warmSubset(steady, 91).count(), 0u);  // 85 is not above 91 - 5
    const ValueLine line = fitValueOverMap(warm);
    EXPECT_NEAR(line.slope, 0.01f, 1e-5);
    EXPECT_NEAR(line.intercept, 0.5f, 1e-3);
    t_meetdata shifted = warm;
    subtractFromValues(shifted, line.intercept);
    // The first warm node is the 300 mbar one: 0.01 × 300 + 0.5 = 3.5, less the intercept of 0.5,
    // gives 3.0.
    EXPECT_NEAR(shifted.node(0).value, 3.0f, 1e-3);
    // The sums follow the change, and get() acts as a mean here: four values each lowered by 0.5
    // lower it by 0.5, not by 2.
    EXPECT_NEAR(shifted.sums().value.get(), warm.sums().value.get() - line.intercept, 1e-4);

    // Largest petrol time per bar below 1.5 times the mean ratio, times 1.2.
    float largest = 0;
    // Mean petrol time over mean MAP, times 1000, is the petrol time per bar; multiplying by 1500
    // instead puts the limit at 1.5 times that.
    const float limit = warm.sums().petrol.get() * 1500.0f / warm.sums().map.get();
    for (const auto& n : warm.nodes()) {
        const float r = n.sample.petrolTime * 1000.0f / n.sample.map;
        if (r < limit && r > largest) largest = r;
    }
    EXPECT_FLOAT_EQ(delaytimeFactorOf(warm), 1.2f * largest);
    // Without nodes the delay-time factor is 20.
    EXPECT_EQ(delaytimeFactorOf(t_meetdata()), 20.0f);
}

// A segment of nodes 10 ms apart whose MAP rises by 400 mbar over the first eight steps.
t_meetdata risingSegment(int slopes) {
    t_meetdata seg;
    for (int i = 0; i <= slopes; ++i) {
        // Each step adds 50 mbar until the eighth, so MAP reaches 700 at i = 8 and stays there;
        // the value of each node is 0.01 × map.
        const float map = 300.0f + 50.0f * float(std::min(i, 8));
        seg.appendWithClass(node(1000.0f + 10.0f * float(i), 2500, map, 60), 2, 0.01f * map);
    }
    return seg;
}

TEST(Acceptance, NeedsMoreThanTwentySlopes) {
    const SegmentCheck twenty = checkSegment(risingSegment(20));
    EXPECT_EQ(twenty.slopes, 20);
    EXPECT_FALSE(twenty.accepted);
    const SegmentCheck more = checkSegment(risingSegment(21));
    EXPECT_EQ(more.slopes, 21);
    EXPECT_TRUE(more.accepted);
    // From the segment: the MAP spread is 700 - 300 = 400, the largest slope is 50 mbar in 10 ms =
    // 5 per ms, and the slope sum is eight slopes of 5 = 40.
    EXPECT_FLOAT_EQ(more.mapSpread, 400.0f);
    EXPECT_FLOAT_EQ(more.largestSlope, 5.0f);
    EXPECT_FLOAT_EQ(more.slopeSum, 40.0f);
    // The rejected line carries the coolant 60.0 and the first node's time 1000. Then come GemDmap
    // as the slope sum over the slope count (40 / 20 = 2.000), Aantal as that count, and mmx-mmn
    // as the MAP spread. rfind at 0 checks that the line starts with this text.
    EXPECT_EQ(segmentDiagnostic(twenty).rfind("data:445 Rejected At 60.0 gr (1000.000000): "
                                              "GemDmap:  2.000 Aantal:   20 mmx-mmn:  400.0",
                                              0),
              0u)
        << segmentDiagnostic(twenty);
    EXPECT_EQ(segmentDiagnostic(more).rfind("data:445 Accepted", 0), 0u);
}

TEST(Acceptance, FallingOrSmallOrWildPressureIsRejected) {
    t_meetdata falling;
    const t_meetdata rising = risingSegment(30);
    for (size_t i = 0; i < rising.count(); ++i) {
        t_sample s = rising.node(i).sample;
        // Mirrored around 650 mbar, the same steps now take MAP from 1000 down to 600.
        s.map = 1300.0f - s.map;
        falling.appendWithClass(s, 2, 1.0f);
    }
    EXPECT_FALSE(checkSegment(falling).accepted);
    t_meetdata wild;  // sum of slopes of 100 or more
    for (int i = 0; i <= 30; ++i)
        wild.appendWithClass(
            node(1000.0f + 10.0f * float(i), 2500, i % 2 ? 900.0f : 300.0f + float(i)), 2, 1.0f);
    EXPECT_FALSE(checkSegment(wild).accepted);
}

TEST(Segments, RunsOfTransientPetrolNodes) {
    t_meetdata copy;
    const int classes[] = {1, 2, 2, 3, 2, 2, 2, 1, 2, 2};
    const uint8_t gas[] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        t_sample s = node(float(i) * 10, 2500, 300);
        s.fuelGas = gas[i];
        copy.appendWithClass(s, classes[i], float(i));
    }
    // The runs of class 2 petrol nodes are: indices 1 and 2, ended by the class 3 node; index 4,
    // ended by the gas node at 5; and index 6, ended by the class 1 node. The run at 8 and 9 never
    // ends.
    const t_meetdatalist segs = transientSegments(copy);
    ASSERT_EQ(segs.count(), 3u);  // the run still open at the end is dropped
    EXPECT_EQ(segs[0].count(), 2u);
    EXPECT_EQ(segs[1].count(), 1u);
    EXPECT_EQ(segs[2].count(), 1u);
    // The single node of the third run is index 6, whose value was set to 6.
    EXPECT_EQ(segs[2].node(0).value, 6.0f);
    // The segment's sums hold only its own node.
    EXPECT_EQ(segs[2].sums().value.count(), 1);
}

TEST(Resample, OnePointPerRevolutionInterpolated) {
    t_meetdata seg;
    seg.appendWithClass(node(0, 3000, 300, 50), 2, 3.0f);
    seg.appendWithClass(node(100, 3000, 500, 70), 2, 5.0f);
    const t_analizedata t = resampleSegment(seg);
    // 20 ms per revolution: 0, 20, 40, 60, 80 between the nodes, then 100 at the last.
    ASSERT_EQ(t.points.size(), 6u);
    // At 40 ms, 0.4 of the way from 0 to 100 ms: MAP is 300 + 0.4 × 200 = 380 and fuel is 3 + 0.4
    // × 2 = 3.8.
    EXPECT_FLOAT_EQ(t.points[2].map, 380.0f);
    EXPECT_FLOAT_EQ(t.points[2].fuel, 3.8f);
    EXPECT_FLOAT_EQ(t.points[5].fuel, 5.0f);
    EXPECT_FLOAT_EQ(t.points[3].period, 20.0f);
    // The temperature is the mean of 50 and 70 degC.
    EXPECT_FLOAT_EQ(t.temperature.get(), 60.0f);
    EXPECT_FLOAT_EQ(t.fuelPerMap.average(), 5 * 0.01f / 5);  // five of 3/300
}

TEST(Resample, StopsWhenThePressureFallsAgainAndOnDamagedSpeeds) {
    t_meetdata seg;
    // MAP reaches 900 and falls back to 300 at the fifth node; the nine nodes span 800 ms, which
    // is 41 points at 20 ms each.
    const float maps[] = {300, 900, 900, 900, 300, 300, 300, 300, 300};
    for (int i = 0; i < 9; ++i) seg.appendWithClass(node(float(i) * 100, 3000, maps[i]), 2, 1.0f);
    const t_analizedata t = resampleSegment(seg);
    EXPECT_LT(t.points.size(), 40u);  // would be 41 points without the stop
    EXPECT_GT(t.points.size(), 0u);

    t_meetdata damaged;
    // A speed of 1e30, a negative speed and times near 1e30 must not push the point count past
    // kMaxPointsPerTransient.
    damaged.appendWithClass(node(0, 1e30f, 300), 2, 1.0f);
    damaged.appendWithClass(node(1e30f, -5, 300), 2, 1.0f);
    damaged.appendWithClass(node(2e30f, 3000, 300), 2, 1.0f);
    EXPECT_LE(resampleSegment(damaged).points.size(), kMaxPointsPerTransient);
}

}  // namespace
}  // namespace cs::analysis
