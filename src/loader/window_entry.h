#pragma once
// The window half of the exports, implemented with Qt when the library is built with it and
// as a refusal otherwise.
#include <string>

namespace cs::loader {

// Loading dialog for an image; the texts come from the language file's section.
int runDealerTool(const std::string& imageFile, const std::string& portName,
                  const std::string& languageFile, const std::string& languageSection);
// The library's own window with the settings of section "FlashSoftware".
int runCalibrationTool();

}  // namespace cs::loader
