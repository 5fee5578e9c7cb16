/*
 * Without Qt, both window entries ignore every argument and refuse at once with
 * ROMWRITER_NO_WINDOWS.
 */
#include "loader/romwriter.h"
#include "loader/window_entry.h"

namespace cs::loader {

int runDealerTool(const std::string&, const std::string&, const std::string&, const std::string&) {
    return ROMWRITER_NO_WINDOWS;
}

int runCalibrationTool() {
    return ROMWRITER_NO_WINDOWS;
}

}  // namespace cs::loader
