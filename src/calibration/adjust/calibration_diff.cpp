/*
 * Compares two calibrations and renders the differences as text lines. compareCalibrations flags a
 * differing name or software, then compareValues and compareTables each map both sides' records by
 * id and walk the sorted union of ids. They record a value that differs or exists on one side
 * only, and a table that differs with its differing elements. A description, when given, adds
 * names, units and physical values. describeDifference prints one line per value and per element;
 * summarizeDifference condenses each table into one count line.
 */
#include "calibration/adjust/calibration_diff.h"

#include <algorithm>
#include <map>

#include "common/numtext.h"
#include "model/conversion.h"

namespace cs::calibration {

namespace {

// With duplicate ids, emplace keeps the first record in file order.
template <class T>
std::map<int32_t, const T*> byId(const std::vector<const T*>& records) {
    std::map<int32_t, const T*> out;
    for (const T* r : records) out.emplace(r->id, r);
    return out;
}

// Sorting and removing duplicates puts every difference in ascending id order, whichever side
// holds the id.
std::vector<int32_t> unionOfIds(const auto& a, const auto& b) {
    std::vector<int32_t> ids;
    for (const auto& [id, r] : a) ids.push_back(id);
    for (const auto& [id, r] : b) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

template <class T>
const T* find(const std::map<int32_t, const T*>& m, int32_t id) {
    auto it = m.find(id);
    return it == m.end() ? nullptr : it->second;
}

const model::ParameterDescription* describe(const model::t_software* sw, int32_t id) {
    return sw ? sw->parameters.byId(id) : nullptr;
}

void compareValues(const model::t_version& left, const model::t_version& right,
                   const model::t_software* sw, CalibrationDifference& out) {
    const auto a = byId(left.valuesInFileOrder());
    const auto b = byId(right.valuesInFileOrder());
    for (int32_t id : unionOfIds(a, b)) {
        const model::t_calibs* x = find(a, id);
        const model::t_calibs* y = find(b, id);
        // An id on one side only is still recorded, with the other side left nullopt.
        if (x && y && x->value == y->value) continue;
        ValueDifference d;
        d.id = id;
        if (x) d.left = x->value;
        if (y) d.right = y->value;
        if (const auto* p = describe(sw, id)) {
            d.name = p->name;
            d.unit = p->unit;
            // Physical values are filled only when the id is described, so valueText shows raw
            // numbers otherwise.
            if (x) d.leftShown = model::toPhysical(*p, x->value);
            if (y) d.rightShown = model::toPhysical(*p, y->value);
        }
        out.values.push_back(std::move(d));
    }
}

void compareTables(const model::t_version& left, const model::t_version& right,
                   const model::t_software* sw, CalibrationDifference& out) {
    const auto a = byId(left.tablesInFileOrder());
    const auto b = byId(right.tablesInFileOrder());
    // An absent table is treated as an empty element list, so sizes and the element loop need no
    // special case.
    static const std::vector<int32_t> none;
    for (int32_t id : unionOfIds(a, b)) {
        const model::t_tabcals* x = find(a, id);
        const model::t_tabcals* y = find(b, id);
        const auto& ex = x ? x->elements : none;
        const auto& ey = y ? y->elements : none;
        if (x && y && ex == ey) continue;
        TableDifference d;
        d.id = id;
        d.leftHas = x != nullptr;
        d.rightHas = y != nullptr;
        d.leftSize = ex.size();
        d.rightSize = ey.size();
        if (const auto* p = describe(sw, id)) d.name = p->name;
        // The loop runs to the longer table. Left [1,2] against right [1,3,4] records index 1
        // (2→3) and index 2 (none→4).
        for (size_t i = 0; i < std::max(ex.size(), ey.size()); ++i) {
            ElementDifference e{i, {}, {}};
            if (i < ex.size()) e.left = ex[i];
            if (i < ey.size()) e.right = ey[i];
            if (e.left != e.right) d.elements.push_back(e);
        }
        out.tables.push_back(std::move(d));
    }
}

// Raw 250 with shown 2.5 gives "2.5 (250)"; a missing raw value gives "(none)".
std::string valueText(const std::optional<int32_t>& raw, const std::optional<double>& shown) {
    if (!raw) return "(none)";
    if (!shown) return std::to_string(*raw);
    // Factors are single precision: more digits than it carries would be noise.
    return cformat("%.6g", *shown) + " (" + std::to_string(*raw) + ")";
}

}  // namespace

// A value and a table sharing an id both appear, so duplicates are possible.
std::vector<int32_t> CalibrationDifference::ids() const {
    std::vector<int32_t> out;
    for (const auto& v : values) out.push_back(v.id);
    for (const auto& t : tables) out.push_back(t.id);
    std::sort(out.begin(), out.end());
    return out;
}

CalibrationDifference compareCalibrations(const model::t_version& left,
                                          const model::t_version& right,
                                          const model::t_software* description) {
    CalibrationDifference out;
    out.nameDiffers = left.name() != right.name();
    out.softwareDiffers = left.software() != right.software();
    compareValues(left, right, description, out);
    compareTables(left, right, description, out);
    return out;
}

std::vector<std::string> describeDifference(const CalibrationDifference& diff) {
    std::vector<std::string> lines;
    for (const auto& v : diff.values) {
        std::string head = std::to_string(v.id) + (v.name.empty() ? "" : " " + v.name);
        lines.push_back(head + ": " + valueText(v.left, v.leftShown) + " -> " +
                        valueText(v.right, v.rightShown) + (v.unit.empty() ? "" : " " + v.unit));
    }
    for (const auto& t : diff.tables) {
        std::string head = "table " + std::to_string(t.id) + (t.name.empty() ? "" : " " + t.name);
        // A table held by one side only gets a single line; its elements are not listed.
        if (!t.leftHas || !t.rightHas) {
            lines.push_back(head + (t.leftHas ? ": only in the first" : ": only in the second"));
            continue;
        }
        for (const auto& e : t.elements)
            lines.push_back(head + " [" + std::to_string(e.index) + "]: " + valueText(e.left, {}) +
                            " -> " + valueText(e.right, {}));
    }
    return lines;
}

// Value lines are rendered as in describeDifference. Each table gives one line: the number of
// differing elements over the longer of the two sizes.
std::vector<std::string> summarizeDifference(const CalibrationDifference& diff) {
    CalibrationDifference valuesOnly = diff;
    valuesOnly.tables.clear();
    std::vector<std::string> lines = describeDifference(valuesOnly);
    for (const auto& t : diff.tables) {
        std::string head = "table " + std::to_string(t.id) + (t.name.empty() ? "" : " " + t.name);
        lines.push_back(head + ": " + std::to_string(t.elements.size()) + " of " +
                        std::to_string(std::max(t.leftSize, t.rightSize)) + " elements");
    }
    return lines;
}

}  // namespace cs::calibration
