// The demo calibrations: basic calibrations, component files, and the memory they give.
#include <cstring>

#include "ecusim/demo/demo_internal.h"
#include "model/ecu_address.h"

namespace ecusim::demo {

namespace {

using cs::model::t_version;

// A parameter id paired with its raw stored value.
struct BasicValue {
    int32_t id;
    int32_t raw;
};

// Raw values of the basic calibration.
const std::vector<BasicValue>& basicValues() {
    // Built on the first call and returned by reference. Ids missing from a version's description
    // are skipped by demoBasicCalibration.
    static const std::vector<BasicValue> values = {
        {1666, 1200}, {1665, 950},  {4057, 30},   {1735, 60},  {1736, 50},   {1661, 75},
        {4090, 0},    {1555, 0},    {3582, 1600}, {3583, 4},   {1260, 0},    {3445, 0},
        {3340, 0},    {1238, 2668}, {1237, 100},  {1093, 0},   {1483, 0},    {3522, 1550},
        {1100, 1000}, {2101, 1000}, {3550, 1},    {4005, 1},   {4072, 0},    {396, 0},
        {401, 0},     {1612, 400},  {4030, 0},    {3623, 900}, {3569, 150},  {3622, 150},
        {1509, 0},    {1511, 8},    {1513, 4},    {1531, 20},  {1532, 16},   {2201, 750},
        {2202, 1200}, {2211, 1000}, {2231, 2500}, {2232, 100}, {2241, 2500}, {2242, 0},
        {2261, 1},    {2262, 5},
    };
    return values;
}

// Each character becomes its unsigned code and the rest is zero. The bound i + 1 < count keeps the
// last element 0, so "BASIC" with 20 gives five codes and fifteen zeros.
std::vector<int32_t> textElements(const std::string& text, size_t count) {
    std::vector<int32_t> out(count, 0);
    for (size_t i = 0; i + 1 < count && i < text.size(); ++i) {
        out[i] = static_cast<unsigned char>(text[i]);
    }
    return out;
}

// Gives from, from+step, and so on. ramp(100, 100, 11) runs from 100 to 1100, and ramp(68, 2, 17)
// ends at 100.
std::vector<int32_t> ramp(int32_t from, int32_t step, size_t count) {
    std::vector<int32_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = from + step * static_cast<int32_t>(i);
    return out;
}

// Unlike the values, these tables are set without checking the description.
void putBasicTables(t_version& cal) {
    cal.setTable(1629, {0xEC, 0xEC});
    cal.setTable(1042, textElements("BASIC", 20));
    cal.setTable(3388, {1, 3, 4, 2});
    cal.setTable(1525, ramp(100, 100, 11));
    cal.setTable(1526, {0, 0, 2, 4, 6, 8, 6, 4, 2, 0, -2});
    cal.setTable(2102, ramp(68, 2, 17));      // x from 0.68 to 1.00
    cal.setTable(2103, ramp(1250, -60, 17));  // tau from 1250 ms down to 290 ms
    cal.setTable(2221, ramp(0, 20, 8));
    cal.setTable(2251, ramp(0, 20, 8));
}

}  // namespace

// Null when demoSoftware knows no such version. The split-fuel flag 3445 is forced to 1 after the
// loop overwrites the basic 0, but only when the description has it.
std::unique_ptr<t_version> demoBasicCalibration(const std::string& version, bool splitFuel) {
    auto sw = demoSoftware(version);
    if (!sw) return nullptr;
    auto cal = std::make_unique<t_version>(splitFuel ? "Basic split fuel" : "Basic", version);
    for (const BasicValue& v : basicValues()) {
        if (!sw->parameters.byId(v.id)) continue;
        cal->setValue(v.id, v.raw);
    }
    if (splitFuel && sw->parameters.byId(3445)) cal->setValue(3445, 1);
    putBasicTables(*cal);
    // The marker, and flags carried from the tool that made the file.
    cal->mergeTable({cs::model::kMarkerTableId, std::vector<int32_t>(4, 197), 1, 0});
    cal->mergeValue({1666, 1200, 1, 1});
    return cal;
}

// Rows of one section are consecutive, and mainSettings depends on that to write each section
// header once. The variant picks the values in componentCalibration.
const std::vector<ComponentRow>& componentRows() {
    static const std::vector<ComponentRow> rows = {
        {"Injectors", "Type A 3 Ohm", "injector", "inj_a3.klc", 0},
        {"Injectors", "Type B 1 Ohm", "injector", "inj_b1.klc", 1},
        {"Injectors", "Type C 2 Ohm", "injector", "inj_c2.klc", 2},
        {"Regulator", "Regulator 100 kPa", "regulator", "reg100.klc", 0},
        {"Regulator", "Regulator 200 kPa", "regulator", "reg200.klc", 1},
        {"IAT sensor", "NTC 2k2", "iatsens", "iat_ntc2k2.klc", 0},
        {"IAT sensor", "NTC 4k7", "iatsens", "iat_ntc4k7.klc", 1},
        {"MAP sensor", "MAP 2.5 bar", "mapsens", "map250.klc", 0},
        {"MAP sensor", "MAP 1 bar", "mapsens", "map100.klc", 1},
        {"GAS sensor", "PS 04", "gassens", "gas_ps04.klc", 0},
        {"GAS sensor", "PS 02", "gassens", "gas_ps02.klc", 1},
        {"ECT sensor", "NTC 4k7 ECT", "ectsens", "ect_ntc4k7.klc", 0},
        {"ECT sensor", "NTC 10k ECT", "ectsens", "ect_ntc10k.klc", 1},
        {"Switch", "LED 5", "switch", "switch_led5.klc", 0},
        {"Switch", "Push button", "switch", "switch_push.klc", 1},
    };
    return rows;
}

// Named "section key", plus " CNG" for the gas variant. For example, injector variant 2 with CNG
// gives 2201 = 1000 and 2202 = 1800, and regulator variant 1 gives 2211 = 2000. A folder not
// listed here yields a calibration with no values.
t_version componentCalibration(const ComponentRow& c, const std::string& version, bool cng) {
    t_version cal(std::string(c.section) + " " + c.key + (cng ? " CNG" : ""), version);
    const int32_t v = c.variant;
    const std::string folder = c.folder;
    if (folder == "injector") {
        cal.setValue(2201, (cng ? 900 : 750) + 50 * v);
        cal.setValue(2202, (cng ? 1600 : 1200) + 100 * v);
    } else if (folder == "regulator") {
        cal.setValue(2211, 1000 * (v + 1));
    } else if (folder == "iatsens") {
        cal.setTable(2221, v == 0 ? ramp(0, 20, 8) : ramp(5, 19, 8));
    } else if (folder == "mapsens") {
        cal.setValue(2231, v == 0 ? 2500 : 1000);
        cal.setValue(2232, v == 0 ? 100 : 50);
    } else if (folder == "gassens") {
        cal.setValue(2241, v == 0 ? 2500 : 1200);
        cal.setValue(2242, v == 0 ? 0 : -20);
    } else if (folder == "ectsens") {
        cal.setTable(2251, v == 0 ? ramp(0, 20, 8) : ramp(10, 18, 8));
    } else if (folder == "switch") {
        cal.setValue(2261, v + 1);
        cal.setValue(2262, v == 0 ? 5 : 0);
    }
    return cal;
}

// Empty for an unknown version. Otherwise the stored placements come first, followed by one copy
// of each moved to its block-write address, so the list doubles.
std::vector<cs::model::Placement> demoMemory(const std::string& version, uint8_t typeByte) {
    auto sw = demoSoftware(version);
    auto cal = demoBasicCalibration(version);
    if (!sw || !cal) return {};
    auto placements = cs::model::calibrationPlacements(*cal, *sw);
    const auto mapping = cs::model::mappingForType(typeByte);
    // The count is taken before appending, so the loop never copies its own copies.
    const size_t stored = placements.size();
    for (size_t i = 0; i < stored; ++i) {
        cs::model::Placement copy = placements[i];
        copy.address = cs::model::blockWriteAddress(mapping, copy.address);
        placements.push_back(std::move(copy));
    }
    return placements;
}

}  // namespace ecusim::demo
