#pragma once
// The JSON object that calstation-cli --json prints as the last line of its standard output;
// a discarded value when that line is not JSON.
#include <nlohmann/json.hpp>
#include <string>

namespace testsupport {

inline nlohmann::json lastJson(const std::string& out) {
    const auto end = out.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const auto start = out.rfind('\n', end);
    return nlohmann::json::parse(out.substr(start == std::string::npos ? 0 : start + 1), nullptr,
                                 false);
}

}  // namespace testsupport
