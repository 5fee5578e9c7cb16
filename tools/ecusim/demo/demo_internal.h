#pragma once
// Shared data of the demo files.
#include <cstdint>
#include <string>
#include <vector>

#include "ecusim/demo/demo.h"

namespace ecusim::demo {

// Where a parameter lives: working memory below the offset threshold (live values, command
// words, the fuel switch), or the calibration area above it.
enum class Area { Ram, Calibration };

struct ParameterRow {
    int32_t id;
    const char* name;
    int32_t kind;
    int32_t size;
    bool isSigned;
    int32_t conversion;
    float factor;
    float offset;
    const char* unit;
    Area area;
    int32_t tableId = 0;  // tables only
    bool importLock = false;
    bool onlyCurrent = false;  // absent from the old software version
};

struct TableRow {
    int32_t tableId;
    int32_t elements;
    const char* axisInput;
    const char* breakpoints;
};

const std::vector<ParameterRow>& parameterRows();
const std::vector<TableRow>& tableRows();
bool isDemoVersion(const std::string& version);
bool isCurrentVersion(const std::string& version);

// A component file of the catalogue: the ini section and key, the file's sub-folder and name.
struct ComponentRow {
    const char* section;
    const char* key;
    const char* folder;
    const char* file;
    int variant;  // picks the values the file holds
};
const std::vector<ComponentRow>& componentRows();
// The component file's calibration (values for the component's parameters); for injectors,
// cng selects the "CNG_" file.
cs::model::t_version componentCalibration(const ComponentRow& c, const std::string& version,
                                          bool cng);

}  // namespace ecusim::demo
