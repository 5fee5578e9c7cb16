/*
 * Computes the stoichiometric air-fuel ratio, density and critical flow coefficient of a gas
 * mixture from its volume shares. computeGas turns the shares into a mixture molar mass, counts
 * carbon, hydrogen and oxygen atoms for the air demand, and weighs each gas's heat capacities by
 * mass; airAmounts and lpgAmounts are two fixed mixtures to pass in.
 */
#include "calibration/gas.h"

#include <array>
#include <cmath>

namespace cs::calibration {

namespace {

struct GasConstants {
    float molarMass;  // g/mol
    float cp;         // kJ/(kg K) at constant pressure
    float cv;         // kJ/(kg K) at constant volume
};

// In the order of the amounts array below.
constexpr std::array<GasConstants, 8> kGases = {{
    {16.04f, 2.217207f, 1.6988591f},     // methane
    {30.07f, 1.739275f, 1.4627768f},     // ethane
    {44.1f, 1.6508299f, 1.4622971f},     // propane
    {58.12f, 1.6773434f, 1.5342894f},    // butane
    {28.01f, 1.0346305f, 0.73779726f},   // nitrogen
    {44.01f, 0.84364915f, 0.65473074f},  // carbon dioxide
    {32.0f, 0.91959375f, 0.65977186f},   // oxygen
    {39.95f, 0.52f, 0.31188235f},        // argon
}};

constexpr double kMolesAirPerMoleOxygen = 4.773;
constexpr double kMolarMassAir = 28.962;          // g/mol
constexpr double kUniversalGasConstant = 8314.3;  // J/(kmol K)
constexpr double kZeroCelsius = 273.0;
// Makes the coefficient of pure nitrogen 1.
constexpr double kNitrogenNormalisation = 25.148059198531353;

std::array<float, 8> asArray(const GasAmounts& a) {
    return {a.methane,  a.ethane,        a.propane, a.butane,
            a.nitrogen, a.carbonDioxide, a.oxygen,  a.argon};
}

}  // namespace

GasProperties computeGas(double pressurePa, double temperatureC, const GasAmounts& amounts) {
    const auto v = asArray(amounts);
    float total = 0;
    for (float x : v) total += x;
    // The negated test also sends a NaN total to the all-zero result, and keeps the division by
    // total below away from zero.
    if (!(total > 0)) return {};

    std::array<float, 8> mass{};
    float molarMass = 0;
    // Each entry is a molar mass weighted by its mole fraction, so the entries sum to the
    // mixture's molar mass; divided by that sum below, they become mass shares.
    for (size_t i = 0; i < v.size(); ++i) {
        mass[i] = static_cast<float>(double(v[i]) * kGases[i].molarMass / total);
        molarMass += mass[i];
    }

    // Atoms per 100 volumes of the mixture: the amounts are taken as percentages.
    const float c =
        static_cast<float>((double(amounts.methane) + 2.0 * amounts.ethane + 3.0 * amounts.propane +
                            4.0 * amounts.butane + amounts.carbonDioxide) *
                           0.01);
    // The atom counts use the raw amounts, not amounts divided by total, so they assume the shares
    // add up to 100.
    const float h = static_cast<float>((4.0 * amounts.methane + 6.0 * amounts.ethane +
                                        8.0 * amounts.propane + 10.0 * amounts.butane) *
                                       0.01);
    const float o = static_cast<float>((2.0 * amounts.carbonDioxide + 2.0 * amounts.oxygen) * 0.01);

    GasProperties out;
    // Moles of oxygen per mole of fuel are c + h/4 - o/2, scaled to air and then to mass; pure
    // methane at 100 gives 2 × 4.773 × 28.962 / 16.04 ≈ 17.24.
    out.afr = static_cast<float>((4.0 * c + h - 2.0 * o) * 0.25 * kMolesAirPerMoleOxygen *
                                 kMolarMassAir / molarMass);
    const float r = static_cast<float>(kUniversalGasConstant / molarMass);
    // Ideal gas law with r in J/(kg K); pure methane at 101325 Pa and 20 °C gives r ≈ 518.4 and
    // about 0.667 kg/m3.
    out.density = static_cast<float>(pressurePa / ((temperatureC + kZeroCelsius) * r));

    float cpSum = 0;
    float cvSum = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const float w = static_cast<float>(double(mass[i]) / molarMass);
        cpSum += static_cast<float>(double(w) * kGases[i].cp);
        cvSum += static_cast<float>(double(w) * kGases[i].cv);
    }
    // The mass-weighted cp and cv give the mixture's heat capacity ratio; flow is the critical
    // flow function of that ratio divided by the root of r.
    const float kappa = static_cast<float>(double(cpSum) / cvSum);
    const double k = kappa;
    const double flow = std::sqrt(k) * std::pow(2.0 / (k + 1.0), (k + 1.0) / (2.0 * (k - 1.0))) /
                        std::sqrt(double(r));
    out.cfc = static_cast<float>(flow * kNitrogenNormalisation);
    return out;
}

GasAmounts airAmounts() {
    GasAmounts air;
    air.argon = 0.93f;
    air.oxygen = 20.95f;
    air.carbonDioxide = 0.03f;
    air.nitrogen = 78.09f;
    return air;
}

GasAmounts lpgAmounts() {
    GasAmounts lpg;
    lpg.propane = 50;
    lpg.butane = 50;
    return lpg;
}

}  // namespace cs::calibration
