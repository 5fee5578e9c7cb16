#pragma once
// The gas computation: what any mixture of the eight gases the kit meets needs in air, how dense
// it is and how it flows through a critical orifice compared with nitrogen. Amounts are volume
// shares (percent for fuels and air); quantities are held in single precision like the rest of
// the calibration data, the power and the roots are taken in double precision.
namespace cs::calibration {

struct GasAmounts {
    float methane = 0;
    float ethane = 0;
    float propane = 0;
    float butane = 0;
    float nitrogen = 0;
    float carbonDioxide = 0;
    float oxygen = 0;
    float argon = 0;
};

struct GasProperties {
    float afr = 0;      // stoichiometric air-fuel ratio, kg of air per kg of mixture
    float density = 0;  // kg/m3 at the given pressure and temperature
    float cfc = 0;      // critical flow coefficient relative to nitrogen
};

// Reference conditions of the density when the main ini names none.
constexpr double kDefaultRefTemperatureC = 20.0;
constexpr double kDefaultRefPressurePa = 101325.0;

// A mixture whose amounts add up to 0 has no properties: all three come back 0.
GasProperties computeGas(double pressurePa, double temperatureC, const GasAmounts& amounts);

// Dry air by volume.
GasAmounts airAmounts();
// The LPG the kit is calibrated for: propane and butane half and half.
GasAmounts lpgAmounts();

}  // namespace cs::calibration
