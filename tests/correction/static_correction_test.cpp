// The numbers of the static correction: gain window, finish band, correction steps and limits.
#include <gtest/gtest.h>

#include <cmath>

#include "common/ini_file.h"
#include "correction/static_correction.h"
#include "correction/static_result.h"

using namespace cs::correction;

TEST(StaticNumbers, GainWindowFollowsTheAtmosphereAndIsAtLeast100Wide) {
    const MapWindow sea = gainWindowFor(1013);
    EXPECT_NEAR(sea.lo, 835.725, 1e-3);
    EXPECT_NEAR(sea.hi, 937.025, 1e-3);
    const MapWindow high = gainWindowFor(500);  // 412.5 .. 462.5 would be too narrow
    EXPECT_NEAR(high.lo, 362.5, 1e-3);
    EXPECT_NEAR(high.hi, 462.5, 1e-3);

    // A reading is used only from 500 to 1050 inclusive. None, NaN or anything outside that range
    // falls back to 1013.
    struct {
        std::optional<float> read;
        float used;
    } pressures[] = {{std::nullopt, 1013}, {499.9f, 1013}, {1050.1f, 1013}, {NAN, 1013},
                     {500, 500},           {1050, 1050},   {960, 960}};
    for (const auto& p : pressures) EXPECT_EQ(usableAtmosphericPressure(p.read), p.used);
}

// The band is strict: exactly 2 % above is outside, while 1.5 % either way is inside.
TEST(StaticNumbers, FinishBandIsStrictlyWithinTwoPercent) {
    EXPECT_TRUE(withinFinishBand(10.15f, 10));  // 1.5 % above
    EXPECT_FALSE(withinFinishBand(10.2f, 10));  // 2 % above
    EXPECT_TRUE(withinFinishBand(9.85f, 10));
    EXPECT_FALSE(withinFinishBand(9.79f, 10));
    // The deviation is taken relative to the second argument: (13 - 10) / 13 gives 23.077.
    EXPECT_NEAR(petrolDeviationPercent(10, 13), 23.077f, 1e-3);  // mean 30 % above
}

TEST(StaticNumbers, CorrectionStepsCapsAndReplacements) {
    using Q = CorrectedQuantity;
    // larger says whether the value has to grow, and d is the deviation in percent as
    // petrolDeviationPercent gives it, so 23.08 appears below.
    struct Case {
        Q q;
        float current;
        bool larger;
        float d;
        float expected;
    } cases[] = {
        // injector gain rows, the row limits belong to the lower row
        {Q::InjectorGain, 2, true, 25, 2.3f},
        {Q::InjectorGain, 2, true, 20, 2.2f},
        {Q::InjectorGain, 2, true, 10, 2.04f},
        {Q::InjectorGain, 2, true, 5, 2.05f},
        {Q::InjectorGain, 2, false, 21, 1.7f},
        {Q::InjectorGain, 2, false, 15, 1.8f},
        {Q::InjectorGain, 2, false, 6, 1.96f},
        {Q::InjectorGain, 2, false, 1, 1.95f},
        {Q::InjectorGain, 15.5f, true, 15, 16},     // 17.05 capped
        {Q::InjectorGain, 0.03f, false, 3, 0.05f},  // would be negative
        {Q::InjectorGain, 20, false, 6, 19.6f},     // made smaller: no cap
        // gain factor rows
        {Q::GainFactor, 1, true, 21, 1.1f},
        {Q::GainFactor, 1, true, 11, 1.05f},
        {Q::GainFactor, 1, true, 7, 1.01f},
        {Q::GainFactor, 1, false, 2, 0.99f},
        {Q::GainFactor, 1, false, 12, 0.95f},
        {Q::GainFactor, 1.95f, true, 23.08f, 1.99f},  // 2.145 capped
        {Q::GainFactor, 0.005f, false, 3, 0.01f},     // would be negative
        // dead-time correction, no limits
        {Q::DeadTime, 0, true, 30, 0.1f},
        {Q::DeadTime, 0, true, 5, 0.05f},
        {Q::DeadTime, 0, false, 8, -0.1f},
        {Q::DeadTime, -0.3f, false, 2, -0.35f},
    };
    // Raising the injector gain of 2 takes 15 % at d 25, 10 % at 20 and 2 % at 10, but d 5 gives
    // 2.05. Growth is capped at 16 for the injector gain and 1.99 for the gain factor. Lowering
    // stops at 0.05 and 0.01. A gain of 20 lowered by 2 % is not pulled down to 16. The dead time
    // moves in steps of 0.1 or 0.05 with no limits.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.q) << " " << c.current << " larger " << c.larger << " d " << c.d);
        EXPECT_NEAR(correctedValue(c.q, c.current, c.larger, c.d), c.expected, 1e-5);
    }
}

TEST(StaticNumbers, PreCorrectionBeyondTwelveAndAHalfPercent) {
    using Q = CorrectedQuantity;
    EXPECT_NEAR(*preCorrectedGain(Q::InjectorGain, 2.668f, 15), 2.9348f, 1e-4);
    EXPECT_NEAR(*preCorrectedGain(Q::InjectorGain, 2.668f, -13), 2.4012f, 1e-4);
    EXPECT_FALSE(preCorrectedGain(Q::InjectorGain, 2.668f, 12.5f));
    EXPECT_FALSE(preCorrectedGain(Q::InjectorGain, 2.668f, -12.5f));
    EXPECT_EQ(*preCorrectedGain(Q::GainFactor, 1.9f, 20), 1.99f);
}

// Keys present in the ini replace their defaults one by one. HPS1 sets the first hold and
// GF_MAP_MAX the upper end of the gain window, whose lower end stays at 825. NCM=0 turns
// newStyleFactor off.
TEST(StaticNumbers, SettingsFromTheMainIni) {
    cs::IniFile ini;
    ini.loadFromString(
        "[Defaults]\nHPS1=1200\nGF_MAP_MAX=900.5\nRPM_STATIC_GF_LOW=2500\n[Settings]\nNCM=0\n");
    const StaticSettings s = readStaticSettings(ini);
    EXPECT_EQ(s.holdFirstMs, 1200);
    EXPECT_EQ(s.holdSecondMs, 4000);
    EXPECT_EQ(s.gainWindow.hi, 900.5f);
    EXPECT_EQ(s.gainWindow.lo, 825);
    // One key sets both readings; the absent one keeps its two defaults.
    EXPECT_EQ(s.gainRpm.low, 2500);
    EXPECT_EQ(s.deadTimeRpm.low, 2500);
    EXPECT_EQ(s.gainRpm.high, 3000);
    EXPECT_EQ(s.deadTimeRpm.high, 4000);
    EXPECT_FALSE(s.newStyleFactor);
}

// Each line holds the name padded to 32 characters, a tab, the value, a tab and the unit. Gain and
// dead time keep three decimals, speed and pressure one, and values in seconds two.
TEST(StaticNumbers, ResultLines) {
    StaticResultValues v;
    v.gain = 3.035f;
    v.deadTime = 0.148f;
    v.soRpmMin = 1500;
    v.soPressionCollecteurMax = 1100;
    v.tempoMaxiPwrl = 90;
    v.tempoMiniPwrl = 10;
    v.soSwitchdelayToLpgDelay = 2.5;
    auto lines = staticResultLines(v);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Gain_petrol_injectors           \t3.035\t-\n");
    EXPECT_EQ(lines[1], "Dead_time_petrol_correction     \t0.148\tms\n");
    EXPECT_EQ(lines[2], "So_rpm_min                      \t1500.0\t1/min\n");
    EXPECT_EQ(lines[3], "So_pression_collecteur_max      \t1100.0\tmbar\n");
    EXPECT_EQ(lines[4], "Tempo_maxi_pwrl                 \t90.00\ts\n");
    EXPECT_EQ(lines[6], "So_switchdelay_to_lpg_delay     \t2.50\ts\n");
    // With newStyleFactor off, the first line is named Gain_factor instead.
    v.newStyleFactor = false;
    EXPECT_EQ(staticResultLines(v)[0].substr(0, 12), "Gain_factor ");
}
