// The demo software descriptions.
#include <algorithm>

#include "ecusim/demo/demo_internal.h"

namespace ecusim::demo {

using cs::model::kConversionBit;
using cs::model::kConversionInteger;
using cs::model::kConversionLinear;
using cs::model::kKindTable;
using cs::model::kKindValue;

namespace {

// Single-letter aliases keep each row of parameterRows on one line: V and T are the kinds (value,
// table), I, L and B the conversions (integer, linear, bit), R and C the areas.
constexpr int32_t V = kKindValue;
constexpr int32_t T = kKindTable;
constexpr int32_t I = kConversionInteger;
constexpr int32_t L = kConversionLinear;
constexpr int32_t B = kConversionBit;
constexpr Area R = Area::Ram;
constexpr Area C = Area::Calibration;

// Start of the working-memory area (below the VKB310 threshold 0x18000) and of the calibration
// area (at the threshold), per version: the old version lays its parameters out elsewhere.
constexpr uint32_t kRamStartCurrent = 0x17C00;
// demoSoftware takes this pair when isCurrentVersion is false, so the same parameter sits at a
// different address in each version.
constexpr uint32_t kRamStartOld = 0x17D00;
constexpr uint32_t kCalStartCurrent = 0x18000;
constexpr uint32_t kCalStartOld = 0x18040;

}  // namespace

// The live values' identifiers, in the order of the first 16 rows of parameterRows, so their sizes
// add up to the same 27 bytes (2+2+1+1+2+2+1+2+2+2+2+1+2+2+2+1).
const int32_t kLiveValueIds[16] = {1597, 1772, 2008, 2009, 1262, 1767, 3490, 1095,
                                   3489, 1584, 1094, 1729, 1092, 1091, 4062, 1247};

// Built once on the first call and returned by reference. Row order is the memory layout:
// demoSoftware hands out addresses in this order within each area, so inserting, removing or
// moving a row shifts every later parameter of that area. The three fields after the area are
// positional (tableId, importLock, onlyCurrent); rows with onlyCurrent set are left out of the old
// version, which also shifts the addresses after them.
const std::vector<ParameterRow>& parameterRows() {
    static const std::vector<ParameterRow> rows = {
        // Live values, read together in one request (their sizes add up to 27 bytes).
        {1597, "Engine_speed", V, 2, false, L, 1.0f, 0, "1/min", R},
        {1772, "Petrol_injection_time", V, 2, false, L, 0.004f, 0, "ms", R},
        {2008, "Sample_counter_high", V, 1, false, I, 0, 0, "-", R},
        {2009, "Sample_counter_low", V, 1, false, I, 0, 0, "-", R},
        {1262, "Time_stamp", V, 2, false, I, 0, 0, "ticks", R},
        {1767, "Aux_value_a", V, 2, false, L, 0.01f, 0, "-", R},
        {3490, "Gain_factor_actual", V, 1, false, L, 0.01f, 0, "-", R},
        {1095, "Flow_value_1", V, 2, false, L, 0.1f, 0, "-", R},
        {3489, "Dead_time_correction_actual", V, 2, true, L, 0.004f, 0, "ms", R},
        {1584, "Manifold_pressure", V, 2, false, L, 1.0f, 0, "mbar", R},
        {1094, "Flow_value_2", V, 2, false, L, 0.1f, 0, "-", R},
        {1729, "Coolant_temperature", V, 1, false, L, 1.0f, -40.0f, "degC", R},
        {1092, "Petrol_time_offset", V, 2, false, L, 0.004f, 0, "ms", R},
        {1091, "Aux_value_b", V, 2, false, L, 0.01f, 0, "-", R},
        {4062, "Gain_petrol_injectors_actual", V, 2, false, L, 0.001f, 0, "mg/ms", R},
        {1247, "Fuel_state_actual", V, 1, false, I, 0, 0, "-", R},
        // Working memory: atmospheric pressure, fuel switch, command words.
        {4055, "Atmospheric_pressure", V, 2, false, L, 1.0f, 0, "mbar", R},
        {1643, "Fuel_switch", V, 1, false, B, 3.0f, 0, "-", R},
        {1234, "Fuel_state_request", V, 1, false, I, 0, 0, "-", R},
        {3049, "Cmd_software_accepted", V, 2, false, I, 0, 0, "-", R},
        {1594, "Cmd_save_vka", V, 2, false, I, 0, 0, "-", R},
        {3054, "Cmd_save_vkb", V, 2, false, I, 0, 0, "-", R},
        {4037, "Cmd_save_unlock", V, 2, false, I, 0, 0, "-", R, 0, false, true},
        // Calibration: switch-over.
        {1666, "So_rpm_min", V, 2, false, L, 1.0f, 0, "1/min", C},
        {1665, "So_pression_collecteur_max", V, 2, false, L, 1.0f, 0, "mbar", C},
        {4057, "So_switchdelay_to_lpg_delay", V, 1, false, L, 0.1f, 0, "s", C},
        {1735, "Tempo_maxi_pwrl", V, 1, false, L, 1.0f, 0, "s", C},
        {1736, "Tempo_mini_pwrl", V, 1, false, L, 0.1f, 0, "s", C},
        {1661, "So_temperature", V, 1, false, L, 1.0f, -40.0f, "degC", C},
        // Engine and kit.
        {4090, "Fuel_type", V, 1, false, I, 0, 0, "-", C},
        {1555, "Ppc_correction", V, 2, false, L, 0.1f, 0, "%", C},
        {3582, "Displacement", V, 2, false, I, 0, 0, "cc", C},
        {3583, "Cylinders", V, 1, false, I, 0, 0, "-", C},
        {1260, "Injection_mode", V, 1, false, I, 0, 0, "-", C},
        {3445, "Split_fuel", V, 1, false, I, 0, 0, "-", C, 0, false, true},
        {3340, "Split_fuel_active", V, 1, false, I, 0, 0, "-", C, 0, false, true},
        // Gas injection.
        {1238, "Gain_petrol_injectors", V, 2, false, L, 0.001f, 0, "mg/ms", C},
        {1237, "Gain_factor", V, 1, false, L, 0.01f, 0, "-", C},
        {1093, "Dead_time_petrol_correction", V, 2, true, L, 0.004f, 0, "ms", C},
        {1483, "Dead_time_gas", V, 2, true, L, 0.004f, 0, "ms", C},
        {3522, "Stoichiometric_afr", V, 2, false, L, 0.01f, 0, "-", C},
        {1100, "Cfc_correction", V, 2, false, L, 0.001f, 0, "-", C},
        {2101, "Delaytime_factor", V, 2, false, L, 0.001f, 0, "ms/bar", C},
        {3550, "New_style_gain", V, 1, false, I, 0, 0, "-", C, 0, false, true},
        {4005, "Conv_option_a", V, 1, false, I, 0, 0, "-", C, 0, false, true},
        {4072, "Conv_option_b", V, 1, false, I, 0, 0, "-", C, 0, false, true},
        {396, "Legacy_gain_a", V, 1, false, I, 0, 0, "-", C},
        {401, "Legacy_gain_b", V, 1, false, I, 0, 0, "-", C},
        // Empty tank, fuel limiting, NOx.
        {1612, "Empty_tank_pressure", V, 2, false, L, 1.0f, 0, "mbar", C},
        {4030, "Fuel_limiting", V, 1, false, I, 0, 0, "-", C},
        {3623, "Fl_max_load", V, 2, false, L, 0.1f, 0, "%", C},
        {3569, "Fl_max_enrichment", V, 2, false, L, 0.1f, 0, "%", C},
        {3622, "Fl_max_reduction", V, 2, false, L, 0.1f, 0, "%", C},
        {1509, "Nox_correction", V, 1, false, I, 0, 0, "-", C},
        {1511, "Nox_application", V, 1, false, I, 0, 0, "inj", C},
        {1513, "Nox_delay", V, 1, false, I, 0, 0, "inj", C},
        {1531, "Nox_reset_level", V, 1, false, L, 0.5f, 0, "%", C},
        {1532, "Nox_filter_coeff", V, 1, false, I, 0, 0, "inj", C},
        // Components.
        {2201, "Gas_injector_opening_time", V, 2, false, L, 0.004f, 0, "ms", C},
        {2202, "Gas_injector_flow", V, 2, false, L, 0.1f, 0, "cc/min", C},
        {2211, "Regulator_pressure", V, 2, false, L, 1.0f, 0, "mbar", C},
        {2231, "Map_sensor_gain", V, 2, true, L, 0.1f, 0, "mbar/V", C},
        {2232, "Map_sensor_offset", V, 2, true, L, 1.0f, 0, "mbar", C},
        {2241, "Gas_sensor_gain", V, 2, true, L, 0.1f, 0, "mbar/V", C},
        {2242, "Gas_sensor_offset", V, 2, true, L, 1.0f, 0, "mbar", C},
        {2261, "Switch_type", V, 1, false, I, 0, 0, "-", C},
        {2262, "Switch_led_count", V, 1, false, I, 0, 0, "-", C},
        // Tables.
        {1629, "Save_command", T, 1, false, I, 0, 0, "-", C, 21, true},
        {1042, "Calibration_identification", T, 1, false, I, 0, 0, "-", C, 12, true},
        {3297, "Calibration_marker", T, 1, false, I, 0, 0, "-", C, 33, true},
        {3388, "Firing_order", T, 1, false, I, 0, 0, "-", C, 34},
        {1525, "Nox_map_axis", T, 2, false, L, 1.0f, 0, "mbar", C, 15},
        {1526, "Nox_adjust", T, 1, true, L, 0.5f, 0, "%", C, 16},
        {2102, "Ww_x_map", T, 1, false, L, 0.01f, 0, "-", C, 27},
        {2103, "Ww_tau_map", T, 2, false, L, 1.0f, 0, "ms", C, 28},
        {2221, "Iat_sensor_table", T, 1, false, L, 1.0f, -40.0f, "degC", C, 9},
        {2251, "Ect_sensor_table", T, 1, false, L, 1.0f, -40.0f, "degC", C, 40},
    };
    return rows;
}

// Built once like parameterRows. Each tableId is the one a table row of parameterRows carries, and
// elements times that row's size is the space the table takes; Firing_order (table 34, one byte
// per element) takes 4 bytes. Axis inputs and breakpoint sources are parameter names or
// kEvenBreakpoints; table 16 takes its breakpoints from the Nox_map_axis table, which has the same
// 11 elements.
const std::vector<TableRow>& tableRows() {
    static const std::vector<TableRow> rows = {
        {21, 2, "", ""},
        {12, 20, "", ""},
        {33, 4, "", ""},
        {34, 4, "Cylinders", cs::model::kEvenBreakpoints},
        {15, 11, "Manifold_pressure", cs::model::kEvenBreakpoints},
        {16, 11, "Manifold_pressure", "Nox_map_axis"},
        {27, 17, "Coolant_temperature", cs::model::kEvenBreakpoints},
        {28, 17, "Coolant_temperature", cs::model::kEvenBreakpoints},
        {9, 8, "Aux_value_a", cs::model::kEvenBreakpoints},
        {40, 8, "Coolant_temperature", cs::model::kEvenBreakpoints},
    };
    return rows;
}

// Only kCurrentVersion counts as current; it decides the start addresses and whether onlyCurrent
// rows are kept.
bool isCurrentVersion(const std::string& version) {
    return version == kCurrentVersion;
}
// True for the two demo versions only; demoSoftware returns null for anything else.
bool isDemoVersion(const std::string& version) {
    return version == kCurrentVersion || version == kOldVersion;
}

namespace {

// Linear search of tableRows. An unknown tableId yields 0, so such a table would take no space and
// the next parameter of its area would get the same address.
int32_t elementsOf(int32_t tableId) {
    for (const TableRow& t : tableRows()) {
        if (t.tableId == tableId) return t.elements;
    }
    return 0;
}

// A named group and the parameter names it lists.
struct Group {
    const char* name;
    std::vector<const char*> members;
};

// Names that a version lacks (Split_fuel, New_style_gain and Cmd_save_unlock in the old version)
// are dropped by demoSoftware, so one list serves both versions. Some rows, such as Legacy_gain_a
// or Conv_option_a, belong to no group.
const std::vector<Group>& groupRows() {
    static const std::vector<Group> groups = {
        {"Live values",
         {"Engine_speed", "Petrol_injection_time", "Manifold_pressure", "Coolant_temperature",
          "Gain_factor_actual", "Dead_time_correction_actual", "Gain_petrol_injectors_actual",
          "Fuel_state_actual", "Flow_value_1", "Flow_value_2", "Petrol_time_offset", "Time_stamp",
          "Sample_counter_high", "Sample_counter_low", "Aux_value_a", "Aux_value_b",
          "Atmospheric_pressure"}},
        {"Switch over",
         {"So_rpm_min", "So_pression_collecteur_max", "So_switchdelay_to_lpg_delay",
          "So_temperature", "Tempo_maxi_pwrl", "Tempo_mini_pwrl"}},
        {"Gas injection",
         {"Gain_petrol_injectors", "Gain_factor", "Dead_time_petrol_correction", "Dead_time_gas",
          "Stoichiometric_afr", "Cfc_correction", "New_style_gain"}},
        {"Engine",
         {"Displacement", "Cylinders", "Firing_order", "Injection_mode", "Ppc_correction",
          "Fuel_type", "Split_fuel"}},
        {"Components",
         {"Gas_injector_opening_time", "Gas_injector_flow", "Regulator_pressure", "Map_sensor_gain",
          "Map_sensor_offset", "Gas_sensor_gain", "Gas_sensor_offset", "Iat_sensor_table",
          "Ect_sensor_table", "Switch_type", "Switch_led_count"}},
        {"Fuel limiting",
         {"Fuel_limiting", "Fl_max_load", "Fl_max_enrichment", "Fl_max_reduction",
          "Empty_tank_pressure"}},
        {"NOx emission",
         {"Nox_correction", "Nox_application", "Nox_delay", "Nox_reset_level", "Nox_filter_coeff",
          "Nox_map_axis", "Nox_adjust"}},
        {"Wall film", {"Delaytime_factor", "Ww_x_map", "Ww_tau_map"}},
        {"ECU commands",
         {"Cmd_software_accepted", "Cmd_save_vka", "Cmd_save_vkb", "Cmd_save_unlock",
          "Save_command", "Fuel_switch", "Fuel_state_request"}},
        {"Identification", {"Calibration_identification", "Calibration_marker"}},
    };
    return groups;
}

// Values of two bytes or more start on an even address; one-byte values keep the cursor. With size
// 2, 0x17C0B becomes 0x17C0C; with size 1 it stays 0x17C0B. Tables align by their element size, so
// a one-byte table may start on an odd address.
uint32_t align(uint32_t address, int32_t size) {
    return size >= 2 ? (address + 1) & ~uint32_t(1) : address;
}

}  // namespace

std::unique_ptr<cs::model::t_software> demoSoftware(const std::string& version) {
    if (!isDemoVersion(version)) return nullptr;
    const bool current = isCurrentVersion(version);
    auto sw = std::make_unique<cs::model::t_software>();
    sw->identification = version;
    // Two independent cursors, one per area, each advanced through the reference next below.
    uint32_t ram = current ? kRamStartCurrent : kRamStartOld;
    uint32_t cal = current ? kCalStartCurrent : kCalStartOld;
    for (const ParameterRow& s : parameterRows()) {
        if (s.onlyCurrent && !current) continue;
        cs::model::ParameterDescription p;
        p.name = s.name;
        p.kind = s.kind;
        p.size = s.size;
        p.isSigned = s.isSigned ? 1 : 0;
        p.importLock = s.importLock ? 1 : 0;
        p.conversion = s.conversion;
        p.tableId = s.tableId;
        p.id = s.id;
        p.factor = s.factor;
        p.offset = s.offset;
        p.unit = s.unit;
        // A table takes elements * size bytes, a value one size. In the current version:
        // Engine_speed at 0x17C00, Petrol_injection_time 0x17C02, the one-byte counters 0x17C04
        // and 0x17C05, Time_stamp 0x17C06, Aux_value_a 0x17C08, Gain_factor_actual 0x17C0A, then
        // Flow_value_1 aligned from 0x17C0B to 0x17C0C.
        const int32_t count = s.kind == kKindTable ? elementsOf(s.tableId) : 1;
        // A reference to the area's cursor, so the += below advances ram or cal itself.
        uint32_t& next = s.area == Area::Ram ? ram : cal;
        next = align(next, s.size);
        p.address = static_cast<int32_t>(next);
        next += static_cast<uint32_t>(count * s.size);
        sw->parameters.insert(p);
    }
    // Groups come after the parameters so that byName can tell which members exist in this
    // version. A group whose members are all absent is still inserted, empty.
    for (const Group& g : groupRows()) {
        cs::model::t_group& group = sw->groups.insert(g.name);
        for (const char* member : g.members) {
            if (sw->parameters.byName(member)) group.addMember(member);
        }
    }
    for (const TableRow& t : tableRows()) {
        sw->tables.insert({t.tableId, t.elements, t.axisInput, t.breakpoints});
    }
    // Values sharing first field 1 are the fuel states and those with 2 the injection modes.
    // EngineService in engine.cpp looks up FS_STATE_PETROL and FS_STATE_LPG by these names.
    sw->enums.insert({1, 0, "FS_STATE_PETROL"});
    sw->enums.insert({1, 1, "FS_STATE_WARMUP"});
    sw->enums.insert({1, 2, "FS_STATE_SWITCHING"});
    sw->enums.insert({1, 3, "FS_STATE_LPG"});
    sw->enums.insert({2, 0, "INJ_MODE_SEQUENTIAL"});
    sw->enums.insert({2, 1, "INJ_MODE_SEMI_SEQUENTIAL"});
    return sw;
}

}  // namespace ecusim::demo
