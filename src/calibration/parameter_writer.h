#pragma once
// Sets values of a calibration by parameter id through the software description, converting
// physical values, and keeps a log of what it set.
#include <cstdint>
#include <optional>
#include <vector>

#include "calibration/builder.h"

namespace cs::calibration {

// Physical value to raw: floor((x - offset) / factor), or cut toward zero. A quotient that lies
// within a millionth of a whole number is taken as that number: factors are held in single
// precision, so 2.668 / 0.001f is 2667.9998, which must still give 2668.
std::optional<int32_t> rawFloor(double physical, float factor, float offset);
std::optional<int32_t> rawTruncated(double physical, float factor, float offset);

class ParameterWriter {
  public:
    ParameterWriter(model::t_version& calibration, const model::t_software& software,
                    std::vector<Assignment>& log)
        : cal_(calibration), sw_(software), log_(log) {}

    const model::ParameterDescription* describe(int32_t id) const {
        return sw_.parameters.byId(id);
    }
    bool described(int32_t id) const { return describe(id) != nullptr; }

    // Sets the raw value when the parameter is described.
    void setRawIfDescribed(int32_t id, int32_t raw);
    // Sets a raw value whether described or not.
    void setRaw(int32_t id, int32_t raw, double requested);
    // floor rule; false (nothing set) when not described, the factor is 0 or x is not finite.
    bool setPhysical(int32_t id, double physical);
    // Truncating rule with a fallback raw value when the factor is 0; false when not described.
    bool setPhysicalTruncated(int32_t id, double physical, int32_t rawWhenNoFactor);
    void setTableElement(int32_t id, int32_t index, int32_t value);

    // Physical value the calibration holds now (raw 0 when it holds none); 0 when not described.
    double physicalOf(int32_t id) const;

  private:
    model::t_version& cal_;
    const model::t_software& sw_;
    std::vector<Assignment>& log_;
};

}  // namespace cs::calibration
