/*
 * Turns description and calibration objects into nlohmann JSON and terminal text. Every file text
 * passes through shownText. Floats go through floatJson, which maps non-finite values to null and
 * writes the shortest decimal that reads back as the same float. Physical values are either kept
 * whole, narrowed to float precision, or, for linear parameters, rounded to the decimals that
 * factor and offset show. The text forms are built from the same JSON numbers, so the terminal and
 * the JSON agree.
 */
#include "cli/json/model_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/cp1252.h"

namespace cs::cli {

using nlohmann::json;

std::string shownText(std::string_view fileText) {
    return cp1252ToUtf8(fileText);
}

json floatJson(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The shortest text that reads back as this float, so 0.148f prints as 0.148 and not as
    // the double it widens to.
    char text[32];
    // Without a format, to_chars writes the shortest text that round-trips as a float. Parsing
    // that text as a double gives 0.148 rather than the widened 0.14800000190734863.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    double shortest = 0;
    std::from_chars(text, end, shortest);
    return shortest;
}

json physicalJson(double value) {
    if (!std::isfinite(value)) return nullptr;
    // Whole numbers stay exact; fractions come from single-precision factors and carry no
    // more digits than a float holds.
    if (std::floor(value) == value) return value;
    return floatJson(static_cast<float>(value));
}

std::string physicalText(double value) {
    const json number = physicalJson(value);
    // A whole number reads as one on the terminal ("1200", not "1200.0").
    if (number.is_number() && std::floor(value) == value && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    return number.dump();
}

namespace {

constexpr int kMostDecimals = 9;

// Decimals of the shortest text of the float (0.004 has 3, 2.5e-05 has 6).
int decimalsOf(float value) {
    char text[32];
    // The fixed format spells 2.5e-05 as 0.000025, so the digits after the point count 6 decimals.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    const std::string_view digits(text, static_cast<size_t>(end - text));
    const auto point = digits.find('.');
    // Without a point there are 0 decimals, as with a factor of 1 or 100.
    return point == std::string_view::npos ? 0 : static_cast<int>(digits.size() - point - 1);
}

}  // namespace

json physicalJson(const model::ParameterDescription& p, double value) {
    // Non-linear conversions and non-finite values use the generic rule, which needs no factor or
    // offset.
    if (!std::isfinite(value) || p.conversion != model::kConversionLinear)
        return physicalJson(value);
    // For example, factor 0.01 and offset 0 give 2 decimals, so 0.71999997 prints as "0.72" and
    // parses back as 0.72. The count is capped at 9.
    const int decimals =
        std::min(kMostDecimals, std::max(decimalsOf(p.factor), decimalsOf(p.offset)));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    double rounded = 0;
    std::from_chars(text, text + std::strlen(text), rounded);
    return rounded;
}

std::string physicalText(const model::ParameterDescription& p, double value) {
    const json number = physicalJson(p, value);
    // The test uses the rounded number, so 1199.996 at 2 decimals becomes 1200.00 and prints as
    // "1200".
    if (number.is_number() && std::floor(number.get<double>()) == number.get<double>() &&
        std::fabs(number.get<double>()) < 1e15)
        return std::to_string(static_cast<long long>(number.get<double>()));
    return number.dump();
}

json parameterJson(const model::ParameterDescription& p) {
    // The integer flags become booleans. factor and offset go through floatJson, so NaN in a
    // damaged file becomes null.
    return {{"name", shownText(p.name)},
            {"kind", p.kind},
            {"address", p.address},
            {"size", p.size},
            {"signed", p.isSigned != 0},
            {"import_lock", p.importLock != 0},
            {"conversion", p.conversion},
            {"table_id", p.tableId},
            {"id", p.id},
            {"factor", floatJson(p.factor)},
            {"offset", floatJson(p.offset)},
            {"unit", shownText(p.unit)}};
}

namespace {

json groupJson(const model::t_group& g) {
    json members = json::array();
    for (const auto& m : g.members()) members.push_back(shownText(m));
    return {{"name", shownText(g.name())}, {"members", members}};
}

json tableJson(const model::TableDescription& t) {
    return {{"id", t.id},
            {"element_count", t.elementCount},
            {"axis_input", shownText(t.axisInputName)},
            {"breakpoint", shownText(t.breakpointName)}};
}

}  // namespace

json softwareJson(const model::t_software& sw) {
    json out = {{"identification", shownText(sw.identification)}};
    auto& params = out["parameters"] = json::array();
    // The inFileOrder lists keep each array in the order of the file.
    for (const auto* p : sw.parameters.inFileOrder()) params.push_back(parameterJson(*p));
    auto& groups = out["groups"] = json::array();
    for (const auto* g : sw.groups.inFileOrder()) groups.push_back(groupJson(*g));
    auto& tables = out["tables"] = json::array();
    for (const auto* t : sw.tables.inFileOrder()) tables.push_back(tableJson(*t));
    auto& enums = out["enums"] = json::array();
    for (const auto* e : sw.enums.inFileOrder()) {
        enums.push_back({{"number", e->number}, {"value", e->value}, {"name", shownText(e->name)}});
    }
    return out;
}

json calibrationJson(const model::t_version& cal) {
    json out = {{"name", shownText(cal.name())}, {"software", shownText(cal.software())}};
    auto& values = out["values"] = json::array();
    for (const auto* v : cal.valuesInFileOrder()) {
        values.push_back(
            {{"id", v->id}, {"value", v->value}, {"flag_a", v->flagA}, {"flag_b", v->flagB}});
    }
    auto& tables = out["tables"] = json::array();
    for (const auto* t : cal.tablesInFileOrder()) {
        tables.push_back(
            {{"id", t->id}, {"elements", t->elements}, {"flag_a", t->flagA}, {"flag_b", t->flagB}});
    }
    out["valid"] = cal.isValid();
    return out;
}

}  // namespace cs::cli
