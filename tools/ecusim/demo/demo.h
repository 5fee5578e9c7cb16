#pragma once
// The demo installation of the virtual ECU: software descriptions for two software versions
// (93.04.13, current, and 93.04.07, old), their basic calibrations and component files, a
// calibration library, the main settings file and a language file. The descriptions lay out
// the same memory map the simulator answers from.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/memory_image.h"
#include "model/software.h"
#include "model/version.h"

namespace ecusim::demo {

constexpr const char* kCurrentVersion = "93.04.13";
constexpr const char* kOldVersion = "93.04.07";

// Writes the installation into dir (created when missing). False with a reason in error when
// a file cannot be written.
bool writeDemoInstallation(const std::string& dir, std::string* error);

// The description of a demo version; nullptr for a version the demo does not have.
std::unique_ptr<cs::model::t_software> demoSoftware(const std::string& version);

// The basic calibration ("basic.klc", or "basic_sf.klc" with split fuel) of a demo version;
// nullptr for a version the demo does not have.
std::unique_ptr<cs::model::t_version> demoBasicCalibration(const std::string& version,
                                                           bool splitFuel = false);

// What the ECU's memory holds with the basic calibration uploaded and saved: every value and
// table at its description address (the stored calibration, read by address) and again at
// its block-write address for the ECU type byte (the working copy that uploads and
// single-parameter writes above the threshold change).
std::vector<cs::model::Placement> demoMemory(const std::string& version, uint8_t typeByte);

// Live values of the demo descriptions, in the order of the live-data record.
extern const int32_t kLiveValueIds[16];

}  // namespace ecusim::demo
