#pragma once
// The JSON of software descriptions and calibrations as calstation-cli prints them. The texts
// of these files are code page 1252 bytes that may be anything in a damaged file; every one
// is decoded here, so building and dumping the JSON never meets invalid UTF-8.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "model/software.h"
#include "model/version.h"

namespace cs::cli {

// A text of a description or calibration file, for JSON and the terminal.
std::string shownText(std::string_view fileText);

// A float of the file: NaN and infinities (possible in a damaged file) become null.
// Printed as the shortest text that reads back as the same float (0.148, not
// 0.14800000190734863).
nlohmann::json floatJson(float value);
// A physical value computed from a raw value and single-precision factors: whole numbers as
// they are, fractions with the precision of a float; NaN and infinities become null.
nlohmann::json physicalJson(double value);
// The same number as text for the terminal.
std::string physicalText(double value);
// A physical value of the parameter with the decimals its factor and offset give it (raw 72
// at factor 0.01 is 0.72, not the 0.71999997 that the single-precision product is).
nlohmann::json physicalJson(const model::ParameterDescription& p, double value);
std::string physicalText(const model::ParameterDescription& p, double value);

nlohmann::json parameterJson(const model::ParameterDescription& p);
// identification, parameters, groups, tables, enums, in file order.
nlohmann::json softwareJson(const model::t_software& sw);
// name, software, values, tables, valid.
nlohmann::json calibrationJson(const model::t_version& cal);

}  // namespace cs::cli
