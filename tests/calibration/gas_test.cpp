/*
 * Checks the gas property calculation: air-fuel ratio, density and cfc of known mixtures at the
 * default reference pressure and temperature. It also checks how scaling all amounts affects each
 * property, how density follows pressure and temperature, and that an empty mixture gives all
 * zeros.
 */
#include "calibration/gas.h"

#include <gtest/gtest.h>

namespace cs::calibration {
namespace {

// Fixes pressure and temperature at the defaults, so these tests vary only the mixture.
GasProperties atReference(const GasAmounts& a) {
    return computeGas(kDefaultRefPressurePa, kDefaultRefTemperatureC, a);
}

TEST(Gas, KnownMixturesAtReferenceConditions) {
    GasAmounts methane;
    methane.methane = 100;
    GasAmounts nitrogen;
    nitrogen.nitrogen = 100;
    struct Case {
        const char* name;
        GasAmounts amounts;
        float afr, density, cfc;
    };
    // Expected values for pure methane and the LPG preset, each checked within its own tolerance:
    // 0.005 for afr and 0.0005 for density and cfc.
    for (const Case& c : {Case{"methane", methane, 17.24f, 0.667f, 0.738f},
                          Case{"lpg", lpgAmounts(), 15.55f, 2.126f, 1.242f}}) {
        SCOPED_TRACE(c.name);
        auto p = atReference(c.amounts);
        EXPECT_NEAR(p.afr, c.afr, 0.005);
        EXPECT_NEAR(p.density, c.density, 0.0005);
        EXPECT_NEAR(p.cfc, c.cfc, 0.0005);
    }
    EXPECT_NEAR(atReference(airAmounts()).density, 1.2046, 0.00005);
    // Pure nitrogen gives a cfc of 1.000 and an afr of exactly zero.
    EXPECT_NEAR(atReference(nitrogen).cfc, 1.000, 0.0005);
    EXPECT_FLOAT_EQ(atReference(nitrogen).afr, 0.0f);
}

TEST(Gas, AmountsAreSharesNotAbsoluteForMassButPercentForAtoms) {
    // Half the amounts: the molar mass (and so density and flow) stays, the atom count halves.
    GasAmounts half;
    half.methane = 50;
    GasAmounts full;
    full.methane = 100;
    auto a = atReference(half);
    auto b = atReference(full);
    EXPECT_FLOAT_EQ(a.density, b.density);
    EXPECT_FLOAT_EQ(a.cfc, b.cfc);
    // With full methane near 17.24, the half mixture must give about 8.62.
    EXPECT_NEAR(a.afr, b.afr / 2, 1e-4);
}

TEST(Gas, DensityFollowsPressureAndTemperature) {
    GasAmounts methane;
    methane.methane = 100;
    auto ref = atReference(methane);
    // Twice the pressure with a temperature at which the density is expected to stay the same,
    // which for a gas means the absolute temperature doubles as well; the afr must not depend on
    // either.
    auto warm = computeGas(2 * kDefaultRefPressurePa, 20.0 + 293.0, methane);
    EXPECT_NEAR(warm.density, ref.density, 1e-6);
    EXPECT_FLOAT_EQ(warm.afr, ref.afr);
}

TEST(Gas, EmptyMixtureHasNoProperties) {
    auto p = atReference(GasAmounts{});
    // The results are compared exactly here, not within a tolerance: every property must be
    // exactly zero.
    EXPECT_EQ(p.afr, 0.0f);
    EXPECT_EQ(p.density, 0.0f);
    EXPECT_EQ(p.cfc, 0.0f);
}

}  // namespace
}  // namespace cs::calibration
