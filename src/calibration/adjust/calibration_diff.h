#pragma once
// Two calibrations compared parameter by parameter: values that differ or that only one holds,
// and tables element by element. With a software description the parameters get their names,
// units and shown values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/software.h"
#include "model/version.h"

namespace cs::calibration {

struct ValueDifference {
    int32_t id = 0;
    std::string name;  // empty without a description or when it lacks the parameter
    std::string unit;
    std::optional<int32_t> left, right;  // nullopt: the calibration does not hold it
    std::optional<double> leftShown, rightShown;
};

struct ElementDifference {
    size_t index = 0;
    std::optional<int32_t> left, right;  // nullopt: beyond that table's end
};

struct TableDifference {
    int32_t id = 0;
    std::string name;
    bool leftHas = true, rightHas = true;
    size_t leftSize = 0, rightSize = 0;
    std::vector<ElementDifference> elements;
};

struct CalibrationDifference {
    bool nameDiffers = false;
    bool softwareDiffers = false;
    std::vector<ValueDifference> values;  // by id
    std::vector<TableDifference> tables;  // by id
    bool empty() const {
        return !nameDiffers && !softwareDiffers && values.empty() && tables.empty();
    }
    // Ids of every parameter and table that differs, in order.
    std::vector<int32_t> ids() const;
};

CalibrationDifference compareCalibrations(const model::t_version& left,
                                          const model::t_version& right,
                                          const model::t_software* description = nullptr);

// One line per difference, for lists and the command line:
//   "1093 DeadTime: 120 -> 130"   "table 1525 [3]: 400 -> 450"
std::vector<std::string> describeDifference(const CalibrationDifference& diff);
// The same with one line per table: "table 1042 Ident: 5 of 20 elements".
std::vector<std::string> summarizeDifference(const CalibrationDifference& diff);

}  // namespace cs::calibration
