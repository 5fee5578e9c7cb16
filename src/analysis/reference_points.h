#pragma once
// Reference points of the wall-film fit: the optional file of the installation and the
// built-in points.
#include <string>
#include <string_view>
#include <vector>

#include "analysis/transient_types.h"

namespace cs::analysis {

// Error given to every built-in point.
constexpr float kBuiltInPointError = 3.0f;
const std::vector<ResultEntry>& builtInReferencePoints();

// Text form: a first line that is skipped, then groups of four numbers (temperature, x, tau,
// error) separated by white space, up to the end or the first incomplete group.
std::vector<ResultEntry> parseReferencePoints(std::string_view text);
// Missing or unreadable file: no points.
std::vector<ResultEntry> loadReferencePoints(const std::string& path);

}  // namespace cs::analysis
