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
nlohmann::json floatJson(float value);

nlohmann::json parameterJson(const model::ParameterDescription& p);
// identification, parameters, groups, tables, enums, in file order.
nlohmann::json softwareJson(const model::t_software& sw);
// name, software, values, tables, valid.
nlohmann::json calibrationJson(const model::t_version& cal);

}  // namespace cs::cli
