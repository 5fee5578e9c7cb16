// The wall-film model and its fit, the weighted lines over temperature, the maps and the
// result lines.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/reference_points.h"
#include "analysis/synthetic.h"
#include "analysis/transient_analysis.h"
#include "analysis/wallfilm_model.h"

namespace cs::analysis {
using namespace cs::measurement;

namespace {

// Fuel needed per mbar of MAP: the tip-in's target fuel is MAP times this, and fuelPerMap is
// filled with it.
constexpr float kFuelPerMbar = 0.008f;

// A tip-in resampled per revolution, fuelled by an ECU that compensates a film (x, tau).
t_analizedata tipIn(float x, float tau, float coolant, float speed = 2500.0f) {
    t_analizedata t;
    WallFilmCompensator ecu(x, tau);
    const float period = 60000.0f / speed;
    for (int i = 0; i < 150; ++i) {
        // MAP holds 300 for ten revolutions, climbs by 650/6 mbar per revolution from i = 10 to
        // reach 950 at i = 15, then holds 950. At 2500 1/min a revolution is 24 ms.
        const float map = i < 10 ? 300.0f : i < 16 ? 300.0f + 650.0f * float(i - 9) / 6.0f : 950.0f;
        t_analizepoint p;
        p.time = period * float(i);
        p.engineSpeed = speed;
        p.period = period;
        p.map = map;
        // The recorded fuel is what the compensating controller gives for the target, so the fit
        // below should find its x and tau again.
        p.fuel = ecu.step(kFuelPerMbar * map, speed);
        t.points.push_back(p);
    }
    for (int i = 0; i < 5; ++i) t.fuelPerMap.add(kFuelPerMbar);
    t.temperature.add(coolant);
    return t;
}

TEST(WallFilmModel, GridEvaluationGivesExactlyTheRecordedModelErrors) {
    t_analizedata t = tipIn(0.62f, 1300.0f, 40.0f);
    t.points[20].fuel = 0;  // not compared
    t.points[30].engineSpeed = 0;
    t.points[40].engineSpeed = 9000;  // tau per revolution held at 100
    std::vector<float> xs, taus;
    // Twenty x values from 0.3 to 0.965 and twenty tau values from 200 to 4855 form a 400-cell
    // grid.
    for (int i = 0; i < 20; ++i) xs.push_back(0.3f + 0.035f * float(i));
    for (int j = 0; j < 20; ++j) taus.push_back(200.0f + 245.0f * float(j));
    WallFilmModel model(t, 90.0f);
    std::vector<float> errors;
    model.evaluateGrid(xs, taus, errors);
    // Every cell evaluates every point once, including the altered points.
    EXPECT_EQ(model.pointEvaluations(), 400u * t.points.size());
    for (size_t i = 0; i < xs.size(); ++i)
        for (size_t j = 0; j < taus.size(); ++j)
            ASSERT_EQ(errors[i * taus.size() + j], modelError(t, xs[i], taus[j], 90.0f))
                << xs[i] << " " << taus[j];
}

TEST(WallFilmModel, RecordsTheModelInEveryPoint) {
    t_analizedata t = tipIn(0.7f, 800.0f, 95.0f);
    // The film that produced the data, with a warm temperature of 90, explains it to an error
    // between 0 and 0.5.
    EXPECT_NEAR(modelError(t, 0.7f, 800.0f, 90.0f), 0.25f, 0.25f);
    const t_analizepoint& first = t.points[0];
    // Tau per revolution scales tau by 1500 over the speed: 800 × 1500 / 2500 = 480.
    EXPECT_FLOAT_EQ(first.tauPerRev, 800.0f * 1500.0f / 2500.0f);
    // The film starts in balance: it loses what the wall receives.
    EXPECT_NEAR(first.evaporation, 0.3f * first.fuel, 1e-6);
    EXPECT_FLOAT_EQ(first.enrichment, 1.0f);
    EXPECT_FLOAT_EQ(t.points[1].enrichment, 1.0f);
    // At 95 degC, above the warm 90, enrichment starts at 1, holds for the second point, falls by
    // 0.2 at the third point, and is 0 by point 10.
    EXPECT_FLOAT_EQ(t.points[2].enrichment, 0.8f);
    EXPECT_FLOAT_EQ(t.points[10].enrichment, 0.0f);
    EXPECT_FLOAT_EQ(t.points[20].targetFuel, kFuelPerMbar * 950.0f);
}

TEST(WallFilmModel, EnrichmentOfColdTransients) {
    const Enrichment warm = enrichmentFor(95, 90);
    EXPECT_EQ(warm.start, 1.0f);
    EXPECT_EQ(warm.step, 0.2f);
    const Enrichment cold = enrichmentFor(40, 90);  // 50 degC below warm
    // At 50 degC below warm, the start doubles to 2 and each step is a tenth of it, 0.2.
    EXPECT_FLOAT_EQ(cold.start, 2.0f);
    EXPECT_FLOAT_EQ(cold.step, 2.0f / 10.0f);
}

TEST(WallFilmFit, FindsTheFilmThatFuelledTheTransient) {
    struct Case {
        float x, tau;
    };
    for (const Case c : {Case{0.7f, 800.0f}, Case{0.55f, 1600.0f}, Case{0.85f, 400.0f}}) {
        const WallFilmFit fit = fitWallFilm(tipIn(c.x, c.tau, 95.0f), 90.0f);
        ASSERT_TRUE(fit.ok) << c.x;
        EXPECT_NEAR(fit.x, c.x, 0.03f) << c.x;
        EXPECT_NEAR(fit.tau, c.tau, 0.1f * c.tau) << c.x;
        EXPECT_LT(fit.error, 1.0f);
        EXPECT_GT(fit.passes, 1);
        EXPECT_LE(fit.passes, 20);
        // Each of these fits evaluated more than one full 400-cell grid over the 150 points.
        EXPECT_GT(fit.pointEvaluations, 400u * 150u);
    }
}

TEST(WallFilmFit, FlatErrorSurfaceFails) {
    t_analizedata steady;
    for (int i = 0; i < 100; ++i) {
        t_analizepoint p;
        p.engineSpeed = 2500;
        // 24 ms is one revolution at 2500 1/min; MAP and fuel never change, so there is nothing
        // transient to fit.
        p.period = 24;
        p.map = 500;
        p.fuel = 4;
        steady.points.push_back(p);
    }
    for (int i = 0; i < 5; ++i) steady.fuelPerMap.add(4.0f / 500.0f);
    steady.temperature.add(80);
    EXPECT_FALSE(fitWallFilm(steady, 90.0f).ok);  // every trial explains a steady run alike
    for (auto& p : steady.points) p.fuel = 0;
    EXPECT_FALSE(fitWallFilm(steady, 90.0f).ok);  // nothing comparable: all errors 0
}

TEST(WeightedLines, BuiltInPointsAlone) {
    t_result r;
    for (const auto& e : builtInReferencePoints()) r.insert(e);
    ASSERT_EQ(r.count(), 10u);
    // Of the ten built-in entries the largest error is 3.
    EXPECT_EQ(r.largestError(), 3.0f);
    const WeightedLine x = r.fitX(), tau = r.fitTau();
    EXPECT_NEAR(x.a, 0.00277f, 0.00001f);
    EXPECT_NEAR(x.b, 0.650f, 0.0005f);
    EXPECT_NEAR(tau.a, -11.11f, 0.01f);
    EXPECT_NEAR(tau.b, 1250.3f, 0.1f);
    const LineLimits limits;
    const WeightedLine cx = clampLine(x, limits.axMin, limits.axMax, limits.bxMin, limits.bxMax);
    const WeightedLine ct = clampLine(tau, limits.atMin, limits.atMax, limits.btMin, limits.btMax);
    // The default limits leave both fitted lines unchanged, so these lines lie within them.
    EXPECT_EQ(cx.a, x.a);
    EXPECT_EQ(cx.b, x.b);
    EXPECT_EQ(ct.a, tau.a);
    EXPECT_EQ(ct.b, tau.b);
}

TEST(WeightedLines, SmallErrorsWeighMoreAndZeroErrorsNothing) {
    t_result r;
    r.insert({0, 0.5f, 1000, 4.0f});
    r.insert({100, 0.9f, 500, 1.0f});  // weight 4
    r.insert({50, 0.1f, 100, 0.0f});   // no weight
    const WeightedLine x = r.fitX();
    // Only the two weighted entries count, and the line through (0, 0.5) and (100, 0.9) has slope
    // 0.004 and intercept 0.5. The zero-error entry at (50, 0.1) would pull it down otherwise.
    EXPECT_NEAR(x.a, 0.004f, 1e-6);
    EXPECT_NEAR(x.b, 0.5f, 1e-6);
    // The entry inserted last is at 50 degC and sits in the middle, so insert keeps the entries
    // sorted by temperature.
    EXPECT_EQ(r.entries()[1].temperature, 50);  // ordered by temperature
    // With no entries the fitted line's b is 0.
    EXPECT_EQ(t_result().fitX().b, 0.0f);
}

TEST(Maps, BoundsAndWarmPlateau) {
    const float tw = 85.0f;
    const auto x = xMapOf({0.004f, 0.5f}, tw);
    const auto tau = tauMapOf({-12.0f, 1200.0f}, tw);
    for (int k = 0; k < kMapPoints; ++k) {
        // Map points lie every 10 degC from -40. Below 0 they take the line's value at 0, and
        // above the warm temperature its value there.
        const float t = -40.0f + 10.0f * float(k);
        if (t < 0) {
            EXPECT_FLOAT_EQ(x[size_t(k)], 0.5f);
            EXPECT_FLOAT_EQ(tau[size_t(k)], 1200.0f);
        } else if (t > tw) {
            EXPECT_FLOAT_EQ(x[size_t(k)], 0.5f + 0.004f * tw);
            EXPECT_FLOAT_EQ(tau[size_t(k)], 1200.0f - 12.0f * tw);
        } else {
            EXPECT_FLOAT_EQ(x[size_t(k)], 0.5f + 0.004f * t) << t;
        }
    }
    // A line running from 0.1 at 0 degC to 4.35 at 85 degC must still give only values between 0.3
    // and 0.99.
    for (float v : xMapOf({0.05f, 0.1f}, tw)) {
        EXPECT_GE(v, 0.3f);
        EXPECT_LE(v, 0.99f);
    }
    // The tau line goes negative by 85 degC (150 - 50 × 85), yet no map value falls below 100.
    for (float v : tauMapOf({-50.0f, 150.0f}, tw)) EXPECT_GE(v, 100.0f);
    // The slope of -1 is raised to the lower bound 0, and the intercept of 9 is lowered to the
    // upper bound 0.8.
    const WeightedLine clamped = clampLine({-1.0f, 9.0f}, 0.0f, 0.01f, 0.3f, 0.8f);
    EXPECT_EQ(clamped.a, 0.0f);
    EXPECT_EQ(clamped.b, 0.8f);
}

TEST(ResultLines, ExactLayout) {
    std::array<float, kMapPoints> x{}, tau{};
    for (int k = 0; k < kMapPoints; ++k) {
        x[size_t(k)] = 0.5f + 0.01f * float(k);
        tau[size_t(k)] = 1000.4f - 10.0f * float(k);
    }
    const std::string text = formatResultLines(12.3456f, x, tau);
    // Each name is padded with spaces to 32 characters and followed by a tab.
    auto name = [](std::string n) { return n + std::string(32 - n.size(), ' ') + "\t"; };
    // The delay-time factor is written with three decimals, so 12.3456 rounds to 12.346.
    std::string expected = name("Delaytime_factor") + "12.346\tms/bar\n";
    expected += name("Ww_x_map");
    // The x values come out with two decimals: 0.50, 0.51 and so on.
    for (int k = 0; k < kMapPoints; ++k) expected += std::to_string(50 + k).insert(0, "0.") + "\t";
    expected += "\t-\n" + name("Ww_tau_map");
    // Tau is written as a whole number, so 1000.4 becomes 1000.
    for (int k = 0; k < kMapPoints; ++k) expected += std::to_string(1000 - 10 * k) + "\t";
    // After the last value an empty field comes before the unit.
    expected += "\tms\n";
    EXPECT_EQ(text, expected);
}

TEST(ReferencePoints, FileEntriesUpToTheFirstIncompleteOne) {
    const auto points = parseReferencePoints(
        "temp x tau error\n10 0.7 900 2\n20\t0.72 850 1.5\n\n30 0.75 oops 1\n40 0.8 700 1\n");
    // The header line gives no entry. Reading stops at the blank line or at the entry with oops,
    // so the 40 degC entry after them is never reached.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_FLOAT_EQ(points[1].x, 0.72f);
    EXPECT_FLOAT_EQ(points[1].error, 1.5f);
    EXPECT_TRUE(parseReferencePoints("only a header").empty());
    // A file that cannot be read gives no entries either.
    EXPECT_TRUE(loadReferencePoints("/no/such/stdww.txt").empty());
}

}  // namespace
}  // namespace cs::analysis
